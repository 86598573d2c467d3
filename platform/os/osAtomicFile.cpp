#include "platform/os/osAtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

namespace NUX::OS {

namespace fs = std::filesystem;

namespace {

void setError(std::string* error, const char* what, const fs::path& path)
{
    if (error != nullptr)
        *error = std::string(what) + " " + path.string();
}

// The file a write to `path` replaces: through a symbolic link, the file
// it names (so the link stays a link).
fs::path replacedFile(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec)))
        return path;
    const fs::path resolved = fs::weakly_canonical(path, ec);
    return ec || resolved.empty() ? path : resolved;
}

// Creates "<name>.tmp<pid>_<n>" beside `path`, never reusing an existing
// name, so parallel writers of one file never share a temporary. When
// `path` exists, the temporary takes its permission.
int createTemporary(const fs::path& path, unsigned mode, fs::path& temporary)
{
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = path;
        temporary += ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
        if (fd < 0 && errno == EEXIST)
            continue;
        struct stat st {};
        if (fd >= 0 && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::fchmod(fd, st.st_mode & 07777);
        return fd;
    }
    return -1;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Makes the rename itself durable. File systems that cannot sync a folder
// refuse it; the file is in place by then, so that is not a failure.
void syncFolder(const fs::path& path)
{
    const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Syncs and closes `fd` (the temporary, already written), then renames it
// over `path`. On any failure the temporary is removed.
bool finish(int fd, const fs::path& temporary, const fs::path& path, std::string* error)
{
    const bool synced = ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        ::unlink(temporary.c_str());
        setError(error, "cannot write", path);
        return false;
    }
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        setError(error, "cannot replace", path);
        return false;
    }
    syncFolder(path);
    return true;
}

} // namespace

bool writeFileAtomically(const fs::path& path, std::string_view bytes, std::string* error, unsigned mode)
{
    atomicFileStream out(path, mode);
    if (!out.open(error))
        return false;
    if (!out.write(bytes)) {
        setError(error, "cannot write", path);
        return false;
    }
    return out.commit(error);
}

bool writeFileAtomically(const fs::path& link, const fileContentWriter& write, std::string* error, unsigned mode)
{
    const fs::path path = replacedFile(link);
    fs::path temporary;
    int fd = createTemporary(path, mode, temporary);
    if (fd < 0) {
        setError(error, "cannot create", temporary);
        return false;
    }
    ::close(fd);
    bool written = false;
    try {
        written = write && write(temporary);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
    // Reopened to sync what the writer wrote through its own handle.
    fd = written ? ::open(temporary.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    if (fd < 0) {
        ::unlink(temporary.c_str());
        setError(error, "cannot write", path);
        return false;
    }
    return finish(fd, temporary, path, error);
}

atomicFileStream::atomicFileStream(fs::path path, unsigned mode)
    : path_(std::move(path)), target_(replacedFile(path_)), mode_(mode)
{
}

atomicFileStream::~atomicFileStream()
{
    if (fd_ < 0)
        return;
    ::close(fd_);
    ::unlink(temporary_.c_str());
}

bool atomicFileStream::open(std::string* error)
{
    if (fd_ >= 0)
        return true;
    fd_ = createTemporary(target_, mode_, temporary_);
    if (fd_ < 0) {
        setError(error, "cannot create", temporary_);
        return false;
    }
    ok_ = true;
    written_ = started_ = 0;
    return true;
}

bool atomicFileStream::write(std::string_view bytes)
{
    if (fd_ < 0)
        ok_ = false;
    // In pieces, each piece's writing to disk started once it is written:
    // the disk works while the rest is made, and commit()'s flush waits only
    // for the last piece instead of the whole file.
    constexpr std::size_t kPiece = std::size_t(4) << 20;
    while (ok_ && !bytes.empty()) {
        const std::size_t n = std::min(bytes.size(), kPiece - (written_ - started_));
        if (!writeAll(fd_, bytes.substr(0, n))) {
            ok_ = false;
            break;
        }
        bytes.remove_prefix(n);
        written_ += n;
        if (written_ - started_ == kPiece) {
#if defined(__linux__)
            // Only a hint: commit() still flushes everything.
            ::sync_file_range(fd_, static_cast<off_t>(started_), static_cast<off_t>(kPiece), SYNC_FILE_RANGE_WRITE);
#endif
            started_ = written_;
        }
    }
    return ok_;
}

bool atomicFileStream::commit(std::string* error)
{
    if (fd_ < 0) {
        setError(error, "cannot write", path_);
        return false;
    }
    const int fd = fd_;
    fd_ = -1;
    if (!ok_) {
        ::close(fd);
        ::unlink(temporary_.c_str());
        setError(error, "cannot write", path_);
        return false;
    }
    return finish(fd, temporary_, target_, error);
}

} // namespace NUX::OS
