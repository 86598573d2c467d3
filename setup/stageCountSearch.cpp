/*
 * Measures how much the teeth turn and shift per stage for a given stage count, and searches for
 * the smallest count within the limits. The search thread hands rising candidates to worker slots;
 * each worker calls run, which lets measureStages step every modelled tooth through its stages and
 * compares the rounded maxima with the limits. A slot's job belongs to its worker while busy is
 * set, and clearing the flag under the mutex hands it back. Positions and segmentation are shared
 * by all workers and must not change during a search.
 */
#include "setup/stageCountSearch.h"

#include "engine_types/mesh/editMeshNode.h"
#include "segmentation/toothSegmentationDescriptor.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

using NUX::MATH::matrix4;
using NUX::MATH::point3;
using NUX::MESH::EDITING::MANIPULATOR::globalManipulatorState;

namespace {

// Centre of a tooth model's box, computed from the mesh without touching the
// node's cached box (several workers read the same node).
point3<float> modelCentre(const toothSegmentationDescriptor& seg, int tooth)
{
    const NUX::MESH::meshBox box = seg.teeth[tooth].getEditMesh()->computeBoundingBox();
    // An empty box has no usable corners, so the origin stands in as the centre.
    return box.isEmpty() ? point3<float>(0, 0, 0) : (box.min + box.max) * 0.5f;
}

bool hasModel(const toothSegmentationDescriptor& seg, int tooth)
{
    // The cast turns a negative tooth number into a huge one, so the size test rejects it before
    // teeth is indexed.
    return static_cast<std::size_t>(tooth) < seg.teeth.size() && seg.teeth[tooth].fn() > 0;
}

// The factors apply from left to right: the centre goes to the origin, the rotation turns about
// it, and the last translation puts it on the line between its two places. A centre going from x =
// 0 to x = 4 is at x = 1 for u = 0.25.
matrix4<float> stageMatrixAbout(const point3<float>& c0, const matrix4<float>& ma, const matrix4<float>& mb, float u)
{
    const matrix4<float> r = matrix4<float>::interpolateRotationMatricex(ma, mb, u).toMatrix4();
    const point3<float> pa = ma.transformPoint(c0), pb = mb.transformPoint(c0);
    return matrix4<float>::translation(-c0) * r * matrix4<float>::translation(point3<float>::interpolate(pa, pb, u));
}

// Next multiple of 0.001 at or above x. Rounding noise just above a multiple
// (a part in 10^4 of x, at least 10^-6) is absorbed, so that a step of
// exactly the limit per stage still meets it after the angles went through
// the Euler decomposition; any real movement, however small, stays above a
// limit of 0.
float raise(float x)
{
    // For x = 0.2500001, units is 250.0001 and noise 0.025, so the ceiling of 249.975 gives 0.25.
    // For x = 0.2503 the ceiling of 250.275 gives 0.251.
    const double units = double(x) * 1000.0;
    const double noise = std::max(1e-3, units * 1e-4);
    // For x = 0 the ceiling yields negative zero; taking the maximum with 0.0f returns plain zero.
    return std::max(0.0f, float(std::ceil(units - noise) / 1000.0));
}

} // namespace

