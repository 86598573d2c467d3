// A fresh, uniquely named temporary folder, removed with everything in it
// when the object goes. Test executables of several builds run at the same
// time on one machine: a fixed name would let them write into each other's
// files.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace NUX::fixtures {

class tempFolder {
public:
    explicit tempFolder(const std::string& tag = "nux")
    {
        std::string pattern = (std::filesystem::temp_directory_path() / (tag + "_XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot create a temporary folder from " + pattern);
        path_ = pattern;
    }
    ~tempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    tempFolder(const tempFolder&) = delete;
    tempFolder& operator=(const tempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace NUX::fixtures
