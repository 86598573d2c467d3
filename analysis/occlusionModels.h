// The distance models of one arch for the occlusion pages: places 0 to 15
// the arch's teeth, 16 its base model, 17 onward its stage models, each at
// its display matrix, so that every model is measured against the other
// arch only. An arch with fewer teeth or no base model keeps the places.
#pragma once

#include "framework_types/workSheet.h"

#include "engine_types/math/matrix.h"
#include "engine_types/mesh/algo/volumeDistance.h"

#include <array>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

namespace NUX::COMMON {
class displaySG;
}

namespace occlusion {

constexpr std::uint64_t basePlace = 16;
// Engine kinds of the models: teeth and stage models, base models.
constexpr std::uint64_t toothKind = 128, baseKind = 512;

struct archModels {
    // Tooth i with its display matrix (null: no tooth there).
    std::array<std::pair<NUX::MESH::EDITING::editMeshNode*, NUX::MATH::matrix4<float>>, 16> teeth{};
    NUX::MESH::EDITING::editMeshNode* base = nullptr;
    std::vector<std::pair<NUX::MESH::EDITING::editMeshNode*, NUX::MATH::matrix4<float>>> stageModels;
};

// Replaces the models of `arch` in `distance` by `models`, then skips every
// pair within one arch, for both arches.
void buildOcclusionDistanceModels(NUX::MESH::ALGO::MEASUREMENT::volumeDistance& distance, unsigned int arch,
                                  const archModels& models);

// Points the models at copies kept in `store` (the case's meshes keep their
// colours), each drawn with its vertex colours in place of the surface colour.
void copyForColouring(archModels& models, std::deque<NUX::MESH::EDITING::editMeshNode>& store);

// Loads one arch of a page anew: `models` from `fetch`, pointed at copies
// kept in `copies` (copyForColouring), shown in `scene` each at its own
// matrix: the base and the stage models in the arch's model list, in that
// order, the teeth in its crown list in tooth order.
void loadArch(NUX::COMMON::displaySG& scene, unsigned int arch, archModels& models,
              std::deque<NUX::MESH::EDITING::editMeshNode>& copies, const std::function<void(archModels&)>& fetch);

// Hands `page` (its showIndex and onShowIndexChange) each arch whose scene
// `shownScene(arch)` differs from the one it shows.
template <class Page, class ShownScene>
void followShownScenes(Page& page, const ShownScene& shownScene)
{
    for (unsigned int arch = 0; arch < 2; ++arch)
        if (const unsigned int index = shownScene(arch); index != page.showIndex[arch])
            page.onShowIndexChange(index, workSheet::CROWN_SET(arch));
}

// Takes the distance colours off a model: every vertex colour of the layer
// it is drawn with to none, and the model drawn without vertex colours
// until it is measured again.
void clearColours(NUX::MESH::EDITING::editMeshNode& mesh);

// Measures and colours every model of both arches; false when nothing was measured.
bool measureBoth(NUX::MESH::ALGO::MEASUREMENT::volumeDistance& distance);

} // namespace occlusion
