// Local mesh optimisations behind one polymorphic interface, with the
// conversions between the editable mesh and the plain triangle mesh `myMesh`;
// `flippingFunctor` is the edge-flip variant.
#pragma once

#include "engine_types/mesh/editMeshNode.h"

#include <array>
#include <vector>

// A plain triangle mesh: positions and corner triples.
struct myMesh {
    std::vector<NUX::MESH::point3f> vertices;
    std::vector<std::array<NUX::ulong32, 3>> triangles;
};

class localOptimizationFunctor {
public:
    localOptimizationFunctor() = default;
    localOptimizationFunctor(const localOptimizationFunctor&) = default;
    localOptimizationFunctor& operator=(const localOptimizationFunctor&) = default;
    virtual ~localOptimizationFunctor() = default;

    // Optimises the node's mesh in place; count = the number of local changes.
    // True when something changed.
    virtual bool exec(NUX::MESH::EDITING::editMeshNode& node, NUX::ulong32& count) = 0;

protected:
    // to = the triangles of `from` (corners out of range are dropped), with
    // current adjacency.
    virtual void cvtMesh(const myMesh& from, NUX::MESH::EDITING::editMeshNode& to);
    // to = the live vertices and live triangles of `from`, renumbered in order.
    virtual void cvtMesh(const NUX::MESH::EDITING::editMeshNode& from, myMesh& to);
};

class flippingFunctor : public localOptimizationFunctor {
public:
    // Flips edges towards valence 6 (limits 5, 5, 7, 7, 13) in passes until a
    // pass flips nothing (at most 10); count = the flips made. The adjacency
    // is current afterwards.
    bool exec(NUX::MESH::EDITING::editMeshNode& node, NUX::ulong32& count) override;
};
