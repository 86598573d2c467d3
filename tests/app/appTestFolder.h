// A fresh temporary folder per test, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// Gives a test its own randomly named folder under the system's temporary directory and file
// helpers that take names relative to it.
struct appTestFolder {
    appTestFolder()
    {
        std::random_device rd;
        path = std::filesystem::temp_directory_path() / ("kestrel_test_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path);
    }
    ~appTestFolder()
    {
        // With an error code, a failed removal is ignored instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    // A copy would remove the same folder a second time, while the other object still uses it.
    appTestFolder(const appTestFolder&) = delete;
    appTestFolder& operator=(const appTestFolder&) = delete;

    std::string file(const std::string& name) const { return (path / name).string(); }
    void write(const std::string& name, const std::string& text) const { std::ofstream(path / name) << text; }
    std::string read(const std::string& name) const
    {
        // A missing file reads as an empty string.
        std::ifstream in(path / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool exists(const std::string& name) const { return std::filesystem::exists(path / name); }

    std::filesystem::path path;
};
