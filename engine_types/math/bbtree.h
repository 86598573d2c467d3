// Bounding-box tree over the elements of a container (the balls of a ball
// mesh, the faces or vertices of a mesh): a binary tree of axis-aligned
// boxes whose leaves each hold a run of element indices. Built iteratively:
// every node is split at the middle of its box's longest axis, then a
// bottom-up refit makes every box contain its children's boxes.
//
// The container is reached through bbtreeTraits<Container>; the default one
// asks the container for isIndexElemValid(i), getPosition(i) (the element's
// centre, point3<float>) and addToBBox(i, axisAlignedBox3<float>&).
#pragma once

#include "engine_types/math/boundingVolume.h"
#include "engine_types/math/point.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace NUX::MATH::SPATIAL {

template <typename Container>
struct bbtreeTraits {
    static bool isValid(const Container& c, unsigned i) { return c.isIndexElemValid(i); }
    static point3<float> centre(const Container& c, unsigned i) { return c.getPosition(i); }
    static void addToBox(const Container& c, unsigned i, axisAlignedBox3<float>& box) { c.addToBBox(i, box); }
};

// The node type's query policy; the plain tree has none.
template <typename Container>
struct dummy_intersect {};

template <typename Container, typename Intersect = dummy_intersect<Container>>
class bbnode {
public:
    bbnode* left = nullptr;  // owned
    bbnode* right = nullptr; // owned
    bbnode* parent = nullptr;
    // The box, empty by construction (lower above upper).
    point3<float> upper{-1.f, -1.f, -1.f};
    point3<float> lower{1.f, 1.f, 1.f};
    // Inclusive run into the tree's index list; -1, -1 when none.
    std::int32_t first = -1;
    std::int32_t last = -1;
    std::uint16_t depth = 0;

    bbnode() = default;
    bbnode(const bbnode&) = delete;
    bbnode& operator=(const bbnode&) = delete;
    virtual ~bbnode()
    {
        delete left;
        delete right;
    }

    bool isLeaf() const { return left == nullptr && right == nullptr; }
    bool isBoxEmpty() const { return lower.x > upper.x || lower.y > upper.y || lower.z > upper.z; }
    axisAlignedBox3<float> box() const { return {lower, upper}; }
};

template <typename Container, typename Intersect = dummy_intersect<Container>>
class bbtree {
public:
    using node = bbnode<Container, Intersect>;
    using traits = bbtreeTraits<Container>;

    bbtree() = default;
    bbtree(const bbtree&) = delete; // the nodes have one owner
    bbtree& operator=(const bbtree&) = delete;
    virtual ~bbtree()
    {
        clear();
        delete m_root;
        m_root = nullptr;
    }

    // Discards the old tree and builds one over elements 0 .. count-1 of
    // container (indices the container does not hold are skipped), with at
    // most leafSize elements per leaf (0 counts as 1) or depth 64.
    void build(const Container& container, unsigned count, unsigned reserve, unsigned leafSize);

    // Deletes every node without recursion; the container and the index list
    // stay.
    void clear();

    const node* getRoot() const { return m_root; }
    const Container* getContainer() const { return m_container; }
    const std::vector<std::uint32_t>& getIndices() const { return m_indices; }
    bool isEmpty() const { return m_root == nullptr; }

    // Depth-first walk: visit(node) returns whether to descend into it.
    template <typename Visit>
    void traverse(Visit&& visit) const
    {
        if (m_root == nullptr) return;
        std::vector<const node*> stack{m_root};
        while (!stack.empty()) {
            const node* n = stack.back();
            stack.pop_back();
            if (!visit(*n)) continue;
            if (n->right) stack.push_back(n->right);
            if (n->left) stack.push_back(n->left);
        }
    }

    static void extendBox(node& n, const point3<float>& p);

private:
    void buildNodes(unsigned leafSize);
    std::int32_t partition(int axis, std::int32_t first, std::int32_t last, float split);
    static void refitBoxes(node& n, int depthLeft);

    const Container* m_container = nullptr;
    std::vector<std::uint32_t> m_indices;
    node* m_root = nullptr;
};

template <typename C, typename I>
void bbtree<C, I>::extendBox(node& n, const point3<float>& p)
{
    if (n.isBoxEmpty()) {
        n.lower = p;
        n.upper = p;
        return;
    }
    for (int a = 0; a < 3; ++a) {
        if (n.lower[a] > p[a]) n.lower[a] = p[a];
        if (n.upper[a] < p[a]) n.upper[a] = p[a];
    }
}

