// Merging the finished restorations of one jaw (crowns, pontics, stitched
// bridges) into one mesh: parts appended, vertices the parts share at one
// position relaxed, border loops lying on top of each other paired and
// welded, remaining coincident vertices moved apart, then triangulated.
#pragma once

#include "framework_types/cad/cadEngineComputation.h"

#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace NUX::CADENGINE {

// Pairs the border loops of a mesh that match within Tolerance.
struct processBoundariesFunctor {
    struct processBoundariesDescriptor {
        std::vector<std::vector<std::uint32_t>> Loops;
        std::vector<std::uint32_t> LoopMap; // paired loop; the loop count when unpaired
        // For the loop that initiated a pairing: per vertex, the index within
        // the paired loop of its nearest vertex and the distance.
        std::vector<std::vector<std::pair<std::uint32_t, float>>> VertexPairs;
        std::vector<std::uint32_t> MatchCounts;
        std::vector<std::uint8_t> Processed;
        void clear()
        {
            Loops.clear();
            LoopMap.clear();
            VertexPairs.clear();
            MatchCounts.clear();
            Processed.clear();
        }
    };

    void operator()(MESH::EDITING::editMeshNode& mesh, processBoundariesDescriptor& descriptor) const;

    float Tolerance = 5e-6f;
    bool Verbose = false;
};

// Welds every paired loop whose vertices all found a partner onto the
// initiating loop; returns how many loops were welded.
struct joinDuplicateBoundariesFunctor {
    unsigned operator()(MESH::EDITING::editMeshNode& mesh,
                        const processBoundariesFunctor::processBoundariesDescriptor& descriptor) const;
};

// Live vertices with a border edge: a per-vertex byte (1 on the border), or
// their indices in increasing order.
void markBorderVertices(MESH::EDITING::editMeshNode& mesh, std::vector<std::uint8_t>& marks);
void collectBorderVertices(MESH::EDITING::editMeshNode& mesh, std::vector<std::uint32_t>& vertices);

} // namespace NUX::CADENGINE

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
