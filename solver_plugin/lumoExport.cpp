// The plug-in's only export. Everything else in the module is hidden.
#include "solver_plugin/lumo.h"

#include <dlfcn.h>

#include <new>

namespace {

// The sparse factorisation runs parallel loops whose worker threads park in
// the OpenMP run-time between calls. The program unloads this module after
// every precomputation; were the run-time unloaded with it, each cycle would
// strand its parked threads in unmapped code, and the next load crashes.
// Keeping the run-time resident (when it is loaded at all) lets every later
// load reuse the same threads.
bool keepOpenMpRuntimeResident()
{
    return ::dlopen("libgomp.so.1", RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}

} // namespace

extern "C" __attribute__((visibility("default"))) NUX::THIRD_PARTY::LUMO::lumoInterface* createClassInstance()
{
    static const bool resident = keepOpenMpRuntimeResident();
    (void)resident;
    return new (std::nothrow) NUX::THIRD_PARTY::LUMO::lumo();
}
