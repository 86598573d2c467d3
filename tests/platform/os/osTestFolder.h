// A fresh temporary folder per test, removed with everything in it.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace nuxOsTest {

class tempFolder {
public:
    tempFolder()
    {
        // mkdtemp fills in the X characters in place and creates the folder; if it fails, path_
        // stays empty.
        std::string pattern = (std::filesystem::temp_directory_path() / "nuxos_XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~tempFolder()
    {
        // The overload with an error code keeps the destructor from throwing when something cannot
        // be removed.
        std::error_code ec;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ec);
        }
    }
    // Not copyable, since the first copy destroyed would delete the folder under the other.
    tempFolder(const tempFolder&) = delete;
    tempFolder& operator=(const tempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }

    // Creates missing parent folders. The name must be relative, because joining an absolute one
    // would discard path_. The temporary stream closes at the end of its statement, so the content
    // is written out before the path is returned.
    std::filesystem::path write(std::string_view name, std::string_view content = "x") const
    {
        const auto p = path_ / std::string(name);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));
        return p;
    }

private:
    std::filesystem::path path_;
};

// Restores an environment variable when the test ends, so tests run in one
// process do not see each other's settings.
class envGuard {
public:
    explicit envGuard(const char* name) : name_(name)
    {
        if (const char* v = std::getenv(name)) {
            had_ = true;
            // Copied, because a later setenv may invalidate the pointer getenv returned.
            value_ = v;
        }
    }
    ~envGuard()
    {
        if (had_) {
            ::setenv(name_.c_str(), value_.c_str(), 1);
        } else {
            ::unsetenv(name_.c_str());
        }
    }
    envGuard(const envGuard&) = delete;
    envGuard& operator=(const envGuard&) = delete;

private:
    std::string name_;
    std::string value_;
    // Tells a variable that was unset from one that was set but empty; the first is removed again,
    // not set to "".
    bool had_ = false;
};

// A file that cannot be opened reads as an empty string.
inline std::string readAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace nuxOsTest
