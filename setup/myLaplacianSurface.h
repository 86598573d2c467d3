// The program's side of the solver plug-in "lumo64.dll": loads the library,
// creates one solver object through its export, forwards the solver
// operations to it and releases object and library together. One loader per
// precomputation of the gingiva deformation.
//
// Life: load() -> setMesh() -> fill handles and anchors -> precompute() ->
// solve() any number of times -> release() (or destruction). Every operation
// is harmless without a successful load: precompute() and solve() then
// answer false. No lock: one thread at a time.
#pragma once

#include "platform/os/osModule.h"
#include "platform/os/osTypes.h"

#include <filesystem>
#include <vector>

namespace NUX::MESH {
class meshInterfaceDLL;
namespace EDITING {
class editMeshNode;
}
} // namespace NUX::MESH

namespace NUX::THIRD_PARTY::LUMO {

class lumoInterface;

class myLaplacianSurface {
public:
    myLaplacianSurface() = default;
    virtual ~myLaplacianSurface();
    myLaplacianSurface(const myLaplacianSurface&) = delete;
    myLaplacianSurface& operator=(const myLaplacianSurface&) = delete;

    // Loads the plug-in from `folder` (default: the executable's folder) by
    // absolute path, creates the solver and initialises it. False, nothing
    // held, when the library is missing or cannot be loaded, lacks the export
    // or hands out no object. A loader that holds a plug-in releases it first.
    bool load(const std::filesystem::path& folder = {});
    // Hands the mesh accessor to the solver; not owned, must outlive the
    // last solve.
    void setMesh(MESH::meshInterfaceDLL* mesh);
    // The same with an edit-mesh node: the solver gets its accessor part
    // (null for a null node). Build the node's adjacency first.
    void setMesh(MESH::EDITING::editMeshNode* mesh);
    // Builds and factorises the system with `handles` and `anchors`
    // constrained. False when there is no solver or the factorisation fails.
    bool precompute();
    // Moves the free vertices after the handles were moved in the mesh (one
    // iteration). False, mesh untouched, when there is no solver or the solve
    // fails.
    bool solve();
    // Deletes the solver, then unloads the library (the object's code lives
    // there); empties both lists and forgets the mesh.
    void release();

    bool isLoaded() const { return solver != nullptr; }
    MESH::meshInterfaceDLL* getMesh() const { return mesh; }

    // Vertices that follow the teeth and vertices that stay; filled by the
    // caller between setMesh and precompute.
    std::vector<ulong32> handles;
    std::vector<ulong32> anchors;

private:
    OS::module library;
    lumoInterface* solver = nullptr; // owned
    MESH::meshInterfaceDLL* mesh = nullptr;
};

} // namespace NUX::THIRD_PARTY::LUMO
