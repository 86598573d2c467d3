// Zip archive access of the engine: unpack a whole archive into a folder,
// test an archive for entries, read one entry of an archive held in memory.
// Built on libzip inside ioFile.cpp. Every operation reports failure through
// its bool result with one diagnostic line; none throws.
#pragma once

#include "platform/os/osTypes.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace NUX::IO {

class ioFile {
public:
    // Limits on what an archive may unpack to, checked from its directory
    // before anything is written or allocated: the total size, and the
    // ratio of unpacked to packed size of any entry (and of the whole)
    // larger than ratioFreeSize. An archive beyond them is refused.
    static constexpr std::uint64_t maxUnpackedSize = std::uint64_t(1) << 30;
    static constexpr std::uint64_t ratioFreeSize = std::uint64_t(1) << 20;
    static constexpr std::uint64_t maxPackingRatio = 200;
    // An archive listing more entries than this is refused when opened (a
    // case holds a few hundred files).
    static constexpr std::int64_t maxEntries = 20000;

    // Extracts every entry of the archive at archivePath below folder
    // (created when missing). An entry whose name is absolute, starts with a
    // drive letter or holds a ".." component, a truncated or corrupt entry, or
    // an archive that is not a zip makes the whole extraction fail: nothing is
    // written (or what was written is removed) and extracted is left
    // untouched. On success extracted receives the paths of the extracted
    // files (folder joined with the entry name, '/' separated) in archive
    // order, replacing what it held.
    static bool exportAllFromZipFile(const wstring& archivePath, const wstring& folder,
                                     std::vector<wstring>& extracted);
    static bool exportAllFromZipFile(const std::string& archivePath, const std::string& folder,
                                     std::vector<std::string>& extracted);

    // True when the archive opens and holds an entry of every listed name.
    static bool findFromZipFile(const wstring& archivePath, const std::vector<wstring>& entries);
    static bool findFromZipFile(const std::string& archivePath, const std::vector<std::string>& entries);

    // Streams the named entries of the archive at archivePath, in order, each
    // into its target file (entries[i] to targets[i]; replaced as a whole,
    // through a temporary file beside it). Nothing is read or written before
    // every entry is found and their stated sizes together are within the
    // limits above. written (when given) is told the index of each entry
    // once its file is in place. On failure the targets written so far stay
    // for the caller to remove, and a target being written keeps its old
    // content.
    static bool exportFromZipFile(const wstring& archivePath, const std::vector<wstring>& entries,
                                  const std::vector<wstring>& targets,
                                  const std::function<void(std::size_t)>& written = {});

    // Reads the entry named entry from the archive held in data/size. On
    // success out points to a new[] array of outSize bytes that the caller
    // frees with delete[]; on failure out and outSize are left untouched.
    static bool readFromMemoryZipFile(const void* data, std::size_t size, const wstring& entry,
                                      unsigned char*& out, std::size_t& outSize);
    static bool readFromMemoryZipFile(const void* data, std::size_t size, const std::string& entry,
                                      unsigned char*& out, std::size_t& outSize);

    // Packs every file below folder into a zip archive at archivePath, each
    // under its path relative to folder ('/' separated), in name order;
    // folders whose name starts with '.' are left out. The archive is
    // written to a temporary file beside archivePath and renamed over it,
    // so a failure leaves whatever archivePath held whole. False, with one
    // diagnostic line, when folder cannot be read or the archive written.
    static bool packFolderToZipFile(const wstring& folder, const wstring& archivePath);

    // True when the entry name (as stored, UTF-8) stays inside the folder it
    // is extracted to: relative, no drive letter, no ".." component.
    static bool isSafeEntryName(const std::string& name);
};

} // namespace NUX::IO
