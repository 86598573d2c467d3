/*
 * Writes a buffer to a temporary file, flushes it and renames it over the target; the two shorter
 * overloads only pass on their pointer and size. Once the file is open, the first failure is kept
 * in `problem`, which skips the later steps except closing the descriptor and removing the
 * temporary.
 */
#include "platform/os/osAtomicWrite.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

namespace NUX::OS {

namespace {

bool failed(std::string* error, const std::string& what)
{
    if (error != nullptr)
        *error = what;
    return false;
}

} // namespace

bool writeFileAtomically(const std::filesystem::path& path, const void* data, std::size_t size, std::string* error)
{
    std::filesystem::path temp = path;
    temp += ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return failed(error, "cannot create " + temp.string() + ": " + std::strerror(errno));
    const auto* p = static_cast<const unsigned char*>(data);
    std::size_t left = size;
    std::string problem;
    // A write may take only part of the buffer: if 4 of 10 bytes go out, the next pass starts at
    // byte 4 with 6 left. Size 0 skips the loop and yields an empty file.
    while (left > 0 && problem.empty()) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 sets no errno, so EIO is reported for it.
        if (n <= 0)
            problem = "cannot write " + temp.string() + ": " + std::strerror(n < 0 ? errno : EIO);
        else {
            p += n;
            left -= std::size_t(n);
        }
    }
    if (problem.empty() && ::fsync(fd) != 0)
        problem = "cannot flush " + temp.string() + ": " + std::strerror(errno);
    // Closes even after a failure, so the descriptor is not leaked, but keeps an earlier reason.
    if (::close(fd) != 0 && problem.empty())
        problem = "cannot close " + temp.string() + ": " + std::strerror(errno);
    std::error_code ec;
    if (problem.empty()) {
        std::filesystem::rename(temp, path, ec);
        if (ec)
            problem = "cannot replace " + path.string() + ": " + ec.message();
    }
    if (!problem.empty()) {
        std::filesystem::remove(temp, ec);
        return failed(error, problem);
    }
    return true;
}

bool writeFileAtomically(const std::filesystem::path& path, std::string_view bytes, std::string* error)
{
    return writeFileAtomically(path, bytes.data(), bytes.size(), error);
}

bool writeFileAtomically(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, std::string* error)
{
    return writeFileAtomically(path, bytes.data(), bytes.size(), error);
}

} // namespace NUX::OS
