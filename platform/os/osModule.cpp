/*
 * Turns a Windows module name into a shared library path, opens it with dlopen and looks up its
 * exported functions. A module object owns at most one handle: loading releases the old one first,
 * and moving hands it over. Failed loads and lookups leave their reason in the error text.
 */
#include "platform/os/osModule.h"

#include "platform/os/osPath.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>

namespace NUX::OS {

// "bin\Lumo64.DLL" becomes "Lumo64" and then "libLumo64.so": the folder part is dropped and the
// case of the stem is kept.
std::string moduleFileName(std::string_view windowsName)
{
    std::string name = normalizePath(windowsName);
    if (auto slash = name.rfind('/'); slash != std::string::npos) {
        name = name.substr(slash + 1);
    }
    auto endsWith = [&](std::string_view suffix) {
        if (name.size() < suffix.size()) {
            return false;
        }
        return std::equal(suffix.rbegin(), suffix.rend(), name.rbegin(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
        });
    };
    if (endsWith(".dll")) {
        name.resize(name.size() - 4);
    } else if (endsWith(".so")) {
        name.resize(name.size() - 3);
    }
    if (name.rfind("lib", 0) != 0) {
        name = "lib" + name;
    }
    return name + ".so";
}

module::~module() { release(); }

module::module(module&& other) noexcept : handle_(other.handle_), error_(std::move(other.error_))
{
    // Clearing the source handle keeps its destructor from closing the library a second time.
    other.handle_ = nullptr;
}

module& module::operator=(module&& other) noexcept
{
    if (this != &other) {
        release();
        handle_ = other.handle_;
        error_ = std::move(other.error_);
        other.handle_ = nullptr;
    }
    return *this;
}

bool module::load(std::string_view windowsName, const std::filesystem::path& folder)
{
    const auto dir = folder.empty() ? executableFolder() : folder;
    return loadPath(dir / moduleFileName(windowsName));
}

bool module::loadPath(const std::filesystem::path& path)
{
    release();
    error_.clear();
    const auto file = toFsPath(path.string());
    // dlopen searches the library paths for a name without a slash, so anything relative is
    // refused here. This also catches an empty executable folder.
    if (!file.is_absolute()) {
        error_ = "module path is not absolute: " + file.string();
        return false;
    }
    // RTLD_NOW resolves undefined symbols at once, so a missing dependency fails here and not at a
    // later call.
    handle_ = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* e = ::dlerror();
        error_ = e != nullptr ? e : ("cannot load " + file.string());
        return false;
    }
    return true;
}

void module::release()
{
    // Addresses obtained from symbol() must not be used after this.
    if (handle_ != nullptr) {
        ::dlclose(handle_);
        handle_ = nullptr;
    }
}

void* module::symbol(const char* name)
{
    if (handle_ == nullptr) {
        error_ = "no module loaded";
        return nullptr;
    }
    ::dlerror();
    void* p = ::dlsym(handle_, name);
    if (p == nullptr) {
        error_ = std::string("missing export ") + name;
    }
    return p;
}

} // namespace NUX::OS
