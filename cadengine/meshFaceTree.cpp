/*
 * Finds the faces of a mesh that may meet a ray or a sphere, using a box tree over its faces. A
 * query first collects the leaves whose boxes pass its test, and gatherLeafFaces then turns those
 * leaves into a list of distinct face numbers. The results are candidates only: the tests here
 * look at boxes, not at the faces themselves.
 */
#include "cadengine/meshFaceTree.h"

#include <algorithm>
#include <cmath>

namespace NUX::CADENGINE {

void meshFaceTree::computeFABBTree(const MESH::editMesh& mesh, unsigned leafSize)
{
    // Only the address is kept, so the mesh must outlive its use through this object, and a
    // changed mesh needs a new build.
    mesh_ = &mesh;
    wrap_ = liveFaceWrap(&mesh);
    tree_.build(wrap_, mesh.fn(), mesh.fn(), leafSize);
}

// The upper corner goes into entries 0 to 2 and the lower corner into 3 to 5. The box tests below
// rely on this order, reading box[a] as the high and box[3 + a] as the low bound.
void nodeBox(const faceTreeNode& node, float box[6])
{
    box[0] = node.upper.x;
    box[1] = node.upper.y;
    box[2] = node.upper.z;
    box[3] = node.lower.x;
    box[4] = node.lower.y;
    box[5] = node.lower.z;
}

// Inverses are stored so that each box test multiplies instead of dividing; a zero component
// becomes infinite. The radius is not set here.
void makeRayNodeQuery(rayNodeQuery& query, const MATH::ray3<float>& ray)
{
    query.origin = MATH::point3<double>(ray.origin.x, ray.origin.y, ray.origin.z);
    query.invDirection = MATH::point3<double>(1.0 / double(ray.direction.x), 1.0 / double(ray.direction.y),
                                              1.0 / double(ray.direction.z));
}

// Adds up the squared distance from the centre to the box, axis by axis; an axis whose range
// contains the centre adds nothing. For a box from 0 to 1 on each axis, centre (3, 0.5, 0.5) and
// radius 2, the sum is 4, which equals the squared radius and counts as overlap.
bool sphereBoxOverlap(const float box[6], float x, float y, float z, float radius)
{
    const float p[3] = {x, y, z};
    float sum = 0;
    for (int a = 0; a < 3; ++a) {
        const float lo = box[3 + a], hi = box[a];
        if (p[a] < lo)
            sum += (p[a] - lo) * (p[a] - lo);
        else if (p[a] > hi)
            sum += (p[a] - hi) * (p[a] - hi);
    }
    return sum <= radius * radius;
}

bool rayNodeBoxTest(const rayNodeQuery& query, const float box[6])
{
    // The radius limits the reach of the ray: a box farther than that from the origin is rejected
    // before the slab test, whatever the ray's direction.
    if (!sphereBoxOverlap(box, float(query.origin.x), float(query.origin.y), float(query.origin.z), query.radius))
        return false;
    // The ray is inside the box while it is between the bounds of all three axes, so entry takes
    // the largest near value and exit the smallest far one. With origin 0, direction 0.5 and
    // bounds 2 to 4, an axis gives 4 to 8. A box wholly behind the origin has a negative exit and
    // fails.
    double entry = -HUGE_VAL, exit = HUGE_VAL;
    for (int a = 0; a < 3; ++a) {
        const double t1 = query.invDirection[a] * (double(box[3 + a]) - query.origin[a]);
        const double t2 = query.invDirection[a] * (double(box[a]) - query.origin[a]);
        // 0 * inf (origin on a slab plane of a zero direction) is NaN: that
        // axis then does not restrict the ray.
        const double lo = std::fmin(t1, t2), hi = std::fmax(t1, t2);
        if (!std::isnan(lo)) entry = std::max(entry, lo);
        if (!std::isnan(hi)) exit = std::min(exit, hi);
    }
    return exit > std::max(entry, 0.0);
}

namespace {

// Children are tested before they are pushed, so every node on the stack except the root has
// passed. The root is not tested: if it is itself a leaf, it is returned whatever the query.
template <typename Test>
void collectLeaves(const faceTreeNode* root, const Test& test, std::vector<const faceTreeNode*>& nodes)
{
    if (root == nullptr) return;
    std::vector<const faceTreeNode*> stack{root};
    float box[6];
    while (!stack.empty()) {
        const faceTreeNode* n = stack.back();
        stack.pop_back();
        // A leaf is known by a valid inclusive range of positions in the tree's index list.
        if (n->first >= 0 && n->last >= n->first) {
            nodes.push_back(n);
            continue;
        }
        bool goLeft = false, goRight = false;
        if (n->left) {
            nodeBox(*n->left, box);
            goLeft = test(box);
        }
        if (n->right) {
            nodeBox(*n->right, box);
            goRight = test(box);
        }
        // Right pushed first so that the left subtree is walked first.
        if (goRight) stack.push_back(n->right);
        if (goLeft) stack.push_back(n->left);
    }
}

} // namespace

void collectRayLeafNodes(const faceTreeNode* node, const rayNodeQuery& query, std::vector<const faceTreeNode*>& nodes)
{
    collectLeaves(node, [&](const float* box) { return rayNodeBoxTest(query, box); }, nodes);
}

void collectSphereLeafNodes(const faceTreeNode* node, const sphereNodeQuery& s, std::vector<const faceTreeNode*>& nodes)
{
    collectLeaves(node, [&](const float* box) { return sphereBoxOverlap(box, s.x, s.y, s.z, s.radius); }, nodes);
}

// Uses the mesh's visited flag to take each face once, even if several leaves hold it. The flag
// must be clear on entry, because a face already marked is skipped. New faces are appended to what
// the list holds.
void gatherLeafFaces(const faceTree& tree, MESH::editMesh& mesh, const std::vector<const faceTreeNode*>& nodes,
                     std::vector<ulong32>& faces)
{
    const auto& index = tree.getIndices();
    auto& flags = mesh.faceFlags();
    constexpr std::uint8_t mark = MESH::editMesh::face::FACE_VISITED;
    for (const faceTreeNode* n : nodes) {
        for (std::int32_t p = n->first; p <= n->last; ++p) {
            const ulong32 f = index[std::size_t(p)];
            if (f >= flags.size() || (flags[f] & mark)) continue;
            flags[f] |= mark;
            faces.push_back(f);
        }
    }
    // Clears the marks again so that the next call starts clean; this also clears the flag of
    // faces that were in the list before the call.
    for (ulong32 f : faces)
        if (f < flags.size()) flags[f] &= std::uint8_t(~mark);
}

} // namespace NUX::CADENGINE
