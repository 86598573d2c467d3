// Bounding-box tree over the live faces of an editMesh, and the ray and
// sphere queries that walk it (and any bbtree of the same node type): the
// candidate faces of ray casts and proximity tests.
#pragma once

#include "engine_types/math/bbtree.h"
#include "engine_types/math/ray3.h"
#include "engine_types/mesh/editMesh.h"
#include "engine_types/mesh/editMeshSpatial.h"

#include <cstdint>
#include <vector>

namespace NUX::CADENGINE {

// The engine's face wrap as a bbtree container over the live faces only (a
// face is an element when it is live with three or more corners), so that
// the tree never hands out a deleted face.
class liveFaceWrap : public MESH::editMeshFaceWrap {
public:
    using MESH::editMeshFaceWrap::editMeshFaceWrap;
    bool isIndexElemValid(ulong32 f) const { return isLive(f); }
};

using faceTree = MATH::SPATIAL::bbtree<liveFaceWrap>;
using faceTreeNode = faceTree::node;

// The face tree of one mesh. It reads the mesh's faces and corners when it is
// built and when queried: rebuild after the mesh's faces or positions change,
// and keep the mesh alive while the tree is used.
class meshFaceTree {
public:
    meshFaceTree() = default;
    meshFaceTree(const meshFaceTree&) = delete;
    meshFaceTree& operator=(const meshFaceTree&) = delete;
    ~meshFaceTree() = default;

    // Builds the tree over the live faces, at most leafSize faces per leaf.
    void computeFABBTree(const MESH::editMesh& mesh, unsigned leafSize);
    const faceTree& getFABBTree() const { return tree_; }
    const MESH::editMesh* mesh() const { return mesh_; }

private:
    const MESH::editMesh* mesh_ = nullptr;
    liveFaceWrap wrap_;
    faceTree tree_;
};

// A ray prepared for box tests: origin, 1/direction per component (computed
// in double; a zero component gives an infinity) and a search radius.
struct rayNodeQuery {
    MATH::point3<double> origin{0, 0, 0};
    MATH::point3<double> invDirection{0, 0, 0};
    float radius = 0;
};

// A node box as six floats: upper corner x, y, z, then lower corner x, y, z.
void nodeBox(const faceTreeNode& node, float box[6]);

// Origin and inverse direction from the ray; the radius is left as it was.
void makeRayNodeQuery(rayNodeQuery& query, const MATH::ray3<float>& ray);
// True when the box lies within the query radius of the origin and the
// forward ray crosses it (slab test in double precision).
bool rayNodeBoxTest(const rayNodeQuery& query, const float box[6]);
// True when the squared distance from (x, y, z) to the box (0 inside) is at
// most radius squared.
bool sphereBoxOverlap(const float box[6], float x, float y, float z, float radius);

// Appends to `nodes` every leaf (node with a face run) reached from `node`,
// descending only into children whose box passes the test; `node` itself is
// not tested. Leaves are appended in left-before-right order.
void collectRayLeafNodes(const faceTreeNode* node, const rayNodeQuery& query, std::vector<const faceTreeNode*>& nodes);
struct sphereNodeQuery {
    float x = 0, y = 0, z = 0, radius = 0;
};
void collectSphereLeafNodes(const faceTreeNode* node, const sphereNodeQuery& sphere,
                            std::vector<const faceTreeNode*>& nodes);

// The faces of the collected leaves, each once, in leaf order. `mesh` is the
// tree's mesh: face state FACE_VISITED marks the faces while they are
// gathered and is cleared again before returning.
void gatherLeafFaces(const faceTree& tree, MESH::editMesh& mesh, const std::vector<const faceTreeNode*>& nodes,
                     std::vector<ulong32>& faces);

} // namespace NUX::CADENGINE
