/*
 * Stages a jaw in two passes over neighbouring positions. countStages searches a stage count for
 * each pair and stores the figures in the modifier, and the two text functions turn its results
 * into messages. stageJaw then replaces the time line with newly built transition models and drops
 * the aligner and template models of the old one. Figures of a pair are kept at its later
 * position, so the pair l, l + 1 uses the limits stored at l + 1. stageJaw searches again with the
 * limits the modifier then holds.
 */
#include "setup/stagingWorker.h"

#include "attachments/attachmentDescriptor.h"
#include "engine_types/system/callBack.h"
#include "framework_types/applicationInterface.h"
#include "setup/carryParts.h"
#include "setup/setupDescriptor.h"
#include "setup/virtualSetupModifier.h"

#include <cstdio>
#include <list>
#include <string>

using NUX::MATH::point3;

namespace {

// Without an application the text is empty, so the messages can still be put together from
// captions and numbers.
NUX::wstring textOf(const applicationInterface* application, std::size_t number)
{
    return application != nullptr ? application->getText(number) : NUX::wstring();
}

NUX::wstring decimal(std::uint64_t n)
{
    const std::string s = std::to_string(n);
    return NUX::wstring(s.begin(), s.end());
}

// The %g format drops trailing zeros, so 2.0 reads 2 and 0.25 stays 0.25; its six significant
// digits fit the buffer easily.
NUX::wstring shortFloat(float v)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g", double(v));
    const std::string s = buffer;
    return NUX::wstring(s.begin(), s.end());
}

// A position stores six limits in one index range: 0 to 2 for rotation about x, y and z, 3 to 5
// for translation along them.
point3<float> rotationLimits(const virtualSetupModifier& m, std::uint64_t position)
{
    return {m.stageLimit(position, 0), m.stageLimit(position, 1), m.stageLimit(position, 2)};
}

point3<float> translationLimits(const virtualSetupModifier& m, std::uint64_t position)
{
    return {m.stageLimit(position, 3), m.stageLimit(position, 4), m.stageLimit(position, 5)};
}

} // namespace

// Besides returning the counts, this writes limits, counts, movement and template flags into the
// modifier. The result has one entry per pair, in position order, and is empty when the modifier
// has no setup.
std::vector<stagingPairCount> countStages(virtualSetupModifier& modifier, const stagingLimits* preset,
                                          unsigned int workers)
{
    std::vector<stagingPairCount> counts;
    const setupDescriptor* setup = modifier.setupOfJaw();
    if (setup == nullptr)
        return counts;
    const stagingLimits defaults;
    const stagingLimits& fill = preset != nullptr ? *preset : defaults;
    // Adding to l instead of subtracting from the count keeps the unsigned test right for zero
    // positions. Three positions give the pairs 0-1 and 1-2.
    for (std::uint64_t l = 0; l + 1 < modifier.getPositionCount(); ++l) {
        stagingPairCount c;
        c.from = l;
        c.extra = modifier.needsExtraModel(l, l + 1);
        // Limits are filled in only for a position without a stored count. The search stores 1 to
        // 128 below, so a repeated call keeps the limits the modifier holds by then.
        if (modifier.numberModels(l + 1) < 1) {
            for (int k = 0; k < 3; ++k) {
                modifier.setStageLimit(l + 1, k, fill.rotation[k]);
                modifier.setStageLimit(l + 1, 3 + k, fill.translation[k]);
            }
        }
        c.fits = computeParamFromNumberOfTransitionModels(
            modifier, l, l + 1, 0, c.count, c.maxMovement, setup->segmentation,
            rotationLimits(modifier, l + 1), translationLimits(modifier, l + 1), workers);
        // When no count fits, 128 and a movement of 0 are stored; only c.fits tells that the
        // search failed.
        modifier.setNumberModels(l + 1, static_cast<std::int32_t>(c.count));
        modifier.setMaxMovement(l + 1, c.maxMovement);
        modifier.setTemplate(l + 1, c.extra ? 1 : 0);
        counts.push_back(c);
    }
    return counts;
}

