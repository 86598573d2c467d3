#include "setup/gLumo.h"

#include "engine_types/math/boundingVolume.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/system/timer.h"
#include "setup/myLaplacianSurface.h"
#include "setup/setupDescriptor.h"

#include <iostream>
#include <limits>
#include <thread>

using NUX::ulong32;
using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;
using NUX::THIRD_PARTY::LUMO::myLaplacianSurface;

gLumo::gLumo()
{
    toothMatrices.fill(matrix4<float>::identity());
    solvedMatrices = toothMatrices;
}

gLumo::~gLumo() = default;

bool gLumo::isPrecomputed() const { return precomputed && loader != nullptr && loader->isLoaded(); }

bool gLumo::init(setupDescriptor* s)
{
    setup = s;
    toothMatrices.fill(matrix4<float>::identity());
    solvedMatrices = toothMatrices;
    changed = false;
    // The precomputation runs on its own thread; the caller waits for it.
    bool result = false;
    std::thread worker([this, &result] { precomputeThread(result); });
    worker.join();
    return result;
}

void gLumo::precomputeThread(bool& result)
{
    loader.reset();
    precomputed = false;
    if (setup == nullptr || !setup->segmentation.isValid()) {
        result = true; // no gingiva to deform
        return;
    }
    loader = std::make_unique<myLaplacianSurface>();
    precomputed = precompute(*loader);
    result = precomputed;
}

bool gLumo::precompute(myLaplacianSurface& lap)
{
    if (setup == nullptr || deformed == nullptr) {
        std::cout << "gLumo::precompute, no setup or no mesh to deform" << std::endl;
        return false;
    }
    toothSegmentationDescriptor& seg = setup->segmentation;
    editMeshNode& gum = seg.gingiva[0];
    gum.getEditMesh()->computeEdges(false);
    gum.getEditMesh()->computeVE(true);
    lap.handles.reserve(gum.vn());
    lap.anchors.reserve(gum.vn());
    if (!lap.load(pluginFolder)) {
        return false;
    }
    deformed->clear();
    // The deformed mesh becomes a copy of the gingiva but keeps its render
    // mode and flags, which its owner links to the settings.
    const auto shading = deformed->renderStates.shading.cV();
    const auto displayFlags = deformed->renderStates.displayFlags.cV();
    *deformed = gum;
    deformed->renderStates.shading = shading;
    deformed->renderStates.displayFlags = displayFlags;
    deformed->getEditMesh()->computeEdges(false);
    deformed->getEditMesh()->computeVE(true);
    lap.setMesh(deformed);

    NUX::SYSTEM::timer clock;
    clock.start();
    std::wcout << L"mark vertex" << std::endl;
    std::vector<point3<float>> centres;
    for (auto& list : toothHandles) list.clear();
    for (int m = 0; m < toothCount; ++m) {
        const auto& cut = seg.cutOutlines[static_cast<std::size_t>(m)];
        if (cut.controlPoints.empty()) {
            continue;
        }
        const NUX::MESH::meshBox box = seg.teeth[m].computedBoundingBoxRef(false);
        centres.push_back(box.isEmpty() ? point3<float>(0, 0, 0) : (box.min + box.max) * 0.5f);
        auto& list = toothHandles[static_cast<std::size_t>(m)];
        list.reserve(cut.controlPoints.size());

        const auto outlineBox = cut.computeAxisAlignedBox3f();
        const NUX::MATH::sphere3<float> sphere(outlineBox.getCenter(), outlineBox.getRadius());
        deformed->deselectAllFaces();
        deformed->deselectAllVertices();
        deformed->getEditMesh()->deselectAllEdges();
        deformed->selectFacesWithSphere(sphere, false);
        // The candidate vertices: those of the faces near the outline.
        std::vector<ulong32> near;
        std::vector<char> seen(deformed->vn(), 0);
        for (ulong32 f = 0; f < deformed->fn(); ++f) {
            if (!deformed->isFaceSelected(f)) continue;
            for (ulong32 c = 0; c < deformed->f2vNum(f); ++c) {
                const ulong32 v = deformed->fV(f, c);
                if (v < seen.size() && seen[v] == 0) {
                    seen[v] = 1;
                    near.push_back(v);
                }
            }
        }
        for (const auto& point : cut.controlPoints) {
            float best = std::numeric_limits<float>::max();
            ulong32 found = std::numeric_limits<ulong32>::max();
            for (const ulong32 v : near) {
                const float d = deformed->vPos(v).distanceSquared(point.position);
                if (d < best) {
                    best = d;
                    found = v;
                }
            }
            if (found == std::numeric_limits<ulong32>::max()) continue;
            list.push_back({found, deformed->vPos(found)});
            lap.handles.push_back(found);
        }
        deformed->deselectAllFaces();
        deformed->deselectAllVertices();
        deformed->getEditMesh()->deselectAllEdges();
    }

    // Anchors: every vertex at least anchorRadius from every tooth centre.
    const float radius = anchorRadius.cV();
    for (ulong32 j = 0; j < deformed->vn(); ++j) {
        const point3<float>& p = deformed->vPos(j);
        bool nearTooth = false;
        for (const auto& c : centres) {
            if (p.distance(c) < radius) {
                nearTooth = true;
                break;
            }
        }
        if (!nearTooth) lap.anchors.push_back(j);
    }
    anchorList = lap.anchors;
    solvedHandles.clear();
    for (const auto& list : toothHandles)
        for (const auto& h : list) solvedHandles.emplace_back(h.vertex, h.rest);

    clock.start();
    std::wcout << L"precompute ... ";
    const bool ok = lap.precompute();
    std::wcout << L"done in " << clock.elapsed() << L"   " << std::boolalpha << ok << std::endl;
    return ok;
}

