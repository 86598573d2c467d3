/*
 * Collects binding rows in one process-wide table and runs their probes on request.
 */
#include "framework_types/glue/handlerBindings.h"

#include <cstdio>

namespace NUX::GLUE {

std::vector<bindingEntry>& bindingTable()
{
    // Being local to the function, the table is built on first use, so a static initialiser in
    // another source file can register before this file's own statics exist.
    static std::vector<bindingEntry> table;
    return table;
}

bool registerBinding(bindingEntry entry)
{
    bindingTable().push_back(std::move(entry));
    return true;
}

bool checkBindings(std::vector<std::string>& failures)
{
    bool ok = true;
    for (const bindingEntry& entry : bindingTable()) {
        // A row without a probe counts as failed.
        const bool reached = entry.probe && entry.probe();
        if (!reached) {
            const std::string row = entry.binder + " -> " + (entry.member.empty() ? "(empty)" : entry.member);
            std::printf("handlerBindings::checkBindings: %s does not reach its member\n", row.c_str());
            failures.push_back(row);
            ok = false;
        }
    }
    return ok;
}

std::size_t countBindings(const std::string& binder)
{
    std::size_t n = 0;
    for (const bindingEntry& entry : bindingTable())
        if (entry.binder == binder)
            ++n;
    return n;
}

} // namespace NUX::GLUE
