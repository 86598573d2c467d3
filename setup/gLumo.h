// Makes the gingiva of one jaw follow its teeth. init() copies the jaw's
// gingiva into the deformed mesh, ties the gingiva vertices along each
// tooth's cut outline to that tooth (handles), pins the gingiva far from
// every tooth (anchors) and factorises a Laplacian deformation of the copy
// through the solver plug-in, on a thread of its own while the caller waits.
// Afterwards setToothMatrix moves a tooth's handles with it and apply()
// bends the rest of the gingiva with one solve; the factorisation is reused
// for every further solve.
//
// A failed precomputation leaves nothing to solve: tooth matrices are still
// recorded but the handles stay where they are, so the gingiva keeps its
// shape. A failed solve puts the handles back where the last good solve left
// them and reports it, so the gingiva stays as it was.
//
// No lock: after init, setToothMatrix and apply come from one thread at a
// time.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/system/fieldBase.h"
#include "platform/os/osTypes.h"

#include <array>
#include <filesystem>
#include <memory>
#include <vector>

namespace NUX::MESH::EDITING {
class editMeshNode;
}
namespace NUX::THIRD_PARTY::LUMO {
class myLaplacianSurface;
}
class applicationInterface;
class setupDescriptor;
class toothSegmentationDescriptor;

class gLumo {
public:
    static constexpr int toothCount = 16;

    // A gingiva vertex tied to a tooth: its index in the deformed mesh and its
    // position when the deformation was precomputed.
    struct handle {
        NUX::ulong32 vertex = 0;
        NUX::MATH::point3<float> rest;
    };

    gLumo();
    virtual ~gLumo();
    gLumo(const gLumo&) = delete;
    gLumo& operator=(const gLumo&) = delete;

    // Runs the precomputation for the setup's segmentation on its own thread
    // and waits for it. True when it succeeded, or when the segmentation is
    // not valid (nothing to deform). False when the plug-in is missing or
    // the factorisation failed. `deformed` must be set first.
    bool init(setupDescriptor* setup);
    // The precomputation itself (the thread's body); public for the tests.
    bool precompute(NUX::THIRD_PARTY::LUMO::myLaplacianSurface& loader);
    // Records a tooth's transform. An unchanged matrix is ignored unless
    // force is set, which only marks a solve as due. A changed one moves the
    // tooth's handles (when the deformation is precomputed).
    void setToothMatrix(int tooth, const NUX::MATH::matrix4<float>& matrix, bool force);
    // Solves when a tooth changed since the last apply and the deformation
    // is precomputed; then normals and, with rebuildFaceTree, the face tree
    // are rebuilt. False only when a due solve failed (the gingiva is left as
    // it was). Always clears the change mark.
    bool apply(bool rebuildFaceTree);
    // Frees the solver and the plug-in, forgets the deformed mesh, the
    // handles and the matrices.
    void release();
    void setSetup(setupDescriptor* s) { setup = s; }

    // True when a precomputed solver is present.
    bool isPrecomputed() const;
    bool isChanged() const { return changed; }
    const NUX::MATH::matrix4<float>& toothMatrix(int tooth) const { return toothMatrices[static_cast<std::size_t>(tooth)]; }
    const std::vector<handle>& handles(int tooth) const { return toothHandles[static_cast<std::size_t>(tooth)]; }
    // The vertices the last precomputation pinned in place.
    const std::vector<NUX::ulong32>& anchors() const { return anchorList; }

    applicationInterface* owner = nullptr;
    NUX::SYSTEM::fieldBase<float> anchorRadius{15.0f};
    NUX::MESH::EDITING::editMeshNode* deformed = nullptr; // not owned
    setupDescriptor* setup = nullptr;                     // not owned
    // Where the plug-in is loaded from; empty: the executable's folder.
    std::filesystem::path pluginFolder;

private:
    void precomputeThread(bool& result);
    void moveHandles(int tooth);

    std::unique_ptr<NUX::THIRD_PARTY::LUMO::myLaplacianSurface> loader;
    std::array<NUX::MATH::matrix4<float>, toothCount> toothMatrices;
    std::array<std::vector<handle>, toothCount> toothHandles;
    std::vector<NUX::ulong32> anchorList;
    // Positions of the handle vertices after the last good solve (or the
    // precomputation), restored when a solve fails.
    std::vector<std::pair<NUX::ulong32, NUX::MATH::point3<float>>> solvedHandles;
    std::array<NUX::MATH::matrix4<float>, toothCount> solvedMatrices;
    bool changed = false;
    bool precomputed = false;
};
