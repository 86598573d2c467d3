// The plug-in's only export. Everything else in the module is hidden.
#include "solver_plugin/lumo.h"

#include <new>

extern "C" __attribute__((visibility("default"))) NUX::THIRD_PARTY::LUMO::lumoInterface* createClassInstance()
{
    return new (std::nothrow) NUX::THIRD_PARTY::LUMO::lumo();
}
