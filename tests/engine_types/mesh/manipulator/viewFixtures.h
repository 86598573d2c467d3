// Shared set-up of the manipulator and modifier tests: a synthetic arch as an
// edit-mesh node, and a perspective view of it whose window positions tests
// turn into pointer events.
#pragma once

#include "engine_types/system/inputEvent.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/manipulator/manipulator.h"
#include "testing/archGenerator.h"

#include <algorithm>
#include <limits>

namespace viewFixtures {

using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

inline void archNode(editMeshNode& node, int triangles, point3<float>& lo, point3<float>& hi)
{
    NUX::fixtures::archParams params;
    params.targetTriangles = triangles;
    const NUX::fixtures::archFixture arch =
        NUX::fixtures::archGenerator(params).arch(NUX::fixtures::jaw::lower);
    node.clear();
    for (const auto& v : arch.mesh.vertices)
        node.addVertex(float(v.x), float(v.y), float(v.z));
    for (const auto& f : arch.mesh.faces)
        node.addTriFace(f[0], f[1], f[2]);
    node.computeVertexFaceNormalizedNormals(true);
    const float big = std::numeric_limits<float>::max();
    lo = {big, big, big};
    hi = {-big, -big, -big};
    for (NUX::ulong32 v = 0; v < node.vn(); ++v) {
        const auto& p = node.vPos(v);
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
}

// View matrix of a camera at `eye` looking at `target` with `up`.
inline matrix4<float> lookAt(const point3<float>& eye, const point3<float>& target, const point3<float>& up)
{
    return matrix4<float>::getLookAtLH(eye, target, up);
}

// Gives a manipulator a perspective view of `size` x `size` pixels.
inline void setView(NUX::MESH::EDITING::MANIPULATOR::manipulator& m, const point3<float>& eye,
                    const point3<float>& target, const point3<float>& up, int size, float fovDegrees = 40.0f)
{
    m.camera().initProjectionMatrix(true, fovDegrees, 1.0f, 1.0f, 1000.0f);
    m.camera().initViewMatrix(lookAt(eye, target, up));
    m.viewport().x = 0;
    m.viewport().y = 0;
    m.viewport().width = size;
    m.viewport().height = size;
    m.viewTransform().worldMatrix = matrix4<float>(true);
}

inline NUX::SYSTEM::INPUT::inputEvent pointerAt(float x, float y, std::int32_t type)
{
    NUX::SYSTEM::INPUT::inputEvent e;
    e.eventType = type;
    e.x = x;
    e.y = y;
    return e;
}

} // namespace viewFixtures