void gLumo::moveHandles(int tooth)
{
    const auto& m = toothMatrices[static_cast<std::size_t>(tooth)];
    for (const auto& h : toothHandles[static_cast<std::size_t>(tooth)]) {
        if (h.vertex < deformed->vn()) deformed->vPos(h.vertex) = m.transformPoint(h.rest);
    }
}

void gLumo::setToothMatrix(int tooth, const matrix4<float>& matrix, bool force)
{
    if (tooth < 0 || tooth >= toothCount) return;
    if (force) changed = true;
    auto& stored = toothMatrices[static_cast<std::size_t>(tooth)];
    if (matrix == stored) return;
    stored = matrix;
    changed = true;
    // Without a precomputed solver the handles stay: moving them alone would
    // tear the gingiva.
    if (deformed != nullptr && isPrecomputed()) moveHandles(tooth);
}

bool gLumo::apply(bool rebuildFaceTree)
{
    bool ok = true;
    if (changed && deformed != nullptr && isPrecomputed()) {
        if (loader->solve()) {
            for (auto& [v, p] : solvedHandles)
                if (v < deformed->vn()) p = deformed->vPos(v);
            solvedMatrices = toothMatrices;
            deformed->computeVertexFaceNormalizedNormals(true);
            if (rebuildFaceTree) deformed->computeFABBTree(40);
            deformed->getEditMesh()->invalidateAllRenderFlags();
        } else {
            // Put the handles back where the last good solve had them.
            for (const auto& [v, p] : solvedHandles)
                if (v < deformed->vn()) deformed->vPos(v) = p;
            toothMatrices = solvedMatrices;
            std::cout << "gLumo::apply, the gingiva could not be deformed; it is left as it was" << std::endl;
            ok = false;
        }
    }
    changed = false;
    return ok;
}

void gLumo::release()
{
    loader.reset();
    precomputed = false;
    deformed = nullptr;
    changed = false;
    for (auto& list : toothHandles) std::vector<handle>().swap(list);
    std::vector<NUX::ulong32>().swap(anchorList);
    solvedHandles.clear();
    toothMatrices.fill(matrix4<float>::identity());
    solvedMatrices = toothMatrices;
}
