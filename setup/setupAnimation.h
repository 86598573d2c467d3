// Playback of a case's setup as a movie: per jaw one frame per setup position
// (the initial position and every layer), and between two positions the
// teeth moved along the interpolated rotation and translation while the
// gingiva is blended vertex by vertex. The owner drives it with the
// animation panel's time value (0 the initial position, 1 the last one) and
// draws, per jaw, the current frame's tooth matrices and the display mesh.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/mesh/editMeshNode.h"

#include <array>
#include <cstdint>
#include <vector>

class setupDescriptor;
class vsLayerDescriptor;

class setupAnimation {
public:
    struct frame {
        // A clone of the position's model (its gingiva), normals recomputed.
        NUX::MESH::EDITING::editMeshNode mesh;
        // The position (0 the initial one).
        std::uint64_t layerTo = 0;
        // The position's layer; null for the initial position.
        const vsLayerDescriptor* layer = nullptr;
        // The position's stage record in the jaw's time line.
        std::uint64_t stageIndex = 0;
        // Tooth matrices shown for this frame: the interpolated ones while
        // it is the current frame of a blend.
        std::array<NUX::MATH::matrix4<float>, 16> toothMatrices;
    };

    setupAnimation() = default;
    setupAnimation(const setupAnimation&) = delete;
    setupAnimation& operator=(const setupAnimation&) = delete;
    virtual ~setupAnimation() = default;

    // One frame per position of the jaw's setup when its time line is
    // valid, none otherwise. The setup must outlive the playback or the next
    // reset; the first frame is shown.
    void loadJaw(const setupDescriptor& setup, std::uint32_t jaw);
    // No frames, indices 0, empty display meshes.
    virtual void reset();
    // The per-frame step for time value b in [0, 1] (clamped): for each jaw
    // with c > 1 frames, segment e = 1 / (c - 1), f = ceil(b / e), the
    // current frame a = f - 1 blended with f at (b - a e) / e. At b = 0
    // (a = -1) nothing moves.
    void setT(float b);
    // Blends frames a and b of a jaw at t into frame a's tooth matrices and
    // the display mesh. Nothing when a or b is not a frame; the gingiva is
    // blended only when both meshes have the same, non-zero numbers of
    // vertices and faces (otherwise it stays frame a's).
    void interpolateJaw(std::uint32_t jaw, const setupDescriptor& setup, std::int64_t a, std::int64_t b,
                        NUX::MESH::EDITING::editMeshNode& display, float t);

    bool hasFrames(std::uint32_t jaw) const { return jaw < 2 && !frames_[jaw].empty(); }
    std::size_t frameCount(std::uint32_t jaw) const { return jaw < 2 ? frames_[jaw].size() : 0; }
    std::size_t currentFrame(std::uint32_t jaw) const { return jaw < 2 ? current_[jaw] : 0; }
    const frame* currentFrameData(std::uint32_t jaw) const
    {
        return hasFrames(jaw) ? &frames_[jaw][current_[jaw]] : nullptr;
    }
    const frame* frameAt(std::uint32_t jaw, std::size_t index) const
    {
        return jaw < 2 && index < frames_[jaw].size() ? &frames_[jaw][index] : nullptr;
    }
    // The fraction of the last blend of a jaw.
    float currentFraction(std::uint32_t jaw) const { return jaw < 2 ? fraction_[jaw] : 0.0f; }
    // The gingiva shown now (empty without frames).
    NUX::MESH::EDITING::editMeshNode& displayMesh(std::uint32_t jaw) { return display_[jaw & 1u]; }

private:
    std::array<std::vector<frame>, 2> frames_;
    std::array<std::size_t, 2> current_{};
    std::array<float, 2> fraction_{};
    // The frame whose gingiva the display mesh holds unblended (-1: a blend).
    std::array<std::int64_t, 2> still_{-1, -1};
    std::array<const setupDescriptor*, 2> setups_{};
    std::array<std::array<NUX::MATH::point3<float>, 16>, 2> centres_{};
    std::array<NUX::MESH::EDITING::editMeshNode, 2> display_;
};