NUX::wstring stagingQuestion(const applicationInterface* application, std::uint32_t jaw,
                             const virtualSetupModifier& modifier,
                             const std::vector<stagingPairCount>& counts)
{
    NUX::wstring text = textOf(application, stagingText::title) + u"\n\n" +
                        textOf(application, jaw == 0 ? stagingText::upper : stagingText::lower);
    for (const stagingPairCount& c : counts) {
        text += modifier.caption(c.from) + u" - " + modifier.caption(c.from + 1) + u" " +
                textOf(application, stagingText::stages) + u" " + decimal(c.count);
        // The extra template model is listed beside the stages and is not part of c.count.
        if (c.extra)
            text += u" + 1 " + textOf(application, stagingText::templateModel);
        text += u"\n";
    }
    text += u"\n" + textOf(application, stagingText::alignersDropped);
    text += u"\n" + textOf(application, stagingText::proceed);
    return text;
}

NUX::wstring unfitPairsText(const applicationInterface* application, const virtualSetupModifier& modifier,
                            const std::vector<stagingPairCount>& counts)
{
    NUX::wstring pairs;
    for (const stagingPairCount& c : counts) {
        if (c.fits)
            continue;
        const point3<float> r = rotationLimits(modifier, c.from + 1),
                            t = translationLimits(modifier, c.from + 1);
        pairs += u"\n" + modifier.caption(c.from) + u" - " + modifier.caption(c.from + 1) + u": " +
                 textOf(application, stagingText::limitsOfPair) + u" " + shortFloat(r.x) + u", " +
                 shortFloat(r.y) + u", " + shortFloat(r.z) + u" / " + shortFloat(t.x) + u", " +
                 shortFloat(t.y) + u", " + shortFloat(t.z);
    }
    // The heading is added only if at least one pair failed, so an empty result means that every
    // pair fits.
    return pairs.empty() ? pairs : textOf(application, stagingText::noCountFits) + pairs;
}

// Rebuilds the target's time line from the modifier's positions and the working setup. A null
// target, working setup or modifier returns an empty list before anything is changed; application
// and progress may be null. The one file list is passed through every clear and copy step and goes
// back to the caller.
std::vector<NUX::wstring> stageJaw(const stagingRun& run)
{
    std::vector<NUX::wstring> files;
    if (run.target == nullptr || run.working == nullptr || run.modifier == nullptr)
        return files;
    setupDescriptor& setup = *run.target;
    virtualSetupModifier& modifier = *run.modifier;
    const auto jaw = static_cast<std::uint32_t>(modifier.jaw);
    if (run.progress != nullptr)
        run.progress->setValue(1.0f);
    setup.timeLine.clear(files);

    // Every stage, template and the start model, reserved once.
    const std::uint64_t positions = modifier.getPositionCount();
    std::uint64_t sum = 0;
    for (std::uint64_t i = 0; i + 1 < positions; ++i) {
        const bool extra = modifier.needsExtraModel(i, i + 1);
        std::uint64_t count = 0;
        float maximum = 0.0f;
        computeParamFromNumberOfTransitionModels(modifier, i, i + 1, 0, count, maximum, setup.segmentation,
                                                 rotationLimits(modifier, i + 1),
                                                 translationLimits(modifier, i + 1), run.workers);
        // Counts of 5 and 8, with a template for the second pair, add up to 14; the start model
        // makes the reservation 15.
        sum += count + (extra ? 1 : 0);
    }
    setup.timeLine.transitionModels.reserve(sum + 1);

    int stage = 1;
    for (std::uint64_t j = 0; j + 1 < positions; ++j) {
        // Every pair gets a fresh list with copies of the valid labels, so changes to the list for
        // one pair do not carry over to the next.
        std::list<label3dDescriptor> labels;
        for (const label3dDescriptor& label : run.working->labels)
            if (label.isValid())
                label.copyTo(labels.emplace_back());
        modifier.buildTransitionModels(stage, j, j + 1, rotationLimits(modifier, j + 1),
                                       translationLimits(modifier, j + 1), setup.segmentation, setup.timeLine,
                                       !labels.empty(), run.labelModifier, labels, run.progress, 98.0f,
                                       run.workers);
    }
    // Attachments and brackets go into the time line's models, so they are carried once the loop
    // has handled every pair.
    carryAttachments(run.application, setup, modifier);
    carryBrackets(run.application, setup, modifier);

    // The staging figures written by the confirmation go with the layers.
    run.working->copyTo(setup.virtualSetup, files);
    // Follows the copy so that the layers are rebuilt from the working setup's data and not from
    // what it replaced.
    setup.virtualSetup.rebuildAllLayers(jaw, setup.segmentation);

    // Aligners made for the old time line no longer fit it.
    setup.aligner.models.clear(files);
    setup.bracketTemplate.models.clear(files);
    setup.jigTemplate.models.clear(files);
    if (run.progress != nullptr)
        run.progress->setValue(99.0f);
    return files;
}
