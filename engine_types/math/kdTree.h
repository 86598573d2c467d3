// k-d tree over 3D points (float or double coordinates) for nearest, k
// nearest and radius queries. Built on nanoflann inside kdTree.cpp.
#pragma once

#include "engine_types/math/point.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace NUX::MATH::SPATIAL {

template <typename T>
class kdTree {
public:
    kdTree();
    // Builds over count points given as x, y, z triples (copied).
    kdTree(const T* coordinates, std::size_t count);
    kdTree(const kdTree&) = delete;
    kdTree& operator=(const kdTree&) = delete;
    virtual ~kdTree();

    // Replaces the tree; count 0 or null coordinates leave it empty.
    void build(const T* coordinates, std::size_t count);
    void clear();
    bool isEmpty() const { return m_root == nullptr; }
    std::size_t size() const;

    // Index and squared distance of the point closest to p; false when empty.
    bool getClosestPoint(const point3<T>& p, std::uint32_t& index, T& distanceSquared) const;
    // Up to k closest points, nearest first.
    void getNClosestPoints(const point3<T>& p, std::size_t k, std::vector<std::uint32_t>& indices,
                           std::vector<T>& distancesSquared) const;
    // Every point within radius of p (inclusive), nearest first.
    void getPointsInSphere(const point3<T>& p, T radius, std::vector<std::uint32_t>& indices) const;

private:
    struct impl;
    std::unique_ptr<impl> m_root; // null while empty
};

extern template class kdTree<float>;
extern template class kdTree<double>;

} // namespace NUX::MATH::SPATIAL
