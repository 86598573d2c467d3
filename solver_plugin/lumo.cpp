/*
 * Deforms a triangle mesh so that its free vertices follow the constrained ones, by way of a
 * cotangent-weighted linear system. precompute reads the current shape as the rest shape, derives
 * the edge weights and factorises one matrix; solve reads the constrained positions from the mesh,
 * builds right-hand sides from rest edges and stored rotations, and writes the result back. Both
 * work on the shared lumoState, so init and then setMesh have to come first. The weights lie in
 * one flat array in the mesh's own edge order, so the adjacency must not change between precompute
 * and the solves that follow it.
 */
#include "solver_plugin/lumo.h"

#include <Eigen/Dense>

#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <limits>

namespace NUX::THIRD_PARTY::LUMO {

namespace {

// Lies above every vertex count that precomputeBody accepts, so the range test in
// computeEdgeWeights rejects it without a check of its own.
constexpr ulong32 noVertex = 0xFFFFFFFFu;

// Cotangent of the angle at h in the triangle (v, g, h), single precision.
float cotangentAt(const float* pv, const float* pg, const float* ph)
{
    // Both sides start at h, so dot over cross length is cosine over sine. With h = (0,0,0), v =
    // (1,0,0) and g = (1,1,0) both are 1, giving cotangent 1 for 45 degrees.
    const Eigen::Vector3f a(pv[0] - ph[0], pv[1] - ph[1], pv[2] - ph[2]);
    const Eigen::Vector3f b(pg[0] - ph[0], pg[1] - ph[1], pg[2] - ph[2]);
    float length = a.cross(b).norm();
    // A collapsed triangle has almost no cross product. Dividing by 1 instead returns the plain
    // dot product and avoids a division by zero.
    if (length < 1e-10f) {
        length = 1.0f;
    }
    return a.dot(b) / length;
}

} // namespace

lumoState::~lumoState()
{
    for (auto& system : systems) {
        if (system != nullptr) {
            system->reset();
        }
    }
}

int lumoState::createSystem(int rows, int columns)
{
    // precomputeBody empties its place before calling this, so repeated precomputations reuse that
    // index and the vector does not grow.
    for (std::size_t i = 0; i < systems.size(); ++i) {
        if (systems[i] == nullptr) {
            systems[i] = std::make_unique<sparseSystem>(rows, columns);
            return static_cast<int>(i);
        }
    }
    systems.push_back(std::make_unique<sparseSystem>(rows, columns));
    return static_cast<int>(systems.size() - 1);
}

lumo::~lumo() = default;

void lumo::init()
{
    try {
        // Built in a local and moved into state_ only when complete. After a failure state_ is
        // null, which setMesh, precomputeBody and solveBody all test for.
        auto state = std::make_unique<lumoState>();
        // A 1 x 1 placeholder that makes currentSystem a valid index from the start; the first
        // precomputation replaces it.
        state->currentSystem = state->createSystem(1, 1);
        state->rotationTemplate.setIdentity();
        state_ = std::move(state);
    } catch (const std::exception& e) {
        std::cout << "lumo::init, " << e.what() << std::endl;
        state_.reset();
    } catch (...) {
        std::cout << "lumo::init, unknown error" << std::endl;
        state_.reset();
    }
}

void lumo::setMesh(MESH::meshInterfaceDLL* mesh)
{
    // Before a successful init the pointer is dropped, so setMesh has to be called again
    // afterwards.
    if (state_ != nullptr) {
        state_->mesh = mesh;
    }
}

bool lumo::precompute(const std::vector<ulong32>& handles, const std::vector<ulong32>& anchors)
{
    try {
        return precomputeBody(handles, anchors);
    } catch (const std::exception& e) {
        std::cout << "lumo::precompute, " << e.what() << std::endl;
    } catch (...) {
        std::cout << "lumo::precompute, unknown error" << std::endl;
    }
    return false;
}

bool lumo::solve(int extraIterations)
{
    try {
        return solveBody(extraIterations);
    } catch (const std::exception& e) {
        std::cout << "lumo::solve, " << e.what() << std::endl;
    } catch (...) {
        std::cout << "lumo::solve, unknown error" << std::endl;
    }
    return false;
}

ulong32 lumo::otherEnd(ulong32 e, ulong32 v) const
{
    MESH::meshInterfaceDLL& mesh = *state_->mesh;
    // Expects v to be an end of e; for any other v the result is simply the first end.
    return mesh.eV(e, 0) == v ? mesh.eV(e, 1) : mesh.eV(e, 0);
}

ulong32 lumo::oppositeVertexInFace(ulong32 e, ulong32 k) const
{
    MESH::meshInterfaceDLL& mesh = *state_->mesh;
    const ulong32 f = mesh.eF(e, k);
    const ulong32 a = mesh.eV(e, 0);
    const ulong32 b = mesh.eV(e, 1);
    // Compares each side of the face with the edge in both directions, since neighbouring faces
    // may run along it in opposite ways. For face (5, 7, 9) and edge 9-7, the side at c = 1
    // matches and corner (1 + 2) % 3 = 0 gives 5.
    for (ulong32 c = 0; c < 3; ++c) {
        const ulong32 p = mesh.fV(f, c);
        const ulong32 q = mesh.fV(f, (c + 1) % 3);
        if ((p == a && q == b) || (p == b && q == a)) {
            return mesh.fV(f, (c + 2) % 3);
        }
    }
    return noVertex;
}

void lumo::computeEdgeWeights(const std::vector<float>& positions)
{
    lumoState& s = *state_;
    MESH::meshInterfaceDLL& mesh = *s.mesh;
    const ulong32 n = mesh.vn();
    // An edge is counted once from each of its ends, so it owns two slots in weights.
    std::size_t count = 0;
    for (ulong32 v = 0; v < n; ++v) {
        count += mesh.vENum(v);
    }
    s.weights.assign(count, 0.0f);

    auto cotangent = [&](ulong32 v, ulong32 g, ulong32 h) {
        // A face that does not hold its own edge adds nothing.
        if (h >= n || g >= n) {
            return 0.0f;
        }
        return cotangentAt(&positions[3 * v], &positions[3 * g], &positions[3 * h]);
    };

    // This running index defines the layout of weights. precomputeBody, solveBody and fitRotations
    // walk vertices and edges in the same order and must advance their own slot for each edge,
    // used or not.
    std::size_t slot = 0;
    float previous = 0.0f;
    for (ulong32 v = 0; v < n; ++v) {
        const ulong32 edges = mesh.vENum(v);
        for (ulong32 k = 0; k < edges; ++k) {
            const ulong32 e = mesh.vE(v, k);
            const ulong32 g = otherEnd(e, v);
            const ulong32 faces = mesh.eFNum(e);
            float w = previous; // an edge without a face repeats the slot before
            if (faces > 0) {
                const float cotH = cotangent(v, g, oppositeVertexInFace(e, 0));
                // Two faces with cotangents 1 and 0.5 give (0.5 + 1) * 0.5 = 0.75; a border edge
                // with the single cotangent 1 gives 0.5. Faces beyond the second are not read.
                if (faces > 1) {
                    const float cotJ = cotangent(v, g, oppositeVertexInFace(e, 1));
                    w = (cotJ + cotH) * 0.5f;
                } else {
                    w = cotH * 0.5f;
                }
            }
            s.weights[slot++] = w;
            previous = w;
        }
    }
}

bool lumo::precomputeBody(const std::vector<ulong32>& handles, const std::vector<ulong32>& anchors)
{
    if (state_ == nullptr || state_->mesh == nullptr) {
        std::cout << "lumo::precompute, no mesh" << std::endl;
        return false;
    }
    lumoState& s = *state_;
    MESH::meshInterfaceDLL& mesh = *s.mesh;
    const ulong32 n = mesh.vn();
    // Keeps 3 * n within int: with a 32-bit int the limit is 715827882, and three times that is
    // 2147483646. Vertex numbers can then be cast to int rows, and index products such as 3 * i do
    // not wrap.
    if (n == 0 || n > static_cast<ulong32>(std::numeric_limits<int>::max() / 3)) {
        std::cout << "lumo::precompute, unsupported vertex count " << n << std::endl;
        return false;
    }
    // Runs before any stored state is changed, so a bad index leaves the previous precomputation
    // in place. Duplicates, or a vertex in both lists, do no harm because they only set the same
    // flag again.
    for (const auto* list : {&handles, &anchors}) {
        for (const ulong32 v : *list) {
            if (v >= n) {
                std::cout << "lumo::precompute, vertex index out of range " << v << std::endl;
                return false;
            }
        }
    }

    // Interleaved as x, y, z per vertex, unlike rest, rhs and solution, which hold one block per
    // axis.
    std::vector<float> positions(3 * static_cast<std::size_t>(n));
    for (ulong32 v = 0; v < n; ++v) {
        mesh.getvPos(v, positions[3 * v], positions[3 * v + 1], positions[3 * v + 2]);
    }
    computeEdgeWeights(positions);

    s.rhs.assign(3 * static_cast<std::size_t>(n), 0.0);
    s.solution.assign(3 * static_cast<std::size_t>(n), 0.0);
    s.rest.assign(3 * static_cast<std::size_t>(n), 0.0);
    s.constrained.assign(n, 0);
    for (const auto* list : {&handles, &anchors}) {
        for (const ulong32 v : *list) {
            s.constrained[v] = 1;
        }
    }
    // fitRotations can leave -1 here from the last vertex it fitted; without this line every
    // starting rotation would then be a reflection.
    s.rotationTemplate(2, 2) = 1.0;
    s.rotations.assign(n, s.rotationTemplate);

    // Frees the old factor before the new one is built, and leaves the place null so that
    // createSystem can take it again.
    if (auto& old = s.systems[s.currentSystem]; old != nullptr) {
        old->reset();
        old.reset();
    }
    const int size = static_cast<int>(n);
    s.currentSystem = s.createSystem(size, size);
    sparseSystem& system = *s.systems[s.currentSystem];

    std::size_t slot = 0;
    for (ulong32 i = 0; i < n; ++i) {
        s.rest[i] = positions[3 * i];
        s.rest[n + i] = positions[3 * i + 1];
        s.rest[2 * static_cast<std::size_t>(n) + i] = positions[3 * i + 2];
        const ulong32 edges = mesh.vENum(i);
        const int row = static_cast<int>(i);
        // The row reads x[i] = rhs[i], which pins the vertex to the position solveBody supplies.
        // Its edges need no entries, but their slots still have to be skipped.
        if (s.constrained[i] == 1) {
            system.setEntry(row, row, 1.0);
            slot += edges;
            continue;
        }
        float sum = 0.0f;
        for (ulong32 k = 0; k < edges; ++k) {
            const ulong32 m = otherEnd(mesh.vE(i, k), i);
            const float w = s.weights[slot++];
            if (m >= n) {
                std::cout << "lumo::precompute, edge end out of range " << m << std::endl;
                return false;
            }
            // A free row states that the sum of w * (x[i] - x[m]) equals the right-hand side. Four
            // edges of weight 1 give a diagonal of 4 and four entries of -1.
            system.setEntry(row, static_cast<int>(m), -static_cast<double>(w));
            sum += w;
        }
        system.setEntry(row, row, sum);
    }
    // Comes after the last setEntry, because each setEntry drops the factor.
    return system.factor();
}

bool lumo::solveBody(int extraIterations)
{
    if (state_ == nullptr || state_->mesh == nullptr || extraIterations < 0) {
        return false;
    }
    lumoState& s = *state_;
    MESH::meshInterfaceDLL& mesh = *s.mesh;
    // Taken from the stored rest shape, so it is 0 until a precomputation has filled it.
    const std::size_t n = s.rest.size() / 3;
    sparseSystem* system = s.systems[s.currentSystem].get();
    if (n == 0 || mesh.vn() != n || system == nullptr || system->columns() != static_cast<int>(n)) {
        std::cout << "lumo::solve, no precomputed system for this mesh" << std::endl;
        return false;
    }
    const double* rest = s.rest.data();
    // A failed iteration leaves the rotations as they were.
    std::vector<Eigen::Matrix3d> rotationsBefore;
    // With no extra iterations fitRotations is not called, so the copy can be left out. Rotations
    // otherwise carry over from one solve to the next until precompute resets them.
    if (extraIterations > 0) {
        rotationsBefore = s.rotations;
    }
    auto fail = [&](const char* why) {
        std::cout << "lumo::solve, " << why << "; mesh left unchanged" << std::endl;
        if (!rotationsBefore.empty()) {
            s.rotations = rotationsBefore;
        }
        return false;
    };

    for (int r = 0; r <= extraIterations; ++r) {
        std::size_t slot = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const ulong32 v = static_cast<ulong32>(i);
            const ulong32 edges = mesh.vENum(v);
            // Checked before the slots are read, so a vertex that has gained edges cannot push the
            // index past the end of weights.
            if (slot + edges > s.weights.size()) {
                return fail("mesh adjacency changed since precompute");
            }
            // The caller's moves enter here: the target is read from the mesh, not from the rest
            // shape.
            if (s.constrained[i] == 1) {
                float x = 0.0f;
                float y = 0.0f;
                float z = 0.0f;
                mesh.getvPos(v, x, y, z);
                s.rhs[i] = x;
                s.rhs[n + i] = y;
                s.rhs[2 * n + i] = z;
                slot += edges;
                continue;
            }
            const Eigen::Vector3d pi(rest[i], rest[n + i], rest[2 * n + i]);
            Eigen::Vector3d b = Eigen::Vector3d::Zero();
            for (ulong32 k = 0; k < edges; ++k) {
                const ulong32 m = otherEnd(mesh.vE(v, k), v);
                const double w = s.weights[slot++];
                if (m >= n) {
                    return fail("edge end out of range");
                }
                const Eigen::Vector3d pm(rest[m], rest[n + m], rest[2 * n + m]);
                // Each rest edge is turned by the mean of its two end rotations. With w = 2, both
                // rotations identity and pi - pm = (1, 0, 0), the term is 1 * (2, 0, 0), the same
                // as w * (pi - pm).
                b += (w * 0.5) * ((s.rotations[i] + s.rotations[m]) * (pi - pm));
            }
            s.rhs[i] = b.x();
            s.rhs[n + i] = b.y();
            s.rhs[2 * n + i] = b.z();
        }
        // Solves the x, y and z blocks in one call, which is why rhs and solution are stored by
        // axis.
        if (!system->solve(s.rhs.data(), s.solution.data())) {
            return fail("solve failed");
        }
        if (r > 0) {
            fitRotations();
        }
    }

