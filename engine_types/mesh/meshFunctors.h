// Small stateless mesh functors: counters of zero-area faces and short edges,
// the manifold-edge check, face areas, the normal-cone face filter and the
// list of live faces; plus the result records of curvature and Laplacian
// computations.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <vector>

namespace NUX::MESH::ALGO {

namespace SURFACE {
// Result of computeCurvature (algo/curvature.h): per vertex index the unit
// principal directions and (kmax, kmin, mean); the vertices that got an
// estimate and the live faces used, in increasing order.
struct curvatureDescriptor {
    std::vector<point3f> maxDirections;
    std::vector<point3f> minDirections;
    std::vector<ulong32> vertices;
    std::vector<ulong32> faces;
    std::vector<point3f> curvatures; // per vertex: max, min, mean
};
} // namespace SURFACE

namespace SMOOTHING {
struct laplacianDescriptor {
    std::vector<point3f> positions;
    std::vector<ulong32> vertices;
};
} // namespace SMOOTHING

namespace CLEANING {
// Live faces whose first triangle (corners 0, 1, 2) has area <= x*x; a NaN
// area is not counted.
class countZeroAreaFacesFunctor {
public:
    ulong32 operator()(const editMesh& mesh, float x) const;
    ulong32 operator()(const EDITING::editMeshNode& node, float x) const { return (*this)(*node.getEditMesh(), x); }
};
// Edges (deleted ones included) shorter than x; builds the adjacency when stale.
class countZeroLengthEdgesFunctor {
public:
    ulong32 operator()(editMesh& mesh, float x) const;
    ulong32 operator()(EDITING::editMeshNode& node, float x) const { return (*this)(*node.getEditMesh(), x); }
};
} // namespace CLEANING

namespace SURFACE {
// out = the edges shared by three or more faces; true when there is none.
class isMeshManifoldFunctor {
public:
    bool operator()(const editMesh& mesh, std::vector<ulong32>& out) const;
};
// Total area of the live faces, from the vertex positions.
class areaFacesFunctor {
public:
    float operator()(const editMesh& mesh) const;
};
// Total area of the live selected faces.
class areaSelFacesFunctor {
public:
    float operator()(const editMesh& mesh) const;
};
} // namespace SURFACE

namespace SELECTION {
// Deletes the live faces whose normal (fNor, computed beforehand) makes an
// angle of `degrees` or more with the unit `direction`; a NaN angle keeps the face.
class removeFacesOutsideNormalConeFunctor {
public:
    void operator()(editMesh& mesh, const point3f& direction, float degrees);
};
// out = the live face indices in increasing order.
class selectValidFacesFunctor {
public:
    void operator()(const EDITING::editMeshNode& node, std::vector<ulong32>& out) const;
};
} // namespace SELECTION

} // namespace NUX::MESH::ALGO
