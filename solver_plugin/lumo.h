// The plug-in's solver object: Laplacian surface deformation of a triangle
// mesh with cotangent edge weights. Constrained vertices (handles and
// anchors) go wherever the caller puts them; every other vertex keeps its
// Laplacian coordinate of the rest shape, optionally rotated by per-vertex
// best-fit rotations (as-rigid-as-possible refinement) in extra iterations.
// The system depends only on the rest shape and the constrained set, so
// precompute assembles and factorises it once and solve only back-substitutes.
#pragma once

#include "solver_plugin/lumoInterface.h"
#include "solver_plugin/sparseSystem.h"

#include <Eigen/Core>

#include <memory>
#include <vector>

namespace NUX::THIRD_PARTY::LUMO {

// Everything one solver object holds between its calls. Coordinates are kept
// in three blocks of n doubles: all x, then all y, then all z.
struct lumoState {
    MESH::meshInterfaceDLL* mesh = nullptr; // not owned
    int currentSystem = 0;                  // index into systems
    std::vector<Eigen::Matrix3d> rotations; // one per vertex
    std::vector<int> constrained;           // 1 for a handle or anchor
    Eigen::Matrix3d rotationTemplate = Eigen::Matrix3d::Identity();
    std::vector<std::unique_ptr<sparseSystem>> systems; // null = free place
    std::vector<double> rhs;
    std::vector<double> solution;
    std::vector<double> rest;
    // One per (vertex, incident edge) pair, vertex by vertex, in the mesh's
    // edge order around each vertex.
    std::vector<float> weights;

    ~lumoState();
    // Stores a new rows x columns system in the first free place (or at the
    // end) and returns its index.
    int createSystem(int rows, int columns);
};

class lumo : public lumoInterface {
public:
    lumo() = default;
    ~lumo() override;
    lumo(const lumo&) = delete;
    lumo& operator=(const lumo&) = delete;

    void init() override;
    void setMesh(MESH::meshInterfaceDLL* mesh) override;
    // False, mesh untouched, when the factorisation fails, the mesh is
    // missing or empty, or a listed index is not a vertex of the mesh.
    bool precompute(const std::vector<ulong32>& handles, const std::vector<ulong32>& anchors) override;
    // False, mesh untouched, without a successful precompute on a mesh of the
    // same vertex count, when a solve fails or when extraIterations < 0.
    bool solve(int extraIterations) override;

    // Read-only view for diagnostics and tests; null before init.
    const lumoState* state() const { return state_.get(); }

private:
    void computeEdgeWeights(const std::vector<float>& positions);
    void fitRotations();
    // The corner of face k of edge e that is not on e; 0xFFFFFFFF when none.
    ulong32 oppositeVertexInFace(ulong32 e, ulong32 k) const;
    ulong32 otherEnd(ulong32 e, ulong32 v) const;
    bool precomputeBody(const std::vector<ulong32>& handles, const std::vector<ulong32>& anchors);
    bool solveBody(int extraIterations);

    std::unique_ptr<lumoState> state_;
};

} // namespace NUX::THIRD_PARTY::LUMO