    // Positions are written only after every pass has succeeded. This keeps the mesh unchanged on
    // failure and lets each pass read the caller's constrained positions again.
    for (std::size_t i = 0; i < n; ++i) {
        // A constrained vertex gets back exactly the position it was given.
        const std::vector<double>& source = s.constrained[i] == 1 ? s.rhs : s.solution;
        mesh.setvPos(static_cast<ulong32>(i), static_cast<float>(source[i]), static_cast<float>(source[n + i]),
                     static_cast<float>(source[2 * n + i]));
    }
    return true;
}

void lumo::fitRotations()
{
    lumoState& s = *state_;
    MESH::meshInterfaceDLL& mesh = *s.mesh;
    const std::size_t n = s.rest.size() / 3;
    const double* rest = s.rest.data();
    const double* sol = s.solution.data();
    std::size_t slot = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const ulong32 v = static_cast<ulong32>(i);
        const ulong32 edges = mesh.vENum(v);
        // Sums the weighted outer products of rest edges and solved edges around the vertex; the
        // rotation that best aligns the first with the second follows from its singular vectors.
        Eigen::Matrix3d S = Eigen::Matrix3d::Zero();
        for (ulong32 k = 0; k < edges; ++k) {
            const ulong32 m = otherEnd(mesh.vE(v, k), v);
            // A negative cotangent weight (an obtuse corner) would make the
            // covariance indefinite and the fitted rotation a flip: the fit
            // uses only the edges with a positive weight.
            const double w = std::max(0.0, double(s.weights[slot++]));
            const Eigen::Vector3d p = w * Eigen::Vector3d(rest[i] - rest[m], rest[n + i] - rest[n + m],
                                                          rest[2 * n + i] - rest[2 * n + m]);
            const Eigen::Vector3d q(sol[i] - sol[m], sol[n + i] - sol[n + m], sol[2 * n + i] - sol[2 * n + m]);
            S += p * q.transpose();
        }
        const Eigen::JacobiSVD<Eigen::Matrix3d> svd(S, Eigen::ComputeFullU | Eigen::ComputeFullV);
        const Eigen::Matrix3d& U = svd.matrixU();
        const Eigen::Matrix3d& V = svd.matrixV();
        // V * U^T may be a reflection with determinant -1. Negating the last axis makes the
        // product a proper rotation, and Eigen sorts singular values in decreasing order, so that
        // axis is the one where the change costs the fit least.
        s.rotationTemplate(2, 2) = (V * U.transpose()).determinant() < 0.0 ? -1.0 : 1.0;
        s.rotations[i] = V * s.rotationTemplate * U.transpose();
    }
}

} // namespace NUX::THIRD_PARTY::LUMO
