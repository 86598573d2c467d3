/*
 * Keeps a process-wide list of embedded resource tables and searches it by name and type.
 * Registration objects add their table when constructed and take it out when destroyed; lookups
 * and listings walk the tables in the order they were added. One mutex guards the list in all of
 * these.
 */
#include "platform/os/osResource.h"

#include <algorithm>
#include <mutex>

namespace NUX::OS {

namespace {

struct table {
    const resourceEntry* entries;
    std::size_t count;
};

// Leaked on purpose: tables of other binaries unregister from their static
// destructors, which may run after this library's.
struct registry {
    std::mutex mutex;
    std::vector<table> tables;
};

registry& reg()
{
    // Created on first use, so static registration objects can reach it whatever order they are
    // constructed in.
    static registry* r = new registry;
    return *r;
}

bool sameText(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

} // namespace

resourceRegistration::resourceRegistration(const resourceEntry* entries, std::size_t count) : entries_(entries)
{
    auto& r = reg();
    std::lock_guard lock(r.mutex);
    r.tables.push_back({entries, count});
}

resourceRegistration::~resourceRegistration()
{
    auto& r = reg();
    std::lock_guard lock(r.mutex);
    // A table is recognised by the address of its entries, so that pointer must be the one given
    // at registration.
    std::erase_if(r.tables, [this](const table& t) { return t.entries == entries_; });
}

std::span<const std::byte> findResource(std::string_view name, std::string_view type)
{
    auto& r = reg();
    std::lock_guard lock(r.mutex);
    for (const auto& t : r.tables) {
        for (std::size_t i = 0; i < t.count; ++i) {
            const auto& e = t.entries[i];
            if (sameText(e.name, name) && sameText(e.type, type)) {
                // The span points into the table's own bytes; the lock protects the search, not
                // later use of the result.
                return {reinterpret_cast<const std::byte*>(e.data), e.size};
            }
        }
    }
    return {};
}

std::vector<resourceInfo> listResources()
{
    auto& r = reg();
    std::lock_guard lock(r.mutex);
    std::vector<resourceInfo> out;
    for (const auto& t : r.tables) {
        for (std::size_t i = 0; i < t.count; ++i) {
            out.push_back({t.entries[i].name, t.entries[i].type, t.entries[i].size});
        }
    }
    return out;
}

} // namespace NUX::OS
