// Closed outlines from the cycles of an outline network: each cycle names
// network polylines and junction edges (each with its own polyline); its
// pieces are chained end to end into one closed outline.
#pragma once

#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineDescriptor.h"
#include "framework_types/cadEngine.h"

#include <vector>

namespace NUX::CADENGINE {

using outlinePolyline = MESH::EDITING::MODIFIER::polylineDescriptor;

// The points of the pieces chained into one closed curve (first point not
// repeated): the first piece from its start, then each time the remaining
// piece with an end nearest to where the chain stands, walked from that end;
// a point within `minSpacing` of the previous one (or, last, of the first)
// is dropped.
std::vector<MATH::point3<float>> chainPieces(const std::vector<const outlinePolyline*>& pieces, float minSpacing);

// True when the piece closes on itself: at least three points and its last
// point no farther from its first than 1.5 times its longest step.
bool isClosedPiece(const outlinePolyline& piece);

// The closed loops a cycle's pieces form: each closed piece on its own (in
// list order), then all open pieces chained by chainPieces into one.
std::vector<std::vector<MATH::point3<float>>> cycleLoops(const std::vector<const outlinePolyline*>& pieces,
                                                         float minSpacing);

// One closed outline per cycle, in cycle order, into `out` (replaced): of the
// loops (cycleLoops with `minSpacing`) of the cycle's polylines (indices into
// `polylines`) and edges (indices into `edges`) the longest, which is the
// tooth's border along the gum (the others part it from touching
// neighbours). Each control
// point keeps its position and takes as its face one live face around the
// mesh vertex nearest to it (invalidFace on a mesh without faces). An index
// out of range is skipped; a cycle that keeps fewer than three points
// gives an empty outline. Returns true when every outline has three points
// or more.
bool computePolylineFromCycle(const MESH::EDITING::editMeshNode& mesh,
                              const std::vector<mergeMultiplePolylineDescriptor::cycle>& cycles,
                              const std::vector<const outlinePolyline*>& polylines,
                              const std::vector<const outlinePolyline*>& edges, std::vector<outlinePolyline>& out,
                              double minSpacing);

} // namespace NUX::CADENGINE
