// ioTexture: image files to and from textures (PNG, JPEG, BMP), from a
// file, from bytes in memory, from a zip entry and from a module resource.
// Every loader decodes fully before it touches the target: on failure (not an
// image, truncated data, an image over maxImageSide pixels a side or
// maxImagePixels in all) it returns false, prints one line and leaves the
// target unchanged.
#pragma once

#include "platform/os/osTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace NUX::TEXTURE {
class texture;
class img;
struct imageLayer;
} // namespace NUX::TEXTURE

namespace NUX::IO {

class ioTexture {
public:
    enum FORMAT_TYPE : std::uint32_t { FORMAT_UNKNOWN = 0, FORMAT_PNG = 1, FORMAT_JPG = 2, FORMAT_BMP = 3 };
    static constexpr int maxImageSide = 16384;
    // 32 Mpixels: 128 MB of RGBA, so a forged header cannot exhaust memory.
    static constexpr long long maxImagePixels = 32ll * 1024 * 1024;

    // `flip` turns the image upside down (bottom row first, as GL expects).
    static bool loadTextureFromFile(const wstring& path, TEXTURE::texture& target, bool flip);
    static bool loadTextureFromFile(const std::string& path, TEXTURE::texture& target, bool flip);
    // The format is a hint: the bytes decide. FORMAT_UNKNOWN accepts any.
    static bool loadTextureFromMemory(const void* data, std::size_t length, FORMAT_TYPE format,
                                      TEXTURE::texture& target, bool flip);
    // An entry of a zip archive on disk / in memory.
    static bool loadTextureFromZipFile(const wstring& archivePath, const wstring& entryName,
                                       TEXTURE::texture& target, bool flip);
    static bool loadTextureFromZipFile(const std::string& archivePath, const std::string& entryName,
                                       TEXTURE::texture& target, bool flip);
    static bool loadTextureFromZipFileInMemory(const void* archive, std::size_t length, const wstring& entryName,
                                               TEXTURE::texture& target, bool flip);
    static bool loadTextureFromZipFileInMemory(const void* archive, std::size_t length,
                                               const std::string& entryName, TEXTURE::texture& target, bool flip);
    // A module resource of the given name and type.
    static bool loadTextureFromResource(const wstring& name, const wstring& type, TEXTURE::texture& target,
                                        FORMAT_TYPE format, bool flip);
    static bool loadTextureFromResource(const std::string& name, const std::string& type,
                                        TEXTURE::texture& target, FORMAT_TYPE format, bool flip);
    static bool saveTextureToFile(const wstring& path, const TEXTURE::texture& source);
    static bool saveTextureToFile(const std::string& path, const TEXTURE::texture& source);
    // By the text after the last dot (or the whole text), case-insensitive.
    static FORMAT_TYPE getFormatFromFileExtension(const wstring& nameOrExtension);
    static FORMAT_TYPE getFormatFromFileExtension(const std::string& nameOrExtension);

    // Decodes into a layer; false and `layer` untouched on failure.
    static bool decode(const void* data, std::size_t length, bool flip, TEXTURE::imageLayer& layer);
    // The bytes of a whole file / of one zip entry; false when unreadable.
    static bool readFileBytes(const wstring& path, std::vector<std::uint8_t>& out);
    static bool readZipEntry(const void* archive, std::size_t length, const wstring& entryName,
                             std::vector<std::uint8_t>& out);
    // Encodes a layer into a file by `format`, atomically (temp + rename).
    static bool encodeToFile(const TEXTURE::imageLayer& layer, FORMAT_TYPE format, const std::string& utf8Path);
};

} // namespace NUX::IO
