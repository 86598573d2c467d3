// The computations that turn a prepared tooth into the surfaces of a crown:
//  - makeFinalizeTrimComputation: tidies the die cut along the margin,
//    smooths its face normals and moves every vertex a little along its
//    smoothed normal;
//  - makeInsertionDirectionComputation: the tooth's insertion direction from
//    the border loop of an offset copy of the die (it points from the
//    occlusal side towards the margin);
//  - makeOffsetCrownComputation: on an offsetCrownDescriptor, the inner
//    surface (cement gap, drill compensation, undercut removal) and, after
//    the border band and the outer offset surface, the stitch that joins
//    them. Inner surface + band + offset surface weld into the closed crown.
// All run synchronously and keep no state between runs. Status: 0 finished
// with a result, 1 null input, 2 not run or no result.
#pragma once

#include "restoration/dentalengine/crownDescriptors.h"

#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <string>

namespace NUX::DENTALENGINE {

// n passes adding to each face the normals of its edge neighbours (one pair
// per edge with two live faces; renormalised every 20 passes), then a final
// normalisation. Needs the mesh's adjacency; uses its face normals as they are.
void smoothFaceNormals(MESH::editMesh& mesh, ulong32 iterations);

// offset.OffsetMesh := the surface `mesh` reversed, smoothed a little and
// moved by offset.Distance along its smoothed normals; no vertex ends nearer
// to `mesh` than offset.Distance (vertex indices as in `mesh` when it has no
// unreferenced vertices).
void computeOffsetSurface(const MESH::EDITING::editMeshNode& mesh, CADENGINE::offsetDescriptor& offset);

struct makeFinalizeTrimComputation {
    virtual ~makeFinalizeTrimComputation() = default;

    // Status 1 for a null Input; else Result := Input finalised, status 0.
    // Signals the done event (an NUX::OS::event*) when set.
    void exec();
    // Removes unreferenced vertices (the mesh is compacted), smooths the face
    // normals (50 passes) and moves every live vertex by NormalOffset along
    // its smoothed normal; builds the face tree, deselects everything.
    void trim(MESH::EDITING::editMeshNode& mesh);

    void* doneEvent = nullptr;
    float NormalOffset = 0.001f;
    MESH::EDITING::editMeshNode* Input = nullptr;
    std::uint64_t reserved = 0;
    std::int32_t Status = 2;
    MESH::EDITING::editMeshNode Result;
};

struct makeInsertionDirectionComputation {
    virtual ~makeInsertionDirectionComputation() = default;

    // Offsets Input by 0.5 and sums, over the longest border loop of the
    // offset (the first of equal ones), the move of each vertex; Direction :=
    // that sum normalised, Status 0. Status 1 for a null Input, 2 when the
    // offset has no border loop (Direction unchanged). Signals the event.
    void exec();

    void* doneEvent = nullptr;
    MESH::EDITING::editMeshNode* Input = nullptr;
    std::uint64_t reserved = 0;
    std::int32_t Status = 2;
    MATH::point3<float> Direction{0, 0, 0};
};

struct makeOffsetCrownComputation {
    virtual ~makeOffsetCrownComputation() = default;
    virtual void reset()
    {
        first = 0;
        Status = 2;
    }

    // Interface.InterfaceMesh := the inner surface of Interface.PreparationMesh:
    // the band within CementGapStart of the margin stays on the die, the rest
    // moves out by CementGapThickness (the whole by ExtraCement first); then
    // drill compensation and undercut removal as switched; the result's faces
    // are reversed (normals towards the die). Status 1 without a descriptor.
    void execCrownBottomPreparation();
    // Border.BorderMesh from the inner surface (the border modifier).
    void computeBorder();
    // Offset.OffsetMesh := the offset of the inner surface by Offset.Distance,
    // then computeStitchBorderToOffsetSurface.
    void computeOffsetAndStitch();
    // Joins the offset surface's border to the outer loop of the border band
    // (the one of the band's first two loops with the larger vertex indices)
    // and relaxes the stitch; Offset.OffsetMesh := the stitched surface.
    // Nothing without a descriptor or without a band loop.
    void computeStitchBorderToOffsetSurface();

    offsetCrownDescriptor* mOffsetCrown = nullptr;
    std::uint64_t first = 0;
    std::uint64_t second = 0;
    std::int32_t Status = 2;
    bool ColorUndercuts = false;
    bool SmoothPivots = false;
    std::string debugName;
    std::string debugFolder;

private:
    void cementGap(interfaceDescriptor& interface);
};

} // namespace NUX::DENTALENGINE
