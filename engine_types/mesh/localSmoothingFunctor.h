// Small mesh algorithms over an editMesh's adjacency: local smoothing around
// seed vertices, the vertex-to-vertex table, and the edge weights and records
// of the shortest-path search. All need the mesh's adjacency built.
#pragma once

#include "engine_types/mesh/editMesh.h"

#include <cstdint>
#include <map>
#include <vector>

namespace NUX::MESH {

// One vertex's slice of the neighbour list and its uniform weight.
struct vvDesc {
    ulong32 offset = 0;
    ulong32 count = 0;
    float weight = 1.0f;
};

struct vfData {
    std::vector<std::uint64_t> records;
    std::vector<ulong32> values;
};

// Fills desc (vn entries) and neighbours: the neighbours of v are
// neighbours[offset .. offset+count-1] in the mesh's edge order around v.
// A deleted vertex gets {0, 0, 1}; a live one without edges weight +inf.
class computeVVFunctor {
public:
    void operator()(const editMesh& mesh, std::vector<vvDesc>& desc, std::vector<ulong32>& neighbours) const;
};

} // namespace NUX::MESH

namespace NUX::MESH::ALGO::SMOOTHING {

// Smooths the vertices within n edge rings of each seed, n passes, moving a
// vertex toward its neighbour average by (1 - d/r), d its distance to the
// seed's original position; vertices farther than r, or masked out (mask 0),
// stay. `moved` flags the vertices that were treated. A radius at or below
// zero (or NaN) changes nothing.
class localSmoothingFunctor {
public:
    explicit localSmoothingFunctor(ulong32 n) : n_(n) {}
    localSmoothingFunctor& operator=(const localSmoothingFunctor&) = default;
    localSmoothingFunctor(const localSmoothingFunctor&) = default;

    void localSmoothing(editMesh& mesh, const std::vector<std::uint8_t>& mask, const std::vector<ulong32>& seeds,
                        float radius, std::vector<std::uint8_t>& moved) const;
    // Seed k uses radii[k]; seeds without a radius are skipped.
    void localSmoothing(editMesh& mesh, const std::vector<std::uint8_t>& mask, const std::vector<ulong32>& seeds,
                        std::vector<float>& radii, std::vector<std::uint8_t>& moved) const;
    void localSmoothing(editMesh& mesh, const std::vector<ulong32>& seeds, float radius) const;

    ulong32 rings() const { return n_; }

protected:
    // Mean of both ends of every live edge around v: the midpoint between v
    // and the average of its neighbours; (0,0,0) without edges.
    static void vertexNeighbourAverage(const editMesh& mesh, ulong32 v, point3f& out);

private:
    void smooth(editMesh& mesh, const std::vector<std::uint8_t>& mask, const std::vector<ulong32>& seeds,
                const float* radii, float radius, std::vector<std::uint8_t>& moved) const;
    ulong32 n_;
};

} // namespace NUX::MESH::ALGO::SMOOTHING

namespace NUX::MESH::ALGO::PATH {

// Euclidean length of edge e.
class edgeLengthWeight {
public:
    float operator()(const editMesh* mesh, ulong32 e) const;
};

// Weight from caller-owned per-vertex values a, b at the edge's ends: 4 when
// both are 0; the fallback weight when either is the largest float;
// otherwise (1 - 0.9 b)(1 - 0.9 a) / 2. The vector must outlive the functor.
class userDefinedEdgeWeight {
public:
    explicit userDefinedEdgeWeight(std::vector<float>& values) : values_(&values) {}
    float operator()(const editMesh* mesh, ulong32 e) const;
    float fallbackWeight = 16.0f;

private:
    std::vector<float>* values_;
};

class shortestPath {
public:
    void init()
    {
        path.clear();
        value = 0;
    }
    std::vector<ulong32> path;
    ulong32 value = 0;
};

} // namespace NUX::MESH::ALGO::PATH

namespace NUX::MESH::ALGO::PARTITIONING {

class dijkstra {
public:
    struct edge {
        edge(int t, float w) : target(t), weight(w) {}
        int target;
        float weight;
    };
    dijkstra() = default;
    dijkstra(const dijkstra&) = default;
    dijkstra& operator=(const dijkstra& o)
    {
        if (this != &o) {
            graph = o.graph;
            distances = o.distances;
            previous = o.previous;
        }
        return *this;
    }
    virtual ~dijkstra() = default;

    std::map<int, std::vector<edge>> graph;
    std::map<int, float> distances;
    std::map<int, float> previous;
};

} // namespace NUX::MESH::ALGO::PARTITIONING
