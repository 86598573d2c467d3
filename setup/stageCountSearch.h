// How many equal stages the teeth of a jaw need between two setup positions
// so that no tooth turns or moves more per stage than the limits allow:
// three rotation limits (degrees, about the tooth's local x, y, z axes) and
// three translation limits (along them). Candidates 1..127 are measured on
// worker threads, in increasing order, and the search stops starting new
// ones as soon as a finished candidate fits; the answer is the smallest
// fitting count whatever the number of workers.
//
// The positions come from a read-only source of tooth states (the jaw's
// virtual-setup modifier); the tooth models and local frames from the jaw's
// tooth segmentation. Workers only read both.
#pragma once

#include "engine_types/math/matrix.h"
#include "engine_types/math/point.h"
#include "engine_types/mesh/globalManipulatorState.h"

#include <array>
#include <cstdint>

class toothSegmentationDescriptor;

// The tooth states of a jaw's setup positions, read by several threads at
// once.
class toothStateSource {
public:
    virtual ~toothStateSource() = default;
    virtual const NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState& toothState(std::uint64_t position,
                                                                                    int tooth) const = 0;
    NUX::MATH::matrix4<float> toothMatrix(std::uint64_t position, int tooth) const
    {
        return toothState(position, tooth).getCurrentMatrix();
    }
};

// One worker slot's job.
class computeParamFromNumberOfTransitionModels_threadData {
public:
    virtual ~computeParamFromNumberOfTransitionModels_threadData() = default;

    std::uint64_t from = ~std::uint64_t(0);
    std::uint64_t to = ~std::uint64_t(0);
    std::uint64_t candidate = ~std::uint64_t(0);
    const toothSegmentationDescriptor* segmentation = nullptr;
    NUX::MATH::point3<float> measuredRotation{0, 0, 0};
    NUX::MATH::point3<float> measuredTranslation{0, 0, 0};
    float measuredMovement = 0;
    NUX::MATH::point3<float> rotationLimits{0, 0, 0};
    NUX::MATH::point3<float> translationLimits{0, 0, 0};
    bool fits = false;
};

namespace stageCount {

// No count from 1 to 127 fits.
inline constexpr std::uint64_t none = 128;

// The transform of a tooth at u in 0..1 between positions from and to: it
// turns about the centre of its model by the interpolated rotation while the
// centre moves on the straight line between its two places.
NUX::MATH::matrix4<float> stageMatrix(const toothStateSource& positions, const toothSegmentationDescriptor& segmentation,
                                      std::uint64_t from, std::uint64_t to, int tooth, float u);

// Per-tooth displacement of the model centre between the positions, with
// its average and maximum over the teeth that have a model.
void measureToothMovement(const toothStateSource& positions, std::uint64_t from, std::uint64_t to,
                          const toothSegmentationDescriptor& segmentation, std::array<float, 16>& perTooth,
                          float& average, float& maximum);

// Raises maxRotation and maxTranslation to the per-axis change between two
// consecutive stage states.
void accumulateStageDelta(const NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState& a,
                          const NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState& b,
                          NUX::MATH::point3<float>& maxRotation, NUX::MATH::point3<float>& maxTranslation);

// Largest per-stage rotation and translation over all teeth and stages, and
// the largest centre displacement per stage, for `candidate` stages; each
// raised to the next multiple of 0.001.
void measureStages(const toothStateSource& positions, std::uint64_t from, std::uint64_t to, std::uint64_t candidate,
                   const toothSegmentationDescriptor& segmentation, NUX::MATH::point3<float>& maxRotation,
                   NUX::MATH::point3<float>& maxTranslation, float& maxMovement);

// The worker's body: measures the record's candidate and sets fits.
void run(const toothStateSource& positions, computeParamFromNumberOfTransitionModels_threadData& job);

} // namespace stageCount

// The smallest number of stages (1..127) between positions from and to that
// meets all six limits; count receives it, or 128 when none fits, and
// maxMovement the per-stage centre displacement of that count (0 when none
// fits). `reserved` is unused. workers 0: one per hardware thread.
bool computeParamFromNumberOfTransitionModels(const toothStateSource& positions, std::uint64_t from, std::uint64_t to,
                                              std::uint64_t reserved, std::uint64_t& count, float& maxMovement,
                                              const toothSegmentationDescriptor& segmentation,
                                              const NUX::MATH::point3<float>& rotationLimits,
                                              const NUX::MATH::point3<float>& translationLimits,
                                              unsigned int workers = 0);
