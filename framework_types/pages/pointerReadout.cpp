/*
 * Turns a window position into the measured distance on the model beneath it. readOut gathers the
 * visible models with their placements, pick finds the nearest one hit, and distanceAt blends the
 * distances at the hit face's corners for the panel's tool tip. Two special results pass through
 * unchanged: NaN for nothing measured, FLT_MAX for beyond the range.
 */
#include "framework_types/pages/pointerReadout.h"

#include "framework_types/gui/displaySG.h"
#include "framework_types/gui/gVolumeDistance.h"

#include "engine_types/gui/sceneView.h"
#include "engine_types/mesh/algo/volumeDistance.h"
#include "engine_types/rendering/renderGL.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/system/inputEvent.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>

namespace pointerReadout {

using point3f = NUX::MATH::point3<float>;

float distanceAt(const NUX::MESH::ALGO::MEASUREMENT::volumeDistance& distance,
                 const NUX::MESH::EDITING::editMeshNode* mesh, unsigned int face, const point3f& p)
{
    constexpr float none = std::numeric_limits<float>::quiet_NaN();
    if (mesh == nullptr || face >= mesh->fn())
        return none;
    for (std::uint64_t row = 0; row < distance.getRowCount(); ++row)
        for (std::uint64_t col = 0; col < distance.getModelCount(row); ++col) {
            const auto* d = distance.getModelData(row, col);
            // A list shorter than the vertex count would be read past its end below.
            if (d == nullptr || d->mesh != mesh || d->vertexDistance.size() < mesh->vn())
                continue;
            float value[3];
            point3f corner[3];
            for (unsigned int k = 0; k < 3; ++k) {
                const NUX::ulong32 v = mesh->fV(face, k);
                value[k] = d->vertexDistance[v];
                // Blending FLT_MAX with real distances would give a meaningless huge number, so
                // one such corner decides for the whole face.
                if (value[k] == FLT_MAX)
                    return FLT_MAX;
                corner[k] = d->transform.transformPoint(mesh->vPos(v));
            }
            // Barycentric weights of p in the placed face (its nearest
            // point in the face's plane), clamped into the face.
            const point3f e0 = corner[1] - corner[0], e1 = corner[2] - corner[0], q = p - corner[0];
            const float d00 = e0.dot(e0), d01 = e0.dot(e1), d11 = e1.dot(e1), d20 = q.dot(e0), d21 = q.dot(e1);
            const float den = d00 * d11 - d01 * d01;
            // A face without area has den 0; the negated test also catches NaN, and the plain mean
            // avoids the division.
            if (!(std::fabs(den) > 0.0f))
                return (value[0] + value[1] + value[2]) / 3.0f;
            // Example: edges (2,0,0) and (0,2,0) with q (1,0.5,0) give den 16, w1 = 8/16 = 0.5 and
            // w2 = 4/16 = 0.25; corner values 1, 2, 4 then blend to 0.25 + 1 + 1 = 2.25.
            float w1 = std::clamp((d11 * d20 - d01 * d21) / den, 0.0f, 1.0f);
            float w2 = std::clamp((d00 * d21 - d01 * d20) / den, 0.0f, 1.0f);
            // Past the edge opposite corner 0 the clamped weights can exceed 1 together: 0.9 and
            // 0.6 become 0.6 and 0.4, leaving corner 0 nothing.
            if (w1 + w2 > 1.0f) {
                const float s = w1 + w2;
                w1 /= s, w2 /= s;
            }
            return value[0] * (1.0f - w1 - w2) + value[1] * w1 + value[2] * w2;
        }
    return none;
}

bool pick(NUX::GUI::sceneView& view, const std::vector<placedMesh>& meshes, float x, float y, std::size_t& index,
          unsigned int& face, point3f& at)
{
    const NUX::RENDERING::renderGL* gl = view.getRenderer();
    if (gl == nullptr)
        return false;
    point3f eye;
    const bool haveEye = gl->unproject({x, y, 0.0f}, eye);
    float best = std::numeric_limits<float>::max();
    bool found = false;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        if (meshes[i].mesh == nullptr)
            continue;
        std::uint32_t f = 0;
        point3f hit;
        if (!gl->pickFace(*meshes[i].mesh, meshes[i].world, x, y, f, hit))
            continue;
        // Without an eye point all hits count as distance 0, and the first mesh hit wins.
        const float d = haveEye ? (hit - eye).length() : 0.0f;
        if (!found || d < best) {
            best = d;
            index = i;
            face = f;
            at = hit;
            found = true;
        }
    }
    return found;
}

float readOut(NUX::COMMON::gVolumeDistance& panel, NUX::COMMON::displaySG& scene, NUX::GUI::sceneView& view, float x,
              float y, const NUX::wstring& caption)
{
    using NUX::COMMON::displaySG;
    constexpr float none = std::numeric_limits<float>::quiet_NaN();
    // Hidden before the early returns, so an old tip does not linger once the pointer leaves the
    // models.
    panel.showTooltip(false);
    if (!panel.shown.cV() || panel.distance.getIsThreadTestIsRunning() || panel.distance.getIsThreadVolumeIsRunning())
        return none;
    // Only the models the page draws: the view's own pick also meets the
    // case's meshes other pages made pickable, where the colours are not.
    std::vector<displaySG::modelType*> models;
    std::vector<placedMesh> placed;
    for (std::uint32_t kind = 0; kind < displaySG::MESH_TYPE_COUNT; ++kind)
        for (unsigned int arch = 0; arch < 2; ++arch)
            for (std::size_t i = 0; i < scene.getSize(displaySG::meshType(kind), workSheet::CROWN_SET(arch)); ++i) {
                displaySG::modelType* m = scene.getModelData(displaySG::meshType(kind), workSheet::CROWN_SET(arch), i);
                if (m == nullptr || m->mesh == nullptr || !m->visible.cV())
                    continue;
                // Both lists grow together, so the index from pick fits models as well.
                models.push_back(m);
                placed.push_back({m->mesh, m->placement.worldMatrix.cV()});
            }
    std::size_t index = 0;
    unsigned int face = 0;
    point3f p;
    // index is meaningful only after pick succeeds; the short circuit keeps models[index] from
    // being read on an empty list.
    if (!pick(view, placed, x, y, index, face, p) || !panel.updateTooltip(models[index]->mesh))
        return none;
    const float at = distanceAt(panel.distance, models[index]->mesh, face, p);
    // FLT_MAX is not NaN, so a point beyond the range still gets its line.
    if (!std::isnan(at))
        panel.appendToTooltip(caption, at, panel.distance.range.cV());
    return at;
}

pointerMoves::pointerMoves() : manipulator(false, false, false) { active = true; }

void pointerMoves::onMouseMove(const NUX::SYSTEM::INPUT::inputEvent& event)
{
    // Calling an empty std::function throws, so moves without a receiver are dropped.
    if (moved)
        moved(event.x, event.y);
}

} // namespace pointerReadout