namespace stageCount {

matrix4<float> stageMatrix(const toothStateSource& positions, const toothSegmentationDescriptor& segmentation,
                           std::uint64_t from, std::uint64_t to, int tooth, float u)
{
    return stageMatrixAbout(modelCentre(segmentation, tooth), positions.toothMatrix(from, tooth),
                            positions.toothMatrix(to, tooth), u);
}

void measureToothMovement(const toothStateSource& positions, std::uint64_t from, std::uint64_t to,
                          const toothSegmentationDescriptor& segmentation, std::array<float, 16>& perTooth,
                          float& average, float& maximum)
{
    average = maximum = 0;
    float sum = 0;
    int counted = 0;
    for (int t = 0; t < 16; ++t) {
        perTooth[static_cast<std::size_t>(t)] = 0;
        // A tooth without a model keeps 0 in perTooth but does not pull the average down. Two
        // modelled teeth moving 1 and 3 give an average of 2 and a maximum of 3.
        if (!hasModel(segmentation, t)) continue;
        const point3<float> c0 = modelCentre(segmentation, t);
        const float d = positions.toothMatrix(to, t).transformPoint(c0).distance(
            positions.toothMatrix(from, t).transformPoint(c0));
        perTooth[static_cast<std::size_t>(t)] = d;
        sum += d;
        ++counted;
        maximum = std::max(maximum, d);
    }
    if (counted != 0) average = sum / float(counted);
}

// Both maxima are read as well as written and can only grow, so the caller zeroes them before the
// first pair of states. A change from 10 to 12.5 degrees on an axis counts as 2.5 and leaves an
// earlier maximum of 3 in place.
void accumulateStageDelta(const globalManipulatorState& a, const globalManipulatorState& b, point3<float>& maxRotation,
                          point3<float>& maxTranslation)
{
    using NUX::MESH::EDITING::MANIPULATOR::EULER_XYZ;
    point3<float> ra{0, 0, 0}, ta{0, 0, 0}, rb{0, 0, 0}, tb{0, 0, 0};
    a.getCurrentEulerTransform(EULER_XYZ, ra.x, ra.y, ra.z, ta.x, ta.y, ta.z, true, true);
    b.getCurrentEulerTransform(EULER_XYZ, rb.x, rb.y, rb.z, tb.x, tb.y, tb.z, true, true);
    const float eps = std::numeric_limits<float>::epsilon();
    for (auto* p : {&ra, &ta, &rb, &tb}) p->setComponentsToZeroIfLessThanEpsilon(eps);
    for (int k = 0; k < 3; ++k) {
        maxRotation[k] = std::max(maxRotation[k], std::fabs(ra[k] - rb[k]));
        maxTranslation[k] = std::max(maxTranslation[k], std::fabs(ta[k] - tb[k]));
    }
}

void measureStages(const toothStateSource& positions, std::uint64_t from, std::uint64_t to, std::uint64_t candidate,
                   const toothSegmentationDescriptor& segmentation, point3<float>& maxRotation,
                   point3<float>& maxTranslation, float& maxMovement)
{
    maxRotation = maxTranslation = point3<float>(0, 0, 0);
    maxMovement = 0;
    // Leaves all results at zero and keeps the division by c below from dividing by zero.
    if (candidate == 0) return;
    const float c = float(candidate);
    std::array<float, 16> perTooth{};
    float average = 0, largest = 0;
    measureToothMovement(positions, from, to, segmentation, perTooth, average, largest);
    // The centre moves in a straight line by equal steps, so the whole distance divided by the
    // count is the step: 3 over 4 stages is 0.75.
    maxMovement = largest / c;

    for (int t = 0; t < 16; ++t) {
        if (!hasModel(segmentation, t)) continue;
        globalManipulatorState origo;
        segmentation.getToothManipulatorState(origo, static_cast<unsigned int>(t));
        // The tooth's local frame becomes its own reference, and a and b are both set against it.
        // Without a common frame their Euler values could not be subtracted.
        origo.reference = origo.current;
        globalManipulatorState a = positions.toothState(from, t);
        a.setNewLocalOrigoState(origo);
        globalManipulatorState b = positions.toothState(to, t);
        b.setNewLocalOrigoState(origo);

        const point3<float> c0 = modelCentre(segmentation, t);
        const matrix4<float> ma = positions.toothMatrix(from, t), mb = positions.toothMatrix(to, t);
        // Each stage is the tooth's local frame moved by the stage's
        // transform, measured like A and B against that frame.
        globalManipulatorState previous = a;
        for (std::uint64_t k = 1; k <= candidate; ++k) {
            // The last step ends at the real target state b, not at an interpolated one. Candidate
            // 4 therefore builds stages at u = 0.25, 0.5 and 0.75, and candidate 1 compares a with
            // b directly.
            if (k == candidate) {
                accumulateStageDelta(previous, b, maxRotation, maxTranslation);
                break;
            }
            const float u = (1.0f / c) * float(k);
            globalManipulatorState stage;
            stage.reference = a.reference;
            stage.current = a.reference;
            stage.transform(stageMatrixAbout(c0, ma, mb, u));
            accumulateStageDelta(previous, stage, maxRotation, maxTranslation);
            previous = std::move(stage);
        }
    }
    // Rounding waits until the maxima over all teeth and stages are known; run compares these
    // rounded values with the limits.
    for (int k = 0; k < 3; ++k) {
        maxRotation[k] = raise(maxRotation[k]);
        maxTranslation[k] = raise(maxTranslation[k]);
    }
    maxMovement = raise(maxMovement);
}

void run(const toothStateSource& positions, computeParamFromNumberOfTransitionModels_threadData& job)
{
    if (job.segmentation == nullptr) {
        job.fits = false;
        return;
    }
    measureStages(positions, job.from, job.to, job.candidate, *job.segmentation, job.measuredRotation,
                  job.measuredTranslation, job.measuredMovement);
    job.fits = true;
    for (int k = 0; k < 3; ++k) {
        // All six axes must pass, and a value equal to its limit still does.
        job.fits = job.fits && job.rotationLimits[k] >= job.measuredRotation[k] &&
                   job.translationLimits[k] >= job.measuredTranslation[k];
    }
}

} // namespace stageCount

