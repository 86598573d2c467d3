// Merging the finished restorations of one jaw (crowns, pontics, stitched
// bridges) into one mesh: parts appended, vertices the parts share at one
// position relaxed, border loops lying on top of each other paired and
// welded, remaining coincident vertices moved apart, then triangulated.
#pragma once

#include "cadengine/boundaryPairing.h"
#include "framework_types/cad/cadEngineComputation.h"

#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <utility>
#include <vector>


namespace NUX::DENTALENGINE {

// MergeState: 2 not merged, 1 merged.
struct mergeComputation : public CADENGINE::cadEngineComputation {
    mergeComputation() = default;
    ~mergeComputation() override = default;

    virtual void exec();
    virtual void clear();

    std::vector<MESH::EDITING::editMeshNode*> Inputs; // not owned
    std::int32_t MergeState = 2;
    MESH::EDITING::editMeshNode MergedMesh;
};

} // namespace NUX::DENTALENGINE
