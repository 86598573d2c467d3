// Shared helpers for the fixture tests: cached arches and small mesh queries.
#pragma once

#include "testing/archGenerator.h"
#include "testing/meshAudit.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace fixtureTest {

using namespace NUX::fixtures;

// Faces with one label as a mesh of their own.
inline fixtureMesh withLabel(const fixtureMesh& mesh, int label)
{
    fixtureMesh out;
    out.vertices = mesh.vertices;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (mesh.labels[f] == label) {
            out.faces.push_back(mesh.faces[f]);
            out.labels.push_back(label);
        }
    }
    out.removeUnusedVertices();
    return out;
}

// Distance from p to the nearest vertex (optionally only vertices of faces with `label`).
inline double nearestVertex(const fixtureMesh& mesh, const vec3& p, int label = -1)
{
    double best = 1e300;
    for (std::size_t f = 0; f < mesh.faces.size(); ++f) {
        if (label >= 0 && mesh.labels[f] != label) {
            continue;
        }
        for (auto v : mesh.faces[f]) {
            best = std::min(best, distance(mesh.vertex(v), p));
        }
    }
    return best;
}

inline double rotationAngle(const mat3& r)
{
    const double c = std::clamp((r(0, 0) + r(1, 1) + r(2, 2) - 1) / 2, -1.0, 1.0);
    return std::acos(c);
}

inline double determinant(const mat3& r)
{
    return dot(r.column(0), cross(r.column(1), r.column(2)));
}

} // namespace fixtureTest
