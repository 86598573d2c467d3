// The accept-outlines page (state 104): the drawn outlines of the jaw merged
// into one network on a worker and shown on the arch (Apply merges again);
// Next cuts the arch into teeth, gingiva and plugs on a worker
// (gwCutToothAcceptPolyline) and goes on to 106. An outline that encloses
// nothing is named with its crown number and keeps the page in 104.
//
// The case's teeth, roots, plugs and gingiva stay as they were until the
// cut has succeeded; a failed cut gives the case its previous outlines back
// and leaves the page as it was. The jaw's stages and aligner models go
// only with a successful cut.
#pragma once

#include "framework_types/gui/gSetValue.h"
#include "framework_types/pages/gwDisplaySG.h"
#include "segmentation/gwCutToothAcceptPolyline.h"

#include "engine_types/mesh/polylineNode.h"
#include "engine_types/scene/transformState.h"
#include "engine_types/system/engineBase.h"
#include "engine_types/system/thread.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class gwWizardContainerSeparation;

class gwCutToothAcceptPolylinePage : public NUX::COMMON::gwDisplaySG {
public:
    static constexpr int toolboxText = 421, applyText = 56, enclosingNothingText = 330, toothText = 63,
                         mergeSliderText = 602, startFailedText = 9535;

    gwCutToothAcceptPolylinePage(gwWizardContainerSeparation& owner, NUX::CAM::trackballNode* trackball);
    ~gwCutToothAcceptPolylinePage() override;

    bool widgetsInit() override;
    void setGuiLanguage() override;
    // Shows the jaw's network when it was accepted before, else merges.
    void show() override;
    void onNew() override;
    void onPrev(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    // Starts the cut (refused while an outline encloses nothing).
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    // Starts a merge; nothing while busy.
    void onApply(const NUX::SYSTEM::INPUT::inputEvent* event);

    // A click on the arch: the view turns about the point clicked (nothing
    // while busy or when the click missed the arch).
    void onScenePickCenter();
    // Clicks that re-centred the view so far.
    std::size_t recentredCount() const { return recentred_; }
    // The merge's gum band between touching teeth, read by Apply.
    gSetValue& mergeSlider() { return mergeSlider_; }
    // The band the last merge used.
    std::uint32_t lastBandRings() const { return bandRings_; }
    // Merges run so far (first entry and Apply).
    std::size_t mergeCount() const { return merges_; }
    const std::vector<unsigned int>& enclosingNothing() const { return enclosingNothing_; }
    gwCutToothAcceptPolyline& cutter() { return cut_; }
    gwCutToothAcceptPolyline::cutResult lastCutResult() const { return lastResult_; }
    bool isWorking() const { return running_.load(); }
    // The network's nodes drawn on the arch.
    std::size_t drawnNetworkLines() const { return networkNodes_.size(); }
    // The message of an outline that encloses nothing, with crown numbers.
    NUX::wstring enclosingNothingMessage() const;

private:
    void merge();
    void onMergeDone();
    void onCutDone(gwCutToothAcceptPolyline::cutResult result);
    void drawNetwork();
    void evaluateApply(NUX::SYSTEM::engineBase<bool>* rule);
    bool startWorker();
    void releasePicking();
    // Where the line from `from` along `sight` first meets the arch shown.
    bool firstHitOnArch(const NUX::MATH::point3<float>& from, const NUX::MATH::point3<float>& sight,
                        NUX::MATH::point3<float>& hit) const;

    gwWizardContainerSeparation& owner_;
    gwCutToothAcceptPolyline cut_;
    std::unique_ptr<NUX::SYSTEM::thread> worker_;
    std::atomic<bool> running_{false};
    toothSegmentationDescriptor mergeRecord_;
    NUX::MESH::EDITING::editMeshNode mergeMesh_, arch_;
    std::vector<unsigned int> mergeEnclosing_, enclosingNothing_;
    std::size_t merges_ = 0;
    gwCutToothAcceptPolyline::cutResult lastResult_ = gwCutToothAcceptPolyline::CUT_OK;
    std::mutex messagesLock_;
    std::vector<std::pair<gwCutToothAcceptPolyline::messageKind, NUX::wstring>> messages_;
    // The lines hang under a placement of their own, as the models do.
    NUX::RENDERING::transformState linesPlacement_;
    std::vector<std::unique_ptr<NUX::MESH::EDITING::polylineNode>> networkNodes_;
    NUX::GUI::widget* toolbox_ = nullptr;
    NUX::GUI::widget* panelApply_ = nullptr;
    NUX::GUI::widget* apply_ = nullptr;
    NUX::SYSTEM::engineBase<bool> applyRule_;
    gSetValue mergeSlider_;
    std::uint32_t bandRings_ = 1;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> pickHook_;
    bool picking_ = false;
    std::size_t recentred_ = 0;
};
