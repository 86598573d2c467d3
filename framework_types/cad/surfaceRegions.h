// Regions of a triangle mesh bounded by closed loops of its edges: the
// building blocks of the tooth segmentation. A polyline lying on (or near)
// the surface becomes a loop of mesh edges by snapping its points to the
// nearest vertices and joining consecutive ones by shortest edge paths; the
// faces are then flooded without crossing the loop. Regions are face masks;
// their boundaries come back as vertex loops.
//
// Every function reads the mesh's current adjacency (computeEVEF must be
// current) and ignores deleted faces and vertices.
#pragma once

#include "engine_types/mesh/editMesh.h"

#include <cstdint>
#include <vector>

namespace NUX::CADENGINE::REGIONS {

// Nearest live vertex of a mesh to a point, by a uniform grid over the live
// vertices (built once; the mesh's positions must not change meanwhile).
class vertexLocator {
public:
    explicit vertexLocator(const MESH::editMesh& mesh);
    // The nearest live vertex, invalid for a mesh without live vertices.
    ulong32 nearest(const MESH::point3f& p) const;

private:
    const MESH::editMesh& mesh_;
    MESH::point3f origin_;
    float cell_ = 1.0f;
    int dims_[3] = {0, 0, 0};
    std::vector<ulong32> start_, items_;
};

// A loop of mesh edges through the vertices nearest to the points, joined
// by shortest edge paths (A* over edge lengths), closed back to the first
// point when `closed`. Detours that come back on themselves are cut out, so
// the result passes no vertex twice. Empty when fewer than two distinct
// vertices are hit or two of them are not connected.
std::vector<ulong32> edgeLoopThrough(const MESH::editMesh& mesh, const vertexLocator& locator,
                                     const std::vector<MESH::point3f>& points, bool closed);

// Per face (fn entries): 1 on the far side of the loop, 2 on the side of
// the face `seedFace`, 0 for deleted faces and for faces that neither
// flood reaches (other pieces of the mesh). The far side is flooded from
// the faces along the loop that the seed's flood did not reach; it is empty
// when the loop does not separate the surface.
std::vector<std::uint8_t> splitByLoop(const MESH::editMesh& mesh, const std::vector<ulong32>& loop, ulong32 seedFace);

// The same with several loops cutting at once.
std::vector<std::uint8_t> splitByLoops(const MESH::editMesh& mesh, const std::vector<std::vector<ulong32>>& loops,
                                       ulong32 seedFace);

// The pieces closed loops cut off a surface, without walking all of it: a
// piece starts at each face along the loops that no piece holds yet and
// grows without crossing a loop, all pieces growing together face by face
// (in rounds of a few hundred faces each); once all but one have stopped,
// that one, the largest, is left as it is. Per face 1 in a piece cut off,
// 0 elsewhere (the largest piece, deleted faces, faces no loop reaches);
// all zero when the loops make fewer than two pieces.
std::vector<std::uint8_t> cutOffPieces(const MESH::editMesh& mesh, const std::vector<std::vector<ulong32>>& loops);

// Per edge: 1 on the edges of the loops (closed), 0 elsewhere.
std::vector<std::uint8_t> loopEdgeMask(const MESH::editMesh& mesh, const std::vector<std::vector<ulong32>>& loops);

// The faces along a closed loop on either side: `left` those that walk an
// edge of the loop in the loop's direction (left of it seen from outside
// on an outward-oriented mesh), `right` the others.
void loopSides(const MESH::editMesh& mesh, const std::vector<ulong32>& loop, std::vector<ulong32>& left,
               std::vector<ulong32>& right);

// Grows labels from the labelled faces (label[f] != invalid) over the faces
// without one, never across a cut edge, breadth first: every face gets the
// label of the source nearest to it in face steps (the first to arrive on
// ties); faces no source reaches keep invalid.
void growLabels(const MESH::editMesh& mesh, const std::vector<std::uint8_t>& cutEdges, std::vector<ulong32>& label);

// The smaller side (by area) of a closed edge loop, as a face mask; empty
// (all zero) when the loop does not separate its piece of the surface.
std::vector<std::uint8_t> enclosedRegion(const MESH::editMesh& mesh, const std::vector<ulong32>& loop);

// The boundary loops of a face mask (edges with exactly one masked face,
// the mesh's own border edges included), each oriented as the masked faces
// walk it, longest first. With `faces`, only those faces are read (in that
// order): the masked region's faces when it is small against the mesh.
std::vector<std::vector<ulong32>> regionBoundaries(const MESH::editMesh& mesh, const std::vector<std::uint8_t>& mask,
                                                   const std::vector<ulong32>* faces = nullptr);

// Edge-connected pieces of the masked faces: per face its piece (invalid
// outside the mask), pieces numbered by decreasing area; `areas` gets them.
std::vector<ulong32> regionPieces(const MESH::editMesh& mesh, const std::vector<std::uint8_t>& mask,
                                  std::vector<double>& areas);

double faceArea(const MESH::editMesh& mesh, ulong32 f);

// A copy of the masked live faces with the vertices they use (positions,
// normals, colours), adjacency built.
void extractFaces(const MESH::editMesh& mesh, const std::vector<std::uint8_t>& mask, MESH::editMesh& out);

} // namespace NUX::CADENGINE::REGIONS
