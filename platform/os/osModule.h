// Run-time modules: the Windows build loads "name.dll" by file name; here the
// name maps to "libname.so" in the executable's folder and is opened by
// absolute path, never searched for.
#pragma once

#include "platform/os/osTypes.h"

#include <filesystem>
#include <string>

namespace NUX::OS {

// "lumo64.dll" -> "liblumo64.so"; "liblumo64.so" and "lumo64" map likewise.
std::string moduleFileName(std::string_view windowsName);

// A loaded module; unloads when destroyed. Move-only.
class module {
public:
    module() = default;
    ~module();
    module(const module&) = delete;
    module& operator=(const module&) = delete;
    module(module&& other) noexcept;
    module& operator=(module&& other) noexcept;

    // Loads the module of that Windows name from `folder` (default: the
    // executable's folder). False, with error() set, when it is missing or
    // cannot be loaded; any module held before is released first.
    bool load(std::string_view windowsName, const std::filesystem::path& folder = {});
    // Loads exactly this file (an absolute path; separators are normalised).
    bool loadPath(const std::filesystem::path& file);
    void release();

    bool loaded() const { return handle_ != nullptr; }
    // Address of an exported symbol, null (with error() set) when absent.
    void* symbol(const char* name);
    const std::string& error() const { return error_; }

    template <typename Fn>
    Fn function(const char* name) { return reinterpret_cast<Fn>(symbol(name)); }

private:
    osHandle handle_ = nullptr;
    std::string error_;
};

} // namespace NUX::OS
