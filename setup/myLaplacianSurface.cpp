/*
 * Loads a solver from a library at run time and passes it a mesh and the lists of handles and
 * anchors. load comes first, because it starts with release, which empties both lists and forgets
 * the mesh; setMesh, precompute and solve follow. Without a solver, precompute and solve return
 * false.
 */
#include "setup/myLaplacianSurface.h"

#include "engine_types/mesh/editMeshNode.h"
#include "solver_plugin/lumoInterface.h"

#include <iostream>

namespace NUX::THIRD_PARTY::LUMO {

myLaplacianSurface::~myLaplacianSurface() { release(); }

bool myLaplacianSurface::load(const std::filesystem::path& folder)
{
    release();
    if (!library.load("lumo64.dll", folder)) {
        std::cout << "myLaplacianSurface::load, " << library.error() << std::endl;
        return false;
    }
    auto create = library.function<createClassInstanceFunction>(createClassInstanceName);
    if (create != nullptr) {
        solver = create();
    }
    if (solver == nullptr) {
        std::cout << "myLaplacianSurface::load, "
                  << (create == nullptr ? library.error() : std::string("the plug-in created no solver"))
                  << std::endl;
        library.release();
        return false;
    }
    solver->init();
    return true;
}

void myLaplacianSurface::setMesh(MESH::meshInterfaceDLL* newMesh)
{
    mesh = newMesh;
    if (solver != nullptr) {
        solver->setMesh(newMesh);
    }
}

void myLaplacianSurface::setMesh(MESH::EDITING::editMeshNode* node)
{
    setMesh(static_cast<MESH::meshInterfaceDLL*>(node));
}

bool myLaplacianSurface::precompute()
{
    return solver != nullptr && solver->precompute(handles, anchors);
}

bool myLaplacianSurface::solve()
{
    return solver != nullptr && solver->solve(0);
}

void myLaplacianSurface::release()
{
    // The solver goes before its library, since the code that destroys it lives there. Deleting
    // null does nothing, so release can be called repeatedly or before load.
    delete solver;
    solver = nullptr;
    library.release();
    std::vector<ulong32>().swap(handles);
    std::vector<ulong32>().swap(anchors);
    mesh = nullptr;
}

} // namespace NUX::THIRD_PARTY::LUMO
