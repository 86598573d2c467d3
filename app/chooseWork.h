// The work-type choice of a new case (state 1800): the upper and lower
// arches, for each chosen arch the teeth from a volume scan and the bone, and
// the 3D face. Next (to 1098) needs at least one arch; Prev goes to 1097,
// Cancel to the start page.
#pragma once

#include "framework_types/gui/gwWizardContainer.h"

#include <cstdint>

// What the seven check boxes mean once evaluated: a sub-option counts only
// while its arch is chosen, the face only while an arch is.
struct workTypeChoice {
    enum box { UPPER, UPPER_VOLUME_TEETH, UPPER_BONE, LOWER, LOWER_VOLUME_TEETH, LOWER_BONE, FACE, COUNT };
    bool upper = false, upperVolumeTeeth = false, upperBone = false;
    bool lower = false, lowerVolumeTeeth = false, lowerBone = false, face = false;

    // `chosen[i]`: box i is enabled and checked.
    static workTypeChoice evaluate(const bool (&chosen)[COUNT]);
    std::uint32_t jawCount() const { return (upper ? 1u : 0u) + (lower ? 1u : 0u); }
    bool any() const { return upper || lower; }
};

class gwWizardContainerOrthoChooseWork : public gwWizardContainer {
public:
    static constexpr int noArchText = 599;

    explicit gwWizardContainerOrthoChooseWork(NUX::SYSTEM::winBase* parent);
    bool widgetsInit() override;
    void setGuiLanguage() override;
    void show() override;
    // Back to the defaults: both arches, nothing else, jaw count 2.
    void onNew() override;
    void onPrev(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    // Every check box: enabling of the sub-options, then the evaluation.
    void onCheck(const NUX::SYSTEM::INPUT::inputEvent* event);

    workTypeChoice evaluate() const;
    // The choice the last Next went on with (before the defaults came back).
    const workTypeChoice& lastChoice() const { return lastChoice_; }
    NUX::GUI::checkbox* getBox(int i) const { return boxes_[i]; }
    NUX::SYSTEM::fieldBase<std::uint32_t> jawCount{2};

private:
    void updateEnabling();
    NUX::GUI::checkbox* boxes_[workTypeChoice::COUNT] = {};
    workTypeChoice lastChoice_;
};
