// Resources compiled into the binaries (GUI descriptors, image archives),
// found by name and type as the Windows build finds its module resources.
// The build embeds files with nux_embed_resources (cmake/NuxResources.cmake);
// each embedded table registers itself here when its binary is loaded. There
// is one registry per process, so a resource is found whichever binary holds
// it.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace NUX::OS {

// One embedded file: name = file name without its last extension, type = that
// extension upper-cased ("gui.nui" -> "gui", "NUI"). `data` holds `size`
// bytes followed by a zero byte, so text resources are also C strings.
struct resourceEntry {
    const char* name;
    const char* type;
    const unsigned char* data;
    std::size_t size;
};

// Registers a table of entries for the lifetime of the object; the generated
// sources hold one as a static, so a module's resources leave with it.
class resourceRegistration {
public:
    resourceRegistration(const resourceEntry* entries, std::size_t count);
    ~resourceRegistration();
    resourceRegistration(const resourceRegistration&) = delete;
    resourceRegistration& operator=(const resourceRegistration&) = delete;

private:
    const resourceEntry* entries_;
};

// The bytes of a resource (name and type compared case-insensitively), empty
// when there is none (an empty resource that exists has a non-null data()).
// When two tables hold the same name and type the one registered first wins.
// The bytes stay valid while their binary is loaded.
std::span<const std::byte> findResource(std::string_view name, std::string_view type);

struct resourceInfo {
    std::string name;
    std::string type;
    std::size_t size = 0;
};
// Every registered resource, in registration order.
std::vector<resourceInfo> listResources();

} // namespace NUX::OS
