/*
 * Puts an arch's meshes into the scene as copies, enters arches into the two rows of a distance
 * measurement and colours the meshes by the result. The copies live in the caller's deque, while
 * archModels and the scene hold plain pointers into it. After loadArch, a row built from the
 * earlier copies must be rebuilt before measureBoth runs again.
 */
#include "analysis/occlusionModels.h"

#include "framework_types/gui/displaySG.h"

#include "engine_types/scene/renderState.h"

namespace occlusion {

using NUX::MESH::ALGO::MEASUREMENT::volumeDistance;

namespace {

NUX::SYSTEM::flags<int> bothWays()
{
    NUX::SYSTEM::flags<int> f;
    f.setFlag(volumeDistance::MODEL_MEASURED);
    f.setFlag(volumeDistance::MODEL_OBSTACLE);
    return f;
}

// Excludes tests between models of the same row, so distances are taken against the other arch
// only. Both orders of a pair are entered: three models give six skips.
void skipWithin(volumeDistance& d, std::uint64_t a)
{
    const std::uint64_t n = d.getModelCount(a);
    for (std::uint64_t i = 0; i < n; ++i)
        for (std::uint64_t j = 0; j < n; ++j)
            if (i != j)
                d.addSkipTest(a, i, a, j);
}

} // namespace

void buildOcclusionDistanceModels(volumeDistance& d, unsigned int arch, const archModels& m)
{
    const std::uint64_t a = arch & 1u;
    // The map colours distances within the range only: farther vertices are
    // ruled out without being measured.
    d.measureBeyondRange = false;
    d.clear(a);
    // Missing teeth are added as null meshes to keep model index equal to tooth position; the base
    // then follows at 16 and the stage models from 17.
    for (std::uint64_t i = 0; i < 16; ++i) {
        d.addModel(a, m.teeth[i].first, bothWays(), toothKind);
        d.updateTransform(a, i, m.teeth[i].first != nullptr ? m.teeth[i].second : NUX::MATH::matrix4<float>(true));
    }
    d.addModel(a, m.base, bothWays(), baseKind);
    for (const auto& [mesh, matrix] : m.stageModels) {
        d.addModel(a, mesh, bothWays(), toothKind);
        d.updateTransform(a, d.getModelCount(a) - 1, matrix);
    }
    // Clearing a row drops the skip tests that name it: both rows again.
    for (std::uint64_t row = 0; row < 2; ++row)
        skipWithin(d, row);
}

void copyForColouring(archModels& m, std::deque<NUX::MESH::EDITING::editMeshNode>& store)
{
    // A deque's emplace_back leaves existing elements where they are, so pointers returned for
    // earlier copies stay valid while more are added.
    auto copyOf = [&store](NUX::MESH::EDITING::editMeshNode* mesh) -> NUX::MESH::EDITING::editMeshNode* {
        if (mesh == nullptr)
            return nullptr;
        NUX::MESH::EDITING::editMeshNode& c = store.emplace_back();
        *c.getEditMesh() = *mesh->getEditMesh();
        c.getEditMesh()->computeEVEF();
        c.computeVertexFaceNormalizedNormals(true);
        c.getMeshMaterial()->colorMaterial.set(NUX::RENDERING::RENDERSTATE::COLOR_MATERIAL_AMBIENT_AND_DIFFUSE,
                                               NUX::RENDERING::RENDERSTATE::FACE_FRONT_AND_BACK);
        c.invalidateRenderData();
        return &c;
    };
    // From here m points at the copies, so colouring leaves the fetched meshes untouched.
    m.base = copyOf(m.base);
    for (auto& tooth : m.teeth)
        tooth.first = copyOf(tooth.first);
    for (auto& model : m.stageModels)
        model.first = copyOf(model.first);
}

void loadArch(NUX::COMMON::displaySG& scene, unsigned int arch, archModels& m,
              std::deque<NUX::MESH::EDITING::editMeshNode>& copies, const std::function<void(archModels&)>& fetch)
{
    using NUX::COMMON::displaySG;
    const auto set = workSheet::CROWN_SET(arch & 1u);
    // The scene lets go of the old copies before they go.
    scene.clear(set);
    copies.clear();
    // The old pointers led into the store just emptied, so m is reset before fetch fills it.
    m = {};
    fetch(m);
    copyForColouring(m, copies);
    const auto add = [&scene, set](displaySG::meshType type, NUX::MESH::EDITING::editMeshNode* mesh,
                                   const NUX::MATH::matrix4<float>& matrix) {
        // The current size is the next free slot, and the matrix is set only once the scene has
        // accepted the mesh.
        const std::size_t at = scene.getSize(type, set);
        if (scene.addModelFromMesh(type, set, at, mesh, 0, 0))
            scene.getModelData(type, set, at)->transform = matrix;
    };
    if (m.base != nullptr)
        add(displaySG::MESH_MODEL, m.base, NUX::MATH::matrix4<float>(true));
    for (const auto& [mesh, matrix] : m.stageModels)
        add(displaySG::MESH_MODEL, mesh, matrix);
    for (const auto& [mesh, matrix] : m.teeth)
        if (mesh != nullptr)
            add(displaySG::MESH_CROWN, mesh, matrix);
}

void clearColours(NUX::MESH::EDITING::editMeshNode& mesh)
{
    auto& m = *mesh.getEditMesh();
    const NUX::ulong32 layer = m.getVertexColorLayer();
    for (NUX::ulong32 v = 0; v < m.vn(); ++v)
        m.vCol(v, layer) = {};
    m.setVertexColorsAreUpdatedFlag(false);
    mesh.invalidateRenderData();
}

bool measureBoth(volumeDistance& d)
{
    bool any = false;
    // Null placeholders are passed over, and a model is recoloured only if its test succeeded; the
    // result is true once at least one was.
    for (std::uint64_t row = 0; row < 2; ++row)
        for (std::uint64_t i = 0; i < d.getModelCount(row); ++i)
            if (d.getModelData(row, i)->mesh != nullptr && d.updateTest(row, i)) {
                d.updateColor(row, i);
                d.getModelData(row, i)->mesh->invalidateRenderData();
                any = true;
            }
    return any;
}

} // namespace occlusion
