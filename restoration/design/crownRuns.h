// The threaded runs of the adaption and shrinking steps on a job: which
// crowns a run computes, each tooth's computation set up from the job, and
// the results taken into the step's working copy. A run is started and
// collected on the step's worker thread; an empty result or a computation
// that does not end in time is a failure of that tooth, and the tooth keeps
// the crown it had.
#pragma once

#include "framework_types/cad/restorationComputations.h"
#include "restoration/design/toothComputationRun.h"

#include <chrono>
#include <vector>

namespace NUX::PONTICA {

class treatment;

using adaptionRun = toothComputationRun<CADENGINE::adaptionComputation>;
using reductionRun = toothComputationRun<CADENGINE::reductionComputation>;

// How long a worker waits for all computations of one run.
inline constexpr std::chrono::milliseconds crownRunTimeout{std::chrono::minutes(5)};

// The crowns on prepared teeth (work types 0 and 1) that an adaption run
// computes: with `all` (the user's adaption command) every one; otherwise
// only those whose adapted crown in `working` has no face, so crowns adapted
// (and perhaps sculpted) before are kept.
std::vector<toothKey> crownsToAdapt(const treatment& job, const treatment& working, bool all);

// One adaption per tooth, named "CROWN_ADAPTION_WORKER <jaw>_<position>":
// the job's library crown of the tooth at its placement, fitted onto the
// job tooth's minimum-thickness shell along the negated insertion direction,
// with the library crown's feature points.
void prepareAdaptions(const treatment& job, const std::vector<toothKey>& teeth, adaptionRun& run);

// Waits for the run and takes every result into the working copy's adapted
// crown (identity transform, nothing selected).
toothRunReport collectAdaptions(adaptionRun& run, treatment& working,
                                std::chrono::milliseconds timeout = crownRunTimeout);

// The teeth a shrinking run computes: work types 0 and 3.
std::vector<toothKey> crownsToShrink(const treatment& job);

// One reduction per tooth, named "CROWN_SHRINKING_WORKER <jaw>_<position>":
// the working copy's adapted crown shrunk by the tooth's "shrinking" value
// (mode 2, the negated insertion direction), keeping its selected vertices;
// a crown on a prepared tooth (type 0) stays outside the job's
// minimum-thickness shell and is held where it would cross its interface or
// border band.
void prepareReductions(const treatment& job, const treatment& working, const std::vector<toothKey>& teeth,
                       reductionRun& run);

// Waits for the run and takes every result into the working copy's shrunk
// crown.
toothRunReport collectReductions(reductionRun& run, treatment& working,
                                 std::chrono::milliseconds timeout = crownRunTimeout);

} // namespace NUX::PONTICA
