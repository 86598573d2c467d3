// Plane split: copies a mesh and inserts a vertex wherever an edge crosses a
// plane (or a set of planes parallel to it), re-triangulating the faces
// around the new vertices, so later steps can treat the two sides apart.
// Old vertices keep their indices and their exact positions; new vertices
// are appended.
#pragma once

#include "engine_types/math/plane3.h"
#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <vector>

namespace NUX::CADENGINE {

class splitMeshWithPlaneFunctor {
public:
    // Added to the plane's height in the single-plane operations.
    float offset = 0.0f;
    // false: an edge whose two ends both lie on the border is never cut.
    bool cutBorder = false;

    // out = in cut by the plane; only edges with both ends set in `mask`
    // (one byte per vertex of `in`; missing entries count as 0) are cut. An
    // edge crossing within 0.001 of an end is not cut, so a vertex on the
    // plane is not doubled. A plane with a zero normal cuts nothing. The
    // index list is neither read nor written. Always returns false.
    bool operator()(const MESH::EDITING::editMeshNode& in, const MATH::plane3<float>& plane,
                    MESH::EDITING::editMeshNode& out, std::vector<ulong32>& indices) const;
    bool operator()(const MESH::EDITING::editMeshNode& in, const std::vector<std::uint8_t>& mask,
                    const MATH::plane3<float>& plane, MESH::EDITING::editMeshNode& out,
                    std::vector<ulong32>& indices) const;
    // Cuts by the planes parallel to `plane` at the heights `levels`, measured
    // along its unit normal from the origin (neither the offset nor the
    // plane's own position is added). An edge crossing several levels is
    // split once at each of them.
    bool operator()(const MESH::EDITING::editMeshNode& in, const MATH::plane3<float>& plane,
                    const std::vector<float>& levels, MESH::EDITING::editMeshNode& out,
                    std::vector<ulong32>& indices) const;
    bool operator()(const MESH::EDITING::editMeshNode& in, const std::vector<std::uint8_t>& mask,
                    const MATH::plane3<float>& plane, const std::vector<float>& levels,
                    MESH::EDITING::editMeshNode& out, std::vector<ulong32>& indices) const;

protected:
    // Cuts the node's mesh in place across the axis (its last nonzero
    // component: 0 x, 1 y, 2 z) at `level`, in up to passes + 1 passes; a pass
    // that cuts nothing ends the call. flags gets one byte per vertex: k + 1
    // for each vertex a cut across axis k created, earlier entries kept, 0 for
    // other new slots. Cut points within 0.001 / step of an end are skipped;
    // a step that is zero or not finite is refused (nothing is cut). New
    // vertices take the colour interpolated between the edge's ends. `name` is
    // not used.
    void sl(MESH::EDITING::editMeshNode& node, const std::vector<std::uint8_t>& mask, MESH::point3f& axis,
            float step, float level, std::vector<std::uint8_t>& flags, ulong32 passes, const wstring& name) const;
    // The same for a list of levels. Within a pass an edge is split at most
    // once per round; an edge crossing several levels is split at the first
    // listed one and its pieces are cut at the others in further rounds of
    // the same pass, until a round cuts nothing.
    void sl(MESH::EDITING::editMeshNode& node, const std::vector<std::uint8_t>& mask, MESH::point3f& axis,
            float step, const std::vector<float>& levels, std::vector<std::uint8_t>& flags, ulong32 passes,
            const wstring& name) const;

private:
    bool splitByPlane(const MESH::EDITING::editMeshNode& in, const std::vector<std::uint8_t>& mask,
                      const MATH::plane3<float>& plane, const std::vector<float>* levels,
                      MESH::EDITING::editMeshNode& out) const;
};

} // namespace NUX::CADENGINE
