// Merging the tooth outlines of one jaw into one outline network that the
// cut can use. All outlines cut the surface at once; each tooth's region
// grows from the inner side of its outline, so where the sampled surface
// joins touching crowns above the gum (a bridge over an open embrasure,
// which the tooth's outline alone does not close off) the bridge is shared
// out between the crowns. Regions that overlap give each contested face to
// the tooth it lies deeper inside, small pieces of gum enclosed by one tooth
// go to it, and regions that touch are parted by a band of gum one face
// wide, so that every tooth leaves its own hole in the gum. Each region is
// then made one piece without pinched corners; its border loops (the one
// along the gum first, then those around bridges) become the tooth's
// network polylines and its cycle.
#pragma once

#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "framework_types/cadEngine.h"

#include <cstdint>
#include <vector>

namespace NUX::CADENGINE {

struct outlineNetworkMergeResult {
    using polylineDescriptor = MESH::EDITING::MODIFIER::polylineDescriptor;

    // Network polylines (closed, first point not repeated, along mesh edges)
    // and junction edges (four indices and a joining polyline; the merge
    // parts touching teeth, so it makes none).
    std::vector<polylineDescriptor> polylines;
    std::vector<std::vector<std::uint32_t>> polylineVertices; // per polyline: its mesh vertices
    std::vector<edge> edges;
    std::vector<polylineDescriptor> edgePolylines;
    // One cycle per input outline with control points, in input order.
    std::vector<mergeMultiplePolylineDescriptor::cycle> cycles;
    std::vector<std::uint32_t> cycleOutline; // per cycle: its input outline
    // Per input outline: the faces of the mesh its final region holds, as a
    // face mask (empty vector for outlines without points).
    std::vector<std::vector<std::uint8_t>> regions;
    // Input outlines with points whose region came out empty; their cycle
    // keeps the outline as drawn, so that a cut reports the tooth.
    std::vector<std::uint32_t> enclosingNothing;
};

class outlineNetworkMerge {
public:
    using polylineDescriptor = MESH::EDITING::MODIFIER::polylineDescriptor;

    // Gum band between touching regions: faces around the vertices two
    // regions share are released, repeated this many times (0: none).
    std::uint32_t bandRings = 1;
    // At a vertex two regions share, only the region with most faces round
    // it keeps them, instead of all of them releasing theirs.
    bool oneSidedBand = false;
    // Towards the crowns' occlusal side; tells the inside of an outline that
    // does not part the surface on its own. (0,0,0): the outline's left side.
    MATH::point3<float> crownDirection{0.0f, 0.0f, 0.0f};
    bool verbose = false;

    // The merge over `outlines` (closed, any number, empty ones skipped) on
    // `mesh`. False when the mesh has no faces; true otherwise, also when
    // some outline encloses nothing (listed in the result).
    bool operator()(const MESH::EDITING::editMeshNode& mesh, const std::vector<polylineDescriptor>& outlines,
                    outlineNetworkMergeResult& result) const;
    // The same from face masks (one per tooth, empty for none) instead of
    // outlines: the regions a detection grew. A tooth whose mask is empty
    // gets a cycle (and is listed as enclosing nothing) only when its
    // fallback outline has points; its cycle then keeps that outline.
    bool operator()(const MESH::EDITING::editMeshNode& mesh, std::vector<std::vector<std::uint8_t>> masks,
                    const std::vector<polylineDescriptor>& fallback, outlineNetworkMergeResult& result) const;

private:
    void resolve(const MESH::editMesh& m, std::vector<std::vector<std::uint8_t>>& masks,
                 const std::vector<std::vector<MATH::point3<float>>>& borders) const;
};

} // namespace NUX::CADENGINE