bool computeParamFromNumberOfTransitionModels(const toothStateSource& positions, std::uint64_t from, std::uint64_t to,
                                              std::uint64_t reserved, std::uint64_t& count, float& maxMovement,
                                              const toothSegmentationDescriptor& segmentation,
                                              const point3<float>& rotationLimits,
                                              const point3<float>& translationLimits, unsigned int workers)
{
    (void)reserved;
    unsigned int n = workers != 0 ? workers : std::thread::hardware_concurrency();
    // hardware_concurrency may return 0 when the number is unknown; at least one slot is needed or
    // the wait below would never end.
    n = std::max(1u, n);
    struct slot {
        computeParamFromNumberOfTransitionModels_threadData job;
        std::thread worker;
        bool busy = false;
    };
    // Sized once and never grown, because running workers hold references to their slots.
    std::vector<slot> slots(n);
    std::mutex lock;
    std::condition_variable freed;
    count = stageCount::none;
    maxMovement = 0;

    for (std::uint64_t c = 1; c < stageCount::none; ++c) {
        std::unique_lock<std::mutex> hold(lock);
        freed.wait(hold, [&] { return std::any_of(slots.begin(), slots.end(), [](const slot& s) { return !s.busy; }); });
        slot& s = *std::find_if(slots.begin(), slots.end(), [](const slot& x) { return !x.busy; });
        // Tested before the slot is reused, since resetting the job would lose the fitting result.
        // Smaller candidates have all been started by then, so the final pass can still prefer one
        // of them.
        if (s.job.fits) break; // a finished candidate fits: start no more
        hold.unlock();
        // A worker that has cleared busy still has to be joined: assigning to a joinable
        // std::thread ends the program.
        if (s.worker.joinable()) s.worker.join();
        s.job = {};
        s.job.from = from;
        s.job.to = to;
        s.job.candidate = c;
        s.job.segmentation = &segmentation;
        s.job.rotationLimits = rotationLimits;
        s.job.translationLimits = translationLimits;
        // Set before the thread starts; set later, it could overwrite the worker's own clearing
        // and leave the slot busy for good. No lock is needed, as no worker runs on this slot now.
        s.busy = true;
        s.worker = std::thread([&positions, &s, &lock, &freed] {
            stageCount::run(positions, s.job);
            {
                std::lock_guard<std::mutex> done(lock);
                s.busy = false;
            }
            freed.notify_all();
        });
    }
    // Workers refer to the slots, mutex and condition variable of this call, so all must end
    // before it returns. After the joins the jobs can be read without the lock.
    for (auto& s : slots)
        if (s.worker.joinable()) s.worker.join();

    for (const auto& s : slots) {
        // Slots are not in candidate order. If 6 finishes before 5 and both fit, 5 wins here;
        // count starts at 128, so the first fit found always replaces it.
        if (s.job.fits && s.job.candidate <= count) {
            count = s.job.candidate;
            maxMovement = s.job.measuredMovement;
        }
    }
    return count != stageCount::none;
}
