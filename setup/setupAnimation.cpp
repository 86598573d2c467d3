/*
 * Builds one playback frame per setup position of a jaw and blends two neighbouring frames for a
 * time value. loadJaw fills the frames, the tooth centres and the first display mesh; setT then
 * picks the frame pair for each loaded jaw and hands it to interpolateJaw, which writes the tooth
 * matrices into the earlier frame and the gingiva into the display mesh. The setup is kept by
 * pointer, so it has to stay alive until reset or the next load of that jaw.
 */
#include "setup/setupAnimation.h"

#include "setup/setupDescriptor.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::MESH::EDITING::editMeshNode;

namespace {

matrix4<float> layerMatrix(const vsLayerDescriptor* layer, int tooth)
{
    return layer != nullptr ? layer->toothStates[static_cast<std::size_t>(tooth)].getCurrentMatrix()
                            : matrix4<float>::identity();
}

point3<float> modelCentre(const toothSegmentationDescriptor& segmentation, int tooth)
{
    const NUX::MESH::meshBox box = segmentation.teeth[tooth].getEditMesh()->computeBoundingBox();
    return box.isEmpty() ? point3<float>(0, 0, 0) : (box.min + box.max) * 0.5f;
}

} // namespace

void setupAnimation::loadJaw(const setupDescriptor& setup, std::uint32_t jaw)
{
    if (jaw > 1) return;
    frames_[jaw].clear();
    current_[jaw] = 0;
    fraction_[jaw] = 0.0f;
    setups_[jaw] = &setup;
    display_[jaw].clear();
    // The old state is already cleared here, so an invalid time line leaves the jaw with no frames
    // and setT passes over it.
    if (!setup.timeLine.isValid()) return;
    // The tooth centres once per load: a frame does not measure the models.
    for (int t = 0; t < 16; ++t) centres_[jaw][static_cast<std::size_t>(t)] = modelCentre(setup.segmentation, t);
    const std::size_t count = setup.virtualSetup.layers.size() + 1;
    frames_[jaw].resize(count);
    auto layer = setup.virtualSetup.layers.begin();
    for (std::size_t j = 0; j < count; ++j) {
        frame& f = frames_[jaw][j];
        f.layerTo = j;
        // Frame 0 has no layer, so frame j takes element j - 1 of layers: 3 layers give 4 frames,
        // and the iterator first moves at j = 1.
        f.layer = j == 0 ? nullptr : &*layer++;
        for (int t = 0; t < 16; ++t) f.toothMatrices[static_cast<std::size_t>(t)] = layerMatrix(f.layer, t);
        std::uint64_t index = 0;
        // A position without a stage keeps an empty mesh. Its teeth still move, but interpolateJaw
        // cannot blend its gingiva.
        if (!setup.timeLine.findModelOfTypeZero(j, index)) continue;
        f.stageIndex = index;
        const transitionModelDescriptor& stage = setup.timeLine.transitionModels[index];
        if (stage.model.size() > 0) {
            f.mesh = stage.model[0];
            f.mesh.computeVertexFaceNormalizedNormals(false);
        }
    }
    // Shown as the initial position until the first blend.
    display_[jaw] = frames_[jaw][0].mesh;
    still_[jaw] = 0;
}

void setupAnimation::reset()
{
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        frames_[jaw].clear();
        current_[jaw] = 0;
        fraction_[jaw] = 0.0f;
        setups_[jaw] = nullptr;
        still_[jaw] = -1;
        display_[jaw].clear();
    }
}

void setupAnimation::setT(float b)
{
    b = std::clamp(std::isfinite(b) ? b : 0.0f, 0.0f, 1.0f);
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw) {
        const std::size_t c = frames_[jaw].size();
        if (c <= 1 || setups_[jaw] == nullptr) continue;
        const float e = 1.0f / float(c - 1);
        // With 5 frames e is 0.25, and b = 0.6 gives f = ceil(2.4) = 3 and a = 2, blended at (0.6
        // - 0.5) / 0.25 = 0.4.
        const auto f = static_cast<std::int64_t>(std::ceil(b / e));
        const std::int64_t a = f - 1;
        // At b = 0 there is no frame before the first: nothing moves.
        if (a < 0) continue;
        current_[jaw] = static_cast<std::size_t>(a);
        interpolateJaw(jaw, *setups_[jaw], a, f, display_[jaw], (b - float(a) * e) / e);
    }
}

void setupAnimation::interpolateJaw(std::uint32_t jaw, const setupDescriptor& setup, std::int64_t a, std::int64_t b,
                                    editMeshNode& display, float t)
{
    if (jaw > 1) return;
    std::vector<frame>& frames = frames_[jaw];
    if (a < 0 || b < 0 || std::size_t(a) >= frames.size() || std::size_t(b) >= frames.size()) return;
    frame& fa = frames[std::size_t(a)];
    const frame& fb = frames[std::size_t(b)];
    fraction_[jaw] = t;
    const bool blend = fa.mesh.vn() > 0 && fa.mesh.fn() > 0 && fa.mesh.vn() == fb.mesh.vn() &&
                       fa.mesh.fn() == fb.mesh.fn();
    if (display.vn() != fa.mesh.vn() || display.fn() != fa.mesh.fn()) display = fa.mesh;

    for (int i = 0; i < 16; ++i) {
        // Read from the layers and not from toothMatrices, which this loop overwrites, so repeated
        // blends do not build on each other.
        const matrix4<float> ma = layerMatrix(fa.layer, i), mb = layerMatrix(fb.layer, i);
        const matrix4<float> r = matrix4<float>::interpolateRotationMatricex(ma, mb, t).toMatrix4();
        const point3<float> c = &setup == setups_[jaw] ? centres_[jaw][static_cast<std::size_t>(i)]
                                                       : modelCentre(setup.segmentation, i);
        const point3<float> centre = point3<float>::interpolate(ma.transformPoint(c), mb.transformPoint(c), t);
        // Brings the tooth's centre to the origin, rotates there and moves it to the interpolated
        // centre, so the centre runs on a straight line whatever the rotation.
        fa.toothMatrices[static_cast<std::size_t>(i)] =
            matrix4<float>::translation(-c) * r * matrix4<float>::translation(centre);
    }

    if (!blend) {
        // Frame a's gingiva as it stands, even when the display mesh held
        // another frame of the same size.
        if (still_[jaw] != a) display = fa.mesh;
        still_[jaw] = a;
        return;
    }
    // The display mesh is about to hold a mixture, so a later unblended frame has to be copied
    // again.
    still_[jaw] = -1;
    auto& target = *display.getEditMesh();
    const auto& from = *fa.mesh.getEditMesh();
    const auto& to = *fb.mesh.getEditMesh();
    // Only positions are interpolated; the normals and render data derived from them are renewed
    // below.
    for (NUX::ulong32 k = 0; k < target.vn(); ++k)
        target.vPos(k) = point3<float>::interpolate(from.vPos(k), to.vPos(k), t);
    display.computeVertexFaceNormalizedNormals(true);
    target.invalidateAllRenderFlags();
}
