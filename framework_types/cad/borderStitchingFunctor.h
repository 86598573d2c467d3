// Border stitcher of the gum: joins one border loop of a mesh (the hole a cut
// tooth left) to the tooth's outline curve by a strip of triangles, so that
// the hole's border runs along the outline, and caps the new border.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <vector>

namespace NUX::CADENGINE {

class borderStitchingFunctor {
public:
    enum hole_filling_method_t : std::uint32_t {
        HOLE_FILLING_METHOD_POLYGON = 0, // the cap is one polygon face over the new border
    };
    enum border_stitching_ret_t : std::uint32_t {
        BORDER_STITCHING_OK = 0,
        BORDER_STITCHING_BAD_LOOP = 1,  // not a border loop of the mesh (three or more vertices)
        BORDER_STITCHING_BAD_CURVE = 2, // fewer than three distinct curve points kept by the mask
        BORDER_STITCHING_FAR_LOOP = 3,  // fewer than half the loop's vertices near the curve
    };

    explicit borderStitchingFunctor(const hole_filling_method_t& method) : method(method) {}
    borderStitchingFunctor(const borderStitchingFunctor&) = default;
    borderStitchingFunctor& operator=(const borderStitchingFunctor&) = default;
    virtual ~borderStitchingFunctor() = default;

    // Carried for the callers' diagnostics and tuning; the stitch reads only
    // the method.
    float factor = 0.9f;
    hole_filling_method_t method;
    bool optionFlag = false;
    wstring debugFolder;
    std::uint32_t debugId = 0;

    // Joins `loop` (a border loop of the mesh, either way round) to the closed
    // curve: one new vertex per curve point whose mask byte is nonzero (a
    // missing byte counts as 1; repeated points count once), laid as a ring
    // running the loop's way round, and a strip of triangles between loop and
    // ring oriented like the mesh; a curve whose points all lie on the loop's
    // edges (within 1e-4) is the loop already, and the loop itself becomes the
    // ring without a strip. border = the ring's vertices, in cap order
    // (the new border of the hole). When `capBorder` is nonzero, one polygon
    // face is added over the ring and cap = its index; otherwise, and on every
    // failure, cap = editMesh::invalid. The loop must have at least half its
    // vertices within sqrt(squaredTolerance) of the curve, so that a loop that
    // is not this curve's hole (the outer border, a hole merged with a
    // neighbour's) is never joined to it. The three options after capBorder,
    // and maxHoleSize (the caller's estimate of the loop vertices lying away
    // from the curve), are accepted for the callers' sake and not read. On
    // failure the mesh and border are left unchanged (border cleared).
    // Adjacency is current on return.
    border_stitching_ret_t operator()(MESH::EDITING::editMeshNode& mesh, const std::vector<std::uint32_t>& loop,
                                      std::vector<MATH::point3<float>> curve, const std::vector<unsigned char>& mask,
                                      std::vector<std::uint32_t>& border, std::uint32_t& cap, float squaredTolerance,
                                      std::uint32_t capBorder, std::uint32_t option1, std::uint32_t option2,
                                      std::uint32_t option3, std::uint32_t maxHoleSize, std::uint32_t option5) const;
};

} // namespace NUX::CADENGINE
