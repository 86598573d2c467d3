// Box tree over a set of axis-aligned boxes (one per element): each leaf
// holds one element; inner nodes hold the union of their children's boxes.
// Answers which elements' boxes meet a box or hold a point. Built top-down
// by median splits on the longest axis, without recursion.
#pragma once

#include "engine_types/math/boundingVolume.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

namespace NUX::MATH::SPATIAL {

template <typename T>
class axisAlignedBox3TreeNode {
public:
    axisAlignedBox3<T> box;
    axisAlignedBox3TreeNode* left = nullptr;  // owned
    axisAlignedBox3TreeNode* right = nullptr; // owned
    std::int32_t element = -1;                // the element of a leaf, -1 for inner nodes

    axisAlignedBox3TreeNode() = default;
    axisAlignedBox3TreeNode(const axisAlignedBox3TreeNode&) = delete;
    axisAlignedBox3TreeNode& operator=(const axisAlignedBox3TreeNode&) = delete;
    bool isLeaf() const { return element >= 0; }
};

template <typename T>
class axisAlignedBox3Tree {
public:
    using node = axisAlignedBox3TreeNode<T>;

    axisAlignedBox3Tree() = default;
    axisAlignedBox3Tree(const axisAlignedBox3Tree&) = delete;
    axisAlignedBox3Tree& operator=(const axisAlignedBox3Tree&) = delete;
    virtual ~axisAlignedBox3Tree() { clear(); }

    // Replaces the tree by one over boxes (element i is boxes[i]); null boxes
    // are left out.
    void build(const std::vector<axisAlignedBox3<T>>& boxes)
    {
        clear();
        std::vector<std::int32_t> ids;
        for (size_t i = 0; i < boxes.size(); ++i)
            if (!boxes[i].isNull()) ids.push_back(std::int32_t(i));
        if (ids.empty()) return;
        struct task {
            node* n;
            size_t first, last; // [first, last)
        };
        m_root = new node();
        std::vector<task> stack{{m_root, 0, ids.size()}};
        while (!stack.empty()) {
            const task t = stack.back();
            stack.pop_back();
            if (t.last - t.first == 1) {
                t.n->element = ids[t.first];
                t.n->box = boxes[size_t(ids[t.first])];
                continue;
            }
            axisAlignedBox3<T> centres;
            for (size_t i = t.first; i < t.last; ++i) centres.add(boxes[size_t(ids[i])].getCenter());
            const T dx = centres.dimX(), dy = centres.dimY(), dz = centres.dimZ();
            const int axis = dx >= std::max(dy, dz) ? 0 : (dy >= dz ? 1 : 2);
            const size_t mid = t.first + (t.last - t.first) / 2;
            std::nth_element(ids.begin() + std::ptrdiff_t(t.first), ids.begin() + std::ptrdiff_t(mid),
                             ids.begin() + std::ptrdiff_t(t.last), [&](std::int32_t a, std::int32_t b) {
                                 return boxes[size_t(a)].getCenter()[axis] < boxes[size_t(b)].getCenter()[axis];
                             });
            t.n->left = new node();
            t.n->right = new node();
            stack.push_back({t.n->left, t.first, mid});
            stack.push_back({t.n->right, mid, t.last});
        }
        // Parents after children: walk the nodes in reverse creation order.
        std::vector<node*> order{m_root};
        for (size_t i = 0; i < order.size(); ++i) {
            if (order[i]->left) order.push_back(order[i]->left);
            if (order[i]->right) order.push_back(order[i]->right);
        }
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            node* n = *it;
            if (n->isLeaf()) continue;
            n->box.setNull();
            n->box.add(n->left->box);
            n->box.add(n->right->box);
        }
    }

    void clear()
    {
        std::vector<node*> all;
        if (m_root) all.push_back(m_root);
        for (size_t i = 0; i < all.size(); ++i) {
            if (all[i]->left) all.push_back(all[i]->left);
            if (all[i]->right) all.push_back(all[i]->right);
        }
        for (node* n : all) delete n;
        m_root = nullptr;
    }

    bool isEmpty() const { return m_root == nullptr; }
    const node* getRoot() const { return m_root; }

    // Elements whose box meets box (touching counts), in no fixed order.
    void getElementsInBox(const axisAlignedBox3<T>& box, std::vector<std::int32_t>& out) const
    {
        out.clear();
        walk([&](const node& n) { return n.box.intersects(box); }, out);
    }
    // Elements whose box holds p.
    void getElementsContaining(const point3<T>& p, std::vector<std::int32_t>& out) const
    {
        out.clear();
        walk([&](const node& n) { return n.box.contains(p); }, out);
    }

private:
    template <typename Test>
    void walk(Test&& test, std::vector<std::int32_t>& out) const
    {
        if (!m_root) return;
        std::vector<const node*> stack{m_root};
        while (!stack.empty()) {
            const node* n = stack.back();
            stack.pop_back();
            if (!test(*n)) continue;
            if (n->isLeaf()) {
                out.push_back(n->element);
                continue;
            }
            stack.push_back(n->left);
            stack.push_back(n->right);
        }
    }

    node* m_root = nullptr;
};

} // namespace NUX::MATH::SPATIAL
