// Surface tools shared by the crown adaption, pontic adaption and reduction:
// ordered border loops, vertex neighbourhoods and normals, edge-path
// distances, the azimuthal profile of a margin loop and a caster that finds
// where lines along one direction meet a surface.
#pragma once

#include "engine_types/math/point.h"
#include "engine_types/mesh/editMesh.h"
#include "engine_types/mesh/editMeshNode.h"

#include <vector>

namespace NUX::CADENGINE::RESTORATION_GEOMETRY {

using point3f = MATH::point3<float>;

// A copy of the node's mesh with the node's transform applied to every
// vertex (row vectors, p * M); element indices as in the node.
MESH::editMesh worldMesh(const MESH::EDITING::editMeshNode& node);

// The border loops of the live faces, longest first; each walks the way its
// faces run along it (a closed mesh has none). A vertex where several loops
// touch ends the walk of the loop that reaches it second.
std::vector<std::vector<ulong32>> borderLoops(const MESH::editMesh& mesh);

// Per vertex, the vertices it shares a live face edge with.
std::vector<std::vector<ulong32>> vertexNeighbours(const MESH::editMesh& mesh);

// Unit area-weighted vertex normals of the live faces (zero where a vertex
// has no live face), then `passes` rounds of averaging over neighbours.
std::vector<point3f> vertexNormals(const MESH::editMesh& mesh, const std::vector<std::vector<ulong32>>& neighbours,
                                   int passes);

// Length of the shortest edge path from any seed to each vertex (+inf where
// none reaches).
std::vector<float> edgePathDistance(const MESH::editMesh& mesh, const std::vector<std::vector<ulong32>>& neighbours,
                                    const std::vector<ulong32>& seeds);

// 0 at t <= 0, 1 at t >= 1, smooth in between.
float smoothStep(float t);

// The points of a closed loop seen from its centre in the plane normal to
// `axis`: at(phi) is where the ray from the centre at azimuth phi (measured
// in the frame e1, e2) leaves the projected loop, interpolated in 3-D.
class loopProfile {
public:
    loopProfile(std::vector<point3f> points, const point3f& centre, const point3f& e1, const point3f& e2);
    point3f at(float phi) const;
    float azimuth(const point3f& p) const;

private:
    std::vector<point3f> points_;
    std::vector<float> u_, v_;
    point3f centre_, e1_, e2_;
};

// Two unit vectors completing `axis` (unit) to a right-handed frame.
void frameAround(const point3f& axis, point3f& e1, point3f& e2);

// Lines along a fixed direction against the faces of a target that face
// back along it (the side a body approaching along the direction meets).
class directionalCaster {
public:
    // Only target triangles whose projection comes within `margin` of the
    // projected points `region` are kept (all of them when region is empty).
    directionalCaster(const MESH::editMesh& target, const point3f& direction, const std::vector<point3f>& region,
                      float margin);
    // The signed distance t along the direction from p to the nearest such
    // face on the line through p (t < 0: the face lies behind p); false when
    // the line meets none.
    bool hit(const point3f& p, float& t) const;

private:
    struct tri {
        point3f a, b, c;
    };
    std::vector<tri> tris_;
    std::vector<std::vector<ulong32>> cells_;
    point3f dir_, e1_, e2_;
    float minU_ = 0, minV_ = 0, cell_ = 1;
    int nu_ = 0, nv_ = 0;
};

} // namespace NUX::CADENGINE::RESTORATION_GEOMETRY
