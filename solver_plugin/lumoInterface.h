// The solver plug-in's boundary: the abstract solver object that the plug-in
// "lumo64" hands out through its only export, createClassInstance. Compiled on
// both sides; no exception crosses it.
//
// Use: createClassInstance() -> init() -> setMesh(mesh) -> precompute(handles,
// anchors) -> solve(0) as often as the constrained vertices move -> delete.
// All five operations of one object come from one thread at a time; objects
// are independent of each other.
#pragma once

#include "engine_types/mesh/meshInterfaceDLL.h"
#include "platform/os/osTypes.h"

#include <vector>

namespace NUX::THIRD_PARTY::LUMO {

class lumoInterface {
public:
    virtual ~lumoInterface() = default;

    // Creates the solver's state; once, before anything else.
    virtual void init() {}
    // Mesh to deform; not owned, must stay valid until the last solve. Its
    // vertex-edge and edge-face adjacency must be built.
    virtual void setMesh(MESH::meshInterfaceDLL* mesh) { (void)mesh; }
    // Builds and factorises the deformation system for the mesh's current
    // shape with the listed vertices constrained (both lists alike). True when
    // the factorisation succeeded.
    virtual bool precompute(const std::vector<ulong32>& handles, const std::vector<ulong32>& anchors)
    {
        (void)handles;
        (void)anchors;
        return false;
    }
    // Moves every free vertex to follow the constrained ones, which the caller
    // has put in place in the mesh; extraIterations > 0 adds as-rigid-as-
    // possible refinements. True when the new positions were written; on false
    // the mesh is untouched.
    virtual bool solve(int extraIterations)
    {
        (void)extraIterations;
        return false;
    }
};

// Signature of the plug-in's export. The caller owns the object (delete it
// before the library is unloaded: its code lives there); null on failure.
using createClassInstanceFunction = lumoInterface* (*)();
inline constexpr const char* createClassInstanceName = "createClassInstance";

} // namespace NUX::THIRD_PARTY::LUMO
