/*
 * Moves images between encoded bytes and textures. Whatever the source, loading collects the
 * bytes, passes them through one decoder that checks format and size before allocating pixels, and
 * then installs the resulting layer in the target. The narrow-string overloads convert their text
 * and call the wide ones. Encoding goes the other way, from a checked layer to a temporary file
 * that is handed to the atomic writer.
 */
#include "engine_types/scene/ioTexture.h"

#include "engine_types/io/ioFile.h"
#include "engine_types/text/textConversion.h"
#include "engine_types/scene/texture.h"
#include "platform/os/osPath.h"
#include "platform/os/osResource.h"
#include "platform/os/osText.h"
#include "platform/os/osAtomicFile.h"

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace NUX::IO {

namespace {

// Finds the size by seeking to the end, then reads everything in one call. An empty file counts as
// success with an empty vector. A failed read returns false, but the vector has already been
// resized by then.
bool readWholeFile(const std::string& utf8Path, std::vector<std::uint8_t>& out)
{
    std::ifstream in(OS::toFsPath(std::string_view(utf8Path)), std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // The decoder takes its length as an int, so larger files are refused before any memory is
    // reserved. A failed tellg gives -1 and is caught here too.
    if (size < 0 || size > std::streamoff(INT_MAX))
        return false;
    in.seekg(0, std::ios::beg);
    out.resize(std::size_t(size));
    if (size > 0)
        in.read(reinterpret_cast<char*>(out.data()), size);
    return bool(in) || size == 0;
}

// Replaces every layer of the target, so call it only once decoding has succeeded. An empty name
// leaves the target's filename alone.
bool installLayer(TEXTURE::texture& target, TEXTURE::imageLayer&& layer, const wstring& name)
{
    target.clearLayers();
    target.addLayer(std::move(layer));
    target.setCurrentLayerId(0);
    if (!name.empty())
        target.setFilename(name);
    // Comes last, when the layer, the current layer id and the filename are all in place.
    target.updateTexture();
    return true;
}

std::uint32_t bigEndian32(const std::uint8_t* p)
{
    // Most significant byte first: 00 00 01 00 gives 256. Widening before the shift keeps the top
    // byte out of the sign bit of an int.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

// The formats we read, told by their first bytes.
ioTexture::FORMAT_TYPE sniff(const std::uint8_t* p, std::size_t n)
{
    static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // Each test checks the length before it looks at the bytes, so short input falls through to
    // FORMAT_UNKNOWN.
    if (n >= 8 && std::memcmp(p, png, 8) == 0)
        return ioTexture::FORMAT_PNG;
    if (n >= 3 && p[0] == 0xFF && p[1] == 0xD8 && p[2] == 0xFF)
        return ioTexture::FORMAT_JPG;
    if (n >= 2 && p[0] == 'B' && p[1] == 'M')
        return ioTexture::FORMAT_BMP;
    return ioTexture::FORMAT_UNKNOWN;
}

// Every chunk's declared length must lie inside the data, up to IEND: the
// decoder would otherwise reserve the declared size before reading it.
bool pngChunksFit(const std::uint8_t* p, std::size_t n)
{
    // Chunks start after the 8-byte signature. Each has 12 bytes around its data: length, type and
    // checksum, 4 bytes apiece.
    std::size_t at = 8;
    while (at + 12 <= n) {
        const std::uint32_t length = bigEndian32(p + at);
        // The loop condition guarantees at + 12 <= n, so this subtraction cannot wrap. Adding the
        // length to the offset instead could overflow where size_t has 32 bits.
        if (length > n - at - 12)
            return false;
        if (std::memcmp(p + at + 4, "IEND", 4) == 0)
            return true;
        // A first chunk of 13 data bytes at offset 8 puts the next one at 8 + 12 + 13 = 33.
        at += 12 + std::size_t(length);
    }
    // The data ran out before IEND, so the file counts as truncated.
    return false;
}

} // namespace

// Runs the cheap checks first: length, signature, PNG chunk layout, then header dimensions. Pixels
// are decoded only after all of them pass, and the caller's layer is assigned only at the very
// end.
bool ioTexture::decode(const void* data, std::size_t length, bool flip, TEXTURE::imageLayer& layer)
{
    if (data == nullptr || length == 0 || length > std::size_t(INT_MAX))
        return false;
    const auto* bytes = static_cast<const stbi_uc*>(data);
    const FORMAT_TYPE format = sniff(bytes, length);
    if (format == FORMAT_UNKNOWN || (format == FORMAT_PNG && !pngChunksFit(bytes, length)))
        return false;
    int w = 0, h = 0, channels = 0;
    // Check the header first so a forged size cannot make us allocate.
    if (stbi_info_from_memory(bytes, int(length), &w, &h, &channels) == 0)
        return false;
    // The product is formed in long long because the side limit alone is not enough: 16384 x 16384
    // is about 268 million pixels, eight times the limit, while 8192 x 4096 just meets it.
    if (w <= 0 || h <= 0 || w > maxImageSide || h > maxImageSide || (long long)w * h > maxImagePixels)
        return false;
    // stb keeps this flag per thread, so it is set for this one call and reset right after;
    // otherwise a later decode on the same thread would inherit the flip.
    stbi_set_flip_vertically_on_load_thread(flip ? 1 : 0);
    // Asking for 4 channels makes stb expand grey or RGB images to RGBA, so the size below is
    // always width x height x 4. The channels variable receives the file's own count, which is not
    // used.
    stbi_uc* pixels = stbi_load_from_memory(bytes, int(length), &w, &h, &channels, 4);
    stbi_set_flip_vertically_on_load_thread(0);
    if (pixels == nullptr)
        return false;
    TEXTURE::imageLayer result;
    result.width = w;
    result.height = h;
    result.rgba.assign(pixels, pixels + std::size_t(w) * std::size_t(h) * 4);
    // The pixels have been copied into the layer, so stb's own buffer is released here.
    stbi_image_free(pixels);
    layer = std::move(result);
    return true;
}

// The format argument is unnamed because the decoder goes by the bytes. No name is passed on, so
// the target keeps its filename.
bool ioTexture::loadTextureFromMemory(const void* data, std::size_t length, FORMAT_TYPE, TEXTURE::texture& target,
                                      bool flip)
{
    TEXTURE::imageLayer layer;
    if (!decode(data, length, flip, layer)) {
        std::printf("ioTexture::loadTextureFromMemory: not a readable image (%zu bytes)\n", length);
        return false;
    }
    return installLayer(target, std::move(layer), {});
}

bool ioTexture::loadTextureFromFile(const wstring& path, TEXTURE::texture& target, bool flip)
{
    const std::string utf8 = OS::toUtf8(path);
    std::vector<std::uint8_t> bytes;
    if (!readWholeFile(utf8, bytes)) {
        std::printf("ioTexture::loadTextureFromFile: cannot read \"%s\"\n", utf8.c_str());
        return false;
    }
    TEXTURE::imageLayer layer;
    if (!decode(bytes.data(), bytes.size(), flip, layer)) {
        std::printf("ioTexture::loadTextureFromFile: \"%s\" is not a readable image\n", utf8.c_str());
        return false;
    }
    // The path becomes the texture's filename, unlike loads from memory or from a resource.
    return installLayer(target, std::move(layer), path);
}

bool ioTexture::loadTextureFromFile(const std::string& path, TEXTURE::texture& target, bool flip)
{
    return loadTextureFromFile(toUtf16(path), target, flip);
}

bool ioTexture::loadTextureFromResource(const wstring& name, const wstring& type, TEXTURE::texture& target,
                                        FORMAT_TYPE format, bool flip)
{
    const auto bytes = OS::findResource(OS::toUtf8(name), OS::toUtf8(type));
    if (bytes.empty()) {
        std::printf("ioTexture::loadTextureFromResource: no resource \"%s\"\n", OS::toUtf8(name).c_str());
        return false;
    }
    // From here a resource is handled like any block of memory, so a decoding failure is reported
    // there.
    return loadTextureFromMemory(bytes.data(), bytes.size(), format, target, flip);
}

bool ioTexture::loadTextureFromResource(const std::string& name, const std::string& type, TEXTURE::texture& target,
                                        FORMAT_TYPE format, bool flip)
{
    return loadTextureFromResource(toUtf16(name), toUtf16(type), target, format, flip);
}

bool ioTexture::readFileBytes(const wstring& path, std::vector<std::uint8_t>& out)
{
    return readWholeFile(OS::toUtf8(path), out);
}

// Copies one unpacked entry into the vector, which stays untouched on failure.
bool ioTexture::readZipEntry(const void* archive, std::size_t length, const wstring& entryName,
                             std::vector<std::uint8_t>& out)
{
    unsigned char* bytes = nullptr;
    std::size_t size = 0;
    if (archive == nullptr || !ioFile::readFromMemoryZipFile(archive, length, entryName, bytes, size))
        return false;
    out.assign(bytes, bytes + size);
    // The zip reader hands over an array this function must release; the vector holds its own copy
    // by now.
    delete[] bytes;
    return true;
}

bool ioTexture::loadTextureFromZipFileInMemory(const void* archive, std::size_t length, const wstring& entryName,
                                               TEXTURE::texture& target, bool flip)
{
    std::vector<std::uint8_t> bytes;
    if (!readZipEntry(archive, length, entryName, bytes)) {
        std::printf("ioTexture::loadTextureFromZipFileInMemory: no entry \"%s\"\n", OS::toUtf8(entryName).c_str());
        return false;
    }
    TEXTURE::imageLayer layer;
    if (!decode(bytes.data(), bytes.size(), flip, layer)) {
        std::printf("ioTexture::loadTextureFromZipFileInMemory: \"%s\" is not a readable image\n",
                    OS::toUtf8(entryName).c_str());
        return false;
    }
    // The texture is named after the entry, not after the archive that holds it.
    return installLayer(target, std::move(layer), entryName);
}

bool ioTexture::loadTextureFromZipFile(const wstring& archivePath, const wstring& entryName,
                                       TEXTURE::texture& target, bool flip)
{
    std::vector<std::uint8_t> archive;
    if (!readWholeFile(OS::toUtf8(archivePath), archive)) {
        std::printf("ioTexture::loadTextureFromZipFile: cannot read \"%s\"\n", OS::toUtf8(archivePath).c_str());
        return false;
    }
    // The whole archive is read into memory first, so disk and memory archives share one path. The
    // vector must live until this call returns.
    return loadTextureFromZipFileInMemory(archive.data(), archive.size(), entryName, target, flip);
}

bool ioTexture::loadTextureFromZipFile(const std::string& archivePath, const std::string& entryName,
                                       TEXTURE::texture& target, bool flip)
{
    return loadTextureFromZipFile(toUtf16(archivePath), toUtf16(entryName), target, flip);
}

bool ioTexture::loadTextureFromZipFileInMemory(const void* archive, std::size_t length, const std::string& entryName,
                                               TEXTURE::texture& target, bool flip)
{
    return loadTextureFromZipFileInMemory(archive, length, toUtf16(entryName), target, flip);
}

bool ioTexture::saveTextureToFile(const wstring& path, const TEXTURE::texture& source)
{
    return source.saveToFile(path);
}

bool ioTexture::saveTextureToFile(const std::string& path, const TEXTURE::texture& source)
{
    return source.saveToFile(path);
}

ioTexture::FORMAT_TYPE ioTexture::getFormatFromFileExtension(const std::string& nameOrExtension)
{
    const auto dot = nameOrExtension.find_last_of('.');
    // "photo.PNG" and "png" both give "png"; "photo." leaves an empty text and ends as
    // FORMAT_UNKNOWN.
    std::string ext = dot == std::string::npos ? nameOrExtension : nameOrExtension.substr(dot + 1);
    // Taking the character as unsigned char matters: std::tolower is undefined for negative
    // values, which non-ASCII bytes could otherwise be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "png")
        return FORMAT_PNG;
    if (ext == "jpg" || ext == "jpeg")
        return FORMAT_JPG;
    if (ext == "bmp")
        return FORMAT_BMP;
    return FORMAT_UNKNOWN;
}

ioTexture::FORMAT_TYPE ioTexture::getFormatFromFileExtension(const wstring& nameOrExtension)
{
    return getFormatFromFileExtension(OS::toUtf8(nameOrExtension));
}

bool ioTexture::encodeToFile(const TEXTURE::imageLayer& layer, FORMAT_TYPE format, const std::string& utf8Path)
{
    // The stb writers trust the given dimensions and would read past the end of a shorter buffer.
    if (layer.width <= 0 || layer.height <= 0 ||
        layer.rgba.size() != std::size_t(layer.width) * std::size_t(layer.height) * 4)
        return false;
    // Unknown formats are turned away before any file is created, which also means the default
    // branch below can only be BMP.
    if (format != FORMAT_PNG && format != FORMAT_JPG && format != FORMAT_BMP)
        return false;
    const std::filesystem::path target = OS::toFsPath(std::string_view(utf8Path));
    // The callback writes to the temporary path and returns whether encoding worked. It captures
    // by reference, so the layer must stay alive during the call.
    return OS::writeFileAtomically(target, [&](const std::filesystem::path& temp) {
        const std::string tempName = temp.string();
        switch (format) {
        case FORMAT_PNG:
            // The last argument is the row stride in bytes; rows are packed without padding.
            return stbi_write_png(tempName.c_str(), layer.width, layer.height, 4, layer.rgba.data(),
                                  layer.width * 4) != 0;
        case FORMAT_JPG:
            // JPEG has no alpha channel, so stb drops the fourth byte; 95 is the quality out of
            // 100.
            return stbi_write_jpg(tempName.c_str(), layer.width, layer.height, 4, layer.rgba.data(), 95) != 0;
        default:
            return stbi_write_bmp(tempName.c_str(), layer.width, layer.height, 4, layer.rgba.data()) != 0;
        }
    });
}

} // namespace NUX::IO