template <typename C, typename I>
void bbtree<C, I>::clear()
{
    std::vector<node*> all;
    if (m_root) all.push_back(m_root);
    for (size_t i = 0; i < all.size(); ++i) {
        if (all[i]->left) all.push_back(all[i]->left);
        if (all[i]->right) all.push_back(all[i]->right);
    }
    for (node* n : all) {
        n->left = nullptr;
        n->right = nullptr;
        delete n;
    }
    m_root = nullptr;
}

template <typename C, typename I>
void bbtree<C, I>::build(const C& container, unsigned count, unsigned reserve, unsigned leafSize)
{
    clear();
    std::vector<std::uint32_t>().swap(m_indices);
    m_container = nullptr;
    m_indices.reserve(reserve);
    m_root = new node();
    for (unsigned i = 0; i < count; ++i) {
        if (traits::isValid(container, i)) m_indices.push_back(i);
    }
    m_container = &container;
    for (std::uint32_t i : m_indices) extendBox(*m_root, traits::centre(container, i));
    if (!m_root->isBoxEmpty()) {
        for (int a = 0; a < 3; ++a) {
            m_root->lower[a] -= 1e-6f;
            m_root->upper[a] += 1e-6f;
        }
    }
    m_root->first = 0;
    m_root->last = static_cast<std::int32_t>(m_indices.size()) - 1;
    buildNodes(leafSize);
}

template <typename C, typename I>
std::int32_t bbtree<C, I>::partition(int axis, std::int32_t first, std::int32_t last, float split)
{
    // A NaN coordinate fails "<= split" and so counts as above it.
    auto below = [&](std::int32_t pos) { return traits::centre(*m_container, m_indices[pos])[axis] <= split; };
    std::int32_t i = first, j = last + 1;
    while (i != j) {
        if (below(i)) {
            ++i;
            continue;
        }
        --j;
        if (i == j) break;
        while (!below(j)) {
            --j;
            if (j == i) return i;
        }
        std::swap(m_indices[i], m_indices[j]);
        ++i;
    }
    return i;
}

template <typename C, typename I>
void bbtree<C, I>::buildNodes(unsigned leafSize)
{
    const std::int64_t leaf = leafSize == 0 ? 1 : std::int64_t(leafSize);
    std::vector<node*> stack;
    stack.reserve(1024);
    stack.push_back(m_root);
    while (!stack.empty()) {
        node* n = stack.back();
        stack.pop_back();
        const std::int64_t count = std::int64_t(n->last) - n->first + 1;
        if (count <= leaf || n->depth >= 64) {
            axisAlignedBox3<float> balls;
            for (std::int32_t p = n->first; p <= n->last; ++p) traits::addToBox(*m_container, m_indices[p], balls);
            // An empty run has a null box, which must not stretch the node's.
            if (!balls.isNull()) {
                extendBox(*n, balls.pMin);
                extendBox(*n, balls.pMax);
            }
            continue;
        }
        auto* l = new node();
        auto* r = new node();
        l->parent = r->parent = n;
        const float ex = std::abs(n->upper.x - n->lower.x), ey = std::abs(n->upper.y - n->lower.y),
                    ez = std::abs(n->upper.z - n->lower.z);
        const int axis = ex >= std::max(ey, ez) ? 0 : (ey >= ez ? 1 : 2);
        l->lower = r->lower = n->lower;
        l->upper = r->upper = n->upper;
        const float h = std::abs(n->upper[axis] - n->lower[axis]) * 0.5f;
        l->upper[axis] -= h;
        r->lower[axis] += h;
        const float split = l->upper[axis];
        const std::int32_t p = partition(axis, n->first, n->last, split);
        if (p != n->first) {
            l->first = n->first;
            l->last = p - 1;
        }
        if (p != n->last + 1) {
            r->first = p;
            r->last = n->last;
        }
        n->first = n->last = -1;
        n->left = l;
        n->right = r;
        for (node** child : {&n->left, &n->right}) {
            if ((*child)->first == -1 && (*child)->last == -1) {
                delete *child;
                *child = nullptr;
            } else {
                (*child)->depth = static_cast<std::uint16_t>(n->depth + 1);
                stack.push_back(*child);
            }
        }
    }
    refitBoxes(*m_root, 70);
}

template <typename C, typename I>
void bbtree<C, I>::refitBoxes(node& n, int depthLeft)
{
    // Depth is bounded by 65 levels, so this recursion is shallow.
    if (depthLeft <= 0) return;
    for (node* c : {n.left, n.right}) {
        if (c == nullptr) continue;
        refitBoxes(*c, depthLeft - 1);
        extendBox(n, c->lower);
        extendBox(n, c->upper);
    }
}

} // namespace NUX::MATH::SPATIAL
