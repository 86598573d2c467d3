// The staging of one jaw: the confirmation's stage counts (limits filled into
// the positions that were never staged, the smallest stage count of every
// pair of consecutive positions), the confirmation and refusal texts, and the
// staging run itself, which rebuilds the jaw's whole time line from its
// positions with the parts carried onto every position and writes the
// working virtual setup back into the jaw's setup. The time-line page runs
// the counts on the GUI thread and the run on its staging worker.
#pragma once

#include "engine_types/math/point.h"
#include "platform/os/osTypes.h"

#include <cstdint>
#include <vector>

namespace NUX::SYSTEM {
class callBack;
}
class applicationInterface;
class label3dModifierInterface;
class setupDescriptor;
class virtualSetupDescriptor;
class virtualSetupModifier;

// Per-stage limits: rotation about the tooth's x, y, z axes (degrees) and
// translation along them.
struct stagingLimits {
    NUX::MATH::point3<float> rotation{5.0f, 5.0f, 5.0f};
    NUX::MATH::point3<float> translation{0.3f, 0.3f, 0.3f};
};

// What the count found for the pair of positions (from, from + 1).
struct stagingPairCount {
    std::uint64_t from = 0;
    std::uint64_t count = 0;
    float maxMovement = 0.0f;
    // The step needs a template model.
    bool extra = false;
    // Some count from 1 to 127 meets the limits.
    bool fits = false;
};

// For every pair of consecutive positions of the modifier: a target position
// whose NumberModels is below 1 first takes the preset's limits (the defaults
// 5, 5, 5, 0.3, 0.3, 0.3 without one); then the stage count under the
// target's limits is searched and written into the target (NumberModels,
// MaxMovement, Template = the extra-model test). One entry per pair.
std::vector<stagingPairCount> countStages(virtualSetupModifier& modifier, const stagingLimits* preset,
                                          unsigned int workers = 0);

// Language entries of the texts below.
namespace stagingText {
inline constexpr std::size_t title = 382, upper = 145, lower = 146, stages = 398, templateModel = 478,
                             proceed = 479, alignersDropped = 9601, noCountFits = 9602, limitsOfPair = 9603;
}

// The question before staging: the title, the jaw, one line per pair
// ("<from> - <to> <stages> <count>", " + 1 <template>" when the step needs a
// template model), that the jaw's aligner results are deleted, and whether
// to continue.
NUX::wstring stagingQuestion(const applicationInterface* application, std::uint32_t jaw,
                             const virtualSetupModifier& modifier,
                             const std::vector<stagingPairCount>& counts);
// Empty when every pair fits; otherwise why nothing is staged: each pair for
// which no count up to 127 meets its limits, with those limits.
NUX::wstring unfitPairsText(const applicationInterface* application, const virtualSetupModifier& modifier,
                            const std::vector<stagingPairCount>& counts);

// One staging run over a jaw. The modifier works on `working` (the page's
// copy of the jaw's virtual setup) with `target` as its setup record.
struct stagingRun {
    applicationInterface* application = nullptr;
    setupDescriptor* target = nullptr;
    virtualSetupDescriptor* working = nullptr;
    virtualSetupModifier* modifier = nullptr;
    // Places the stage numbers of the 3D labels (null: labels keep their
    // place).
    label3dModifierInterface* labelModifier = nullptr;
    NUX::SYSTEM::callBack* progress = nullptr;
    unsigned int workers = 0;
};

// Rebuilds the target's time line: cleared, room reserved for every stage,
// template and start model, then the transition models of every pair in
// order with the labels numbered through, the attachments and brackets of
// every position carried; the working copy written into the target's
// virtual setup (its layers rebuilt) and the target's three aligner results
// cleared. Returns the files that the cleared records named, to delete
// after the next save. Progress from 1 to 99.
std::vector<NUX::wstring> stageJaw(const stagingRun& run);
