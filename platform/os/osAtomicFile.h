// Replacing a file as a whole: readers (and a crash at any moment) see the
// old content or the new one, never a mix or a truncated file.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <cstdint>
#include <vector>

namespace NUX::OS {

// Writes `bytes` to a new temporary file beside `path` (same folder, so the
// rename cannot cross file systems), flushes it to disk (the file, then the
// folder), and renames it over `path`. On failure the temporary file is
// removed and whatever `path` held is left whole; `error` (when given)
// receives a one-line reason ("cannot create ...", "cannot write ...",
// "cannot replace ..."). `mode` is a new file's permission (less the umask);
// a file replaced keeps its own permission. A symbolic link at `path` is
// written through: the file it names is replaced, the link stays.
// Temporaries are named "<name>.tmp<pid>_<n>" (a counter per process).
bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error = nullptr,
                         unsigned mode = 0666);

// The same for encoded binary content (images).
inline bool writeFileAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes,
                                std::string* error = nullptr, unsigned mode = 0666)
{
    return writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                               error, mode);
}

// The same for content a library writes to a file name itself (an image
// encoder, an archive writer): `write` receives the temporary file's path
// (already created, empty) and returns false when it failed.
using fileContentWriter = std::function<bool(const std::filesystem::path& temporary)>;
bool writeFileAtomically(const std::filesystem::path& path, const fileContentWriter& write,
                         std::string* error = nullptr, unsigned mode = 0666);

// The streaming form: the content goes piece by piece into the temporary
// and replaces `path` only on commit(), with the same guarantees. Destroyed
// without a successful commit, it removes the temporary and leaves `path`
// as it was.
class atomicFileStream {
public:
    explicit atomicFileStream(std::filesystem::path path, unsigned mode = 0666);
    ~atomicFileStream();
    atomicFileStream(const atomicFileStream&) = delete;
    atomicFileStream& operator=(const atomicFileStream&) = delete;

    // Creates the temporary; false (with the reason) when it cannot.
    bool open(std::string* error = nullptr);
    // Appends; false once any write has failed (the stream stays failed).
    bool write(std::string_view bytes);
    bool good() const { return fd_ >= 0 && ok_; }
    // Flushes the temporary to disk and renames it over the target; false
    // (temporary removed, target untouched) when anything failed.
    bool commit(std::string* error = nullptr);
    const std::filesystem::path& temporary() const { return temporary_; }

private:
    std::filesystem::path path_;
    std::filesystem::path target_;
    std::filesystem::path temporary_;
    unsigned mode_;
    int fd_ = -1;
    bool ok_ = true;
    std::uint64_t written_ = 0; // bytes written to the temporary
    std::uint64_t started_ = 0; // of which the writing to disk was started
};

} // namespace NUX::OS
