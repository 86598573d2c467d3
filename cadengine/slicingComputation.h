// Slicing computation: a regularised copy of a mesh, sliced across one
// coordinate axis at the steps 8, 4, 2 and 1 with the short edges each
// slicing leaves collapsed. Base of the undercut-free bounding shell.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <cstdint>
#include <vector>

namespace NUX::CADENGINE {

// Slicing functor: cuts a mesh across an axis at start + i * |step| for
// i = 1, 2, ... up to the mesh's extent along the axis.
class slicing {
public:
    slicing() = default;
    slicing(const slicing&) = default;
    slicing& operator=(const slicing&) = default;

    // Relative cut tolerance: a crossing nearer than tolerance / |step| to an
    // edge end is not cut, so vertices already on a level are not doubled.
    float tolerance = 0.001f;

    // Cuts every edge of the node's mesh with both ends set in `mask` (one
    // byte per vertex; missing entries count as 0) across the axis (its last
    // nonzero component) at the levels, in up to passes + 1 passes. Border
    // edges with both ends on the border are not cut. New vertices are
    // appended (flags[v] = axis index + 1; flags is resized to the vertex
    // count and otherwise kept); replaced faces stay flagged deleted, to be
    // compacted by the caller. A step that is zero or not finite is refused
    // (nothing is cut). A non-empty `dumpName` whose folder exists gets the
    // mesh as it was before the cut, as binary PLY.
    void operator()(MESH::EDITING::editMeshNode& node, const std::vector<std::uint8_t>& mask, MESH::point3f& axis,
                    float step, float start, std::vector<std::uint8_t>& flags, ulong32 passes,
                    const wstring& dumpName) const;
    // The same with every vertex set in the mask.
    void operator()(MESH::EDITING::editMeshNode& node, MESH::point3f& axis, float step, float start,
                    std::vector<std::uint8_t>& flags, ulong32 passes, const wstring& dumpName) const;
};

class slicingComputation {
public:
    // `debugDirectory` names the folder of the slicing dumps (one per step,
    // "in_slice_scale__<step>.ply"); empty or missing: nothing is written.
    explicit slicingComputation(const wstring& debugDirectory = wstring()) : debugDirectory(debugDirectory) {}
    slicingComputation(const slicingComputation&) = default;
    slicingComputation& operator=(const slicingComputation&) = default;
    virtual ~slicingComputation() = default;

    // out = the regularised copy of `in`, sliced across the first nonzero
    // coordinate of `direction` (x when none) from the mesh's minimum along
    // it: for each step 8, 4, 2, 1 three slicings, each followed by a
    // compaction and the collapse of edges shorter than 0.1 (border edges
    // kept). `in` is not changed.
    virtual void compute(const MESH::EDITING::editMeshNode& in, const MESH::point3f& direction,
                         MESH::EDITING::editMeshNode& out) const;

    wstring debugDirectory;
    bool flag = false;
};

} // namespace NUX::CADENGINE
