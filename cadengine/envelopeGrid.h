// The upper envelope of a mesh seen along a direction, as a height field on a
// regular grid across the direction: the surface of the key.
//
// Every node over the mesh takes the mesh's exact height there; the grid
// triangles are then raised where the mesh pokes through them between nodes
// (at the mesh's vertices and where its edges cross the grid's edges, the
// only places where the difference of two piecewise-linear surfaces peaks),
// preferably by lifting nodes that lie beside the mesh, so that the
// envelope's own nodes stay exact. One ring of cells around the footprint
// drops to the mesh's lowest level: the result hangs straight down past the
// mesh's undercuts and every line along the direction through the footprint
// crosses it once.
//
// This grid replaced the key built in steps (the shell cut across the
// direction coarse to fine, then pulled onto the occluder and the input
// along the vertex normals): the height field covers the input by
// construction, with no pull that could fold or sink below it. Measured with
// bench/boundingKey_bench on the 200k-triangle fixture arch, it takes 1.5 to
// 2.2 s per arch and lies a median 0.017 mm above the input's upper envelope.
// With the lift over the input binned in flat rows the same bench gives
// 1.2 s per arch, and the bracket key of one crown takes 0.06 to 0.16 s on
// arches of 200k to 1.6M triangles (load 6). Following each input edge once
// instead of once per face took a quarter off the crown keys: 0.044, 0.088
// and 0.154 s of CPU time at 200k, 800k and 1.6M (load 40, where the wall
// times stretch to 0.10, 0.22 and 0.36 s).
#pragma once

#include "engine_types/mesh/editMeshNode.h"

namespace NUX::CADENGINE {

struct envelopeGridStats {
    ulong32 nodesX = 0, nodesZ = 0;
    ulong32 nodesOnMesh = 0;  // nodes whose height was sampled on the mesh
    ulong32 nodesLifted = 0;  // nodes raised to cover the mesh between nodes
    ulong32 gridFaces = 0;    // triangles before the decimation
};

// Replaces `out` with the envelope grid of the live faces of `in` along
// `dir` (any length), with spacing `step` (absolute, in mesh units), lifted
// by `offset` along `dir` wherever it lies over the mesh. Triangles only,
// normals along `dir`. False (out unchanged) when `in` has no live face,
// `dir` is zero or not finite, the step is not positive or the grid would
// exceed 8192 nodes a side or 64 million nodes.
// With `maxFaces` above 0 the grid is then decimated (inner vertices only,
// never folding it seen along `dir`, within the larger of a quarter step
// and 0.08 of the grid,
// until at most `maxFaces` triangles are left or that error is reached) and
// lifted again to lie `offset` over the mesh where the two can cross.
bool envelopeGrid(const MESH::EDITING::editMeshNode& in, const MESH::point3f& dir, float step, float offset,
                  MESH::EDITING::editMeshNode& out, envelopeGridStats* stats = nullptr, ulong32 maxFaces = 0);

// A grid spacing for the envelope grid of `in` along `dir` that gives about
// `facesPerInputFace` key triangles per live input face (from the area the
// mesh's faces cover seen along `dir`), within [minStep, maxStep]. maxStep
// when the mesh has no face seen from along `dir`.
float envelopeGridStep(const MESH::EDITING::editMeshNode& in, const MESH::point3f& dir, float facesPerInputFace,
                       float minStep, float maxStep);

} // namespace NUX::CADENGINE
