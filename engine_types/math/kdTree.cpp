/*
 * Wraps a nanoflann index behind a private impl, so users of the header need not include that
 * library. build copies the coordinates, indexes the copy and only then publishes both through
 * m_root, where null means empty. The queries check m_root first, then search by squared distance
 * and report points by their position in the input.
 */
#include "engine_types/math/kdTree.h"

#include <nanoflann.hpp>

#include <iostream>

namespace NUX::MATH::SPATIAL {

template <typename T>
struct kdTree<T>::impl {
    // Adapter giving nanoflann its view of the flat array: coordinate dim of point i is xyz[3 * i
    // + dim], so the y of point 2 is xyz[7].
    struct cloud {
        std::vector<T> xyz;
        std::size_t kdtree_get_point_count() const { return xyz.size() / 3; }
        T kdtree_get_pt(std::size_t i, std::size_t dim) const { return xyz[3 * i + dim]; }
        // Returning false makes nanoflann compute the bounding box itself.
        template <class B>
        bool kdtree_get_bbox(B&) const { return false; }
    };
    using index_t = nanoflann::KDTreeSingleIndexAdaptor<nanoflann::L2_Simple_Adaptor<T, cloud>, cloud, 3, std::uint32_t>;

    // The index refers to points, so points is declared first and destroyed last.
    cloud points;
    std::unique_ptr<index_t> index;
};

template <typename T>
kdTree<T>::kdTree() = default;

template <typename T>
kdTree<T>::kdTree(const T* coordinates, std::size_t count)
{
    build(coordinates, count);
}

template <typename T>
kdTree<T>::~kdTree() = default;

template <typename T>
void kdTree<T>::clear()
{
    m_root.reset();
}

template <typename T>
std::size_t kdTree<T>::size() const
{
    return m_root ? m_root->points.kdtree_get_point_count() : 0;
}

template <typename T>
void kdTree<T>::build(const T* coordinates, std::size_t count)
{
    m_root.reset();
    if (coordinates == nullptr || count == 0) return;
    try {
        auto r = std::make_unique<impl>();
        r->points.xyz.assign(coordinates, coordinates + 3 * count);
        r->index = std::make_unique<typename impl::index_t>(3, r->points, nanoflann::KDTreeSingleIndexAdaptorParams(10));
        r->index->buildIndex();
        // Assigned last: an exception before this leaves the tree empty, never half built.
        m_root = std::move(r);
    } catch (const std::exception& e) {
        std::cout << "kdTree::build: " << e.what() << std::endl;
    }
}

template <typename T>
bool kdTree<T>::getClosestPoint(const point3<T>& p, std::uint32_t& index, T& distanceSquared) const
{
    if (!m_root) return false;
    const T q[3] = {p.x, p.y, p.z};
    std::uint32_t i = 0;
    T d = 0;
    if (m_root->index->knnSearch(q, 1, &i, &d) == 0) return false;
    index = i;
    distanceSquared = d;
    return true;
}

template <typename T>
void kdTree<T>::getNClosestPoints(const point3<T>& p, std::size_t k, std::vector<std::uint32_t>& indices,
                                  std::vector<T>& distancesSquared) const
{
    indices.clear();
    distancesSquared.clear();
    if (!m_root || k == 0) return;
    const T q[3] = {p.x, p.y, p.z};
    k = std::min(k, size());
    indices.resize(k);
    distancesSquared.resize(k);
    const std::size_t found = m_root->index->knnSearch(q, k, indices.data(), distancesSquared.data());
    indices.resize(found);
    distancesSquared.resize(found);
}

template <typename T>
void kdTree<T>::getPointsInSphere(const point3<T>& p, T radius, std::vector<std::uint32_t>& indices) const
{
    indices.clear();
    // Written as a negation so that a NaN radius is rejected too.
    if (!m_root || !(radius >= 0)) return;
    const T q[3] = {p.x, p.y, p.z};
    std::vector<std::pair<std::uint32_t, T>> found;
    nanoflann::SearchParams params;
    params.sorted = true;
    // The metric is squared distance, so radius 3 is passed as 9.
    m_root->index->radiusSearch(q, radius * radius, found, params);
    indices.reserve(found.size());
    for (const auto& f : found) indices.push_back(f.first);
}

// These match the extern templates in kdTree.h; another T would not link.
template class kdTree<float>;
template class kdTree<double>;

} // namespace NUX::MATH::SPATIAL
