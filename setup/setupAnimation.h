// Playback of the stages of both jaws: per jaw the stages of its time line
// as frames (tooth matrices, the layer the stage leads to and its gingiva),
// the frame shown for a playback parameter t from 0 (first stage) to 1
// (last) and a display mesh holding that frame's gingiva.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/mesh/editMeshNode.h"

#include <array>
#include <cstdint>
#include <vector>

class setupDescriptor;

class setupAnimation {
public:
    struct frame {
        std::array<NUX::MATH::matrix4<float>, 16> toothMatrices;
        std::uint64_t layerTo = 0;
        const NUX::MESH::EDITING::editMeshNode* gingiva = nullptr;
    };

    setupAnimation() = default;
    setupAnimation(const setupAnimation&) = delete;
    setupAnimation& operator=(const setupAnimation&) = delete;
    virtual ~setupAnimation() = default;

    // Takes the frames of the jaw from the setup's time line (none when it
    // has no stage). The setup must outlive the playback or the next reset.
    void loadJaw(const setupDescriptor& setup, std::uint32_t jaw);
    // No frames, empty display meshes, t at 0.
    void reset();
    // Shows the frame of t (clamped to [0, 1]) for both jaws.
    void setT(float t);

    bool hasFrames(std::uint32_t jaw) const { return jaw < 2 && !frames_[jaw].empty(); }
    std::size_t frameCount(std::uint32_t jaw) const { return jaw < 2 ? frames_[jaw].size() : 0; }
    std::size_t currentFrame(std::uint32_t jaw) const { return jaw < 2 ? current_[jaw] : 0; }
    const frame* currentFrameData(std::uint32_t jaw) const
    {
        return hasFrames(jaw) ? &frames_[jaw][current_[jaw]] : nullptr;
    }
    // The current frame's gingiva (empty without frames).
    NUX::MESH::EDITING::editMeshNode& displayMesh(std::uint32_t jaw) { return display_[jaw & 1u]; }

private:
    void show(std::uint32_t jaw, std::size_t index);
    std::array<std::vector<frame>, 2> frames_;
    std::array<std::size_t, 2> current_{};
    std::array<std::size_t, 2> shown_{~std::size_t(0), ~std::size_t(0)};
    std::array<NUX::MESH::EDITING::editMeshNode, 2> display_;
};
