// Jaw-motion playback (state 10): recorded jaw motions (frames of one
// transform per jaw) opened from a motion file, one chosen in the tree,
// scrubbed frame by frame or played; at every still frame and after Stop
// the distance between the arches is coloured (never while a motion plays).
// Next keeps the loaded motions in the case.
#pragma once

#include "analysis/occlusionModels.h"
#include "framework_types/pages/pointerReadout.h"

#include "framework_types/gui/gSetValue.h"
#include "framework_types/gui/gVolumeDistance.h"
#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/gui/toolboxPanels.h"
#include "framework_types/motionDescriptor.h"
#include "framework_types/pages/gwDisplaySG.h"

#include <array>
#include <limits>
#include <deque>
#include <memory>

namespace NUX::GUI {
class button;
class treeview;
}
class gwWizardContainerMotion;

class gwMotion : public NUX::COMMON::gwDisplaySG {
public:
    gwMotion(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, gwWizardContainerMotion& container);
    ~gwMotion() override;

    // Loads gwMotion.nui under "gwMotion_" (ids gWg, gWgCmd, gItemOpen,
    // gTree, gPanelHost) with the animation, the frame slider and the
    // distance panel.
    bool widgetsInit() override;
    void setGuiLanguage() override;
    void draw() override {}
    // The case's motions and arches; no motion chosen.
    void show() override;
    void onNew() override;
    // A playing motion follows the animation, without colours.
    bool update() override;
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    // The shown scene of an arch changed (0 its models as scanned, k stage
    // k - 1): its colours go, the arch shows that scene at the shown frame
    // and, on a still frame, both arches are measured again.
    void onShowIndexChange(unsigned int index, workSheet::CROWN_SET arch) override;

    // ---- what a user does
    // Reads a motion file; false (no motion, information box) when it cannot.
    bool openMotions(const NUX::wstring& path);
    // Motion `index` of the tree (-1: none): the slider runs over its frames from 0.
    void selectMotion(int index);
    // Shows frame `index` of the chosen motion, held within its frames.
    void showFrame(int index);
    void onPlay();
    void onStop();

    int getSelectedMotion() const { return selected_; }
    int getShownFrame() const { return frame_; }
    // Distance colours drawn now (a still frame).
    bool coloursShown() const { return coloured_; }
    // On a still frame, the smallest distance of the model under the pointer
    // and the distance at the pointer into the tool tip; every pointer move
    // over the 3D view runs it. The distance at the pointer (NaN: none).
    float distanceAt(float x, float y);
    float pointerDistance() const { return pointerDistance_; }
    const NUX::MATH::matrix4<float>& getMotionMatrix(unsigned int arch) const { return motionMatrices_[arch & 1u]; }
    NUX::COMMON::motionDescriptor& getMotions() { return motions_; }
    gAnimation& getAnimation() { return animation_; }
    gSetValue& getFrameSlider() { return frameSlider_; }
    NUX::COMMON::gVolumeDistance& getDistancePanel() { return distance_; }
    NUX::GUI::treeview* getTree() const { return tree_; }
    // The last scene index of each arch (upper, lower) the page was given.
    std::array<unsigned int, 2> showIndex{};

private:
    void onOpen(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onTreeClick(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onSliderChanged();
    void onPlayDelegate() { onPlay(); }
    void onStopDelegate() { onStop(); }
    void refreshMotionTree();
    // The scene's models of one arch from its shown scene.
    void loadArch(unsigned int arch);
    // The scene's models at their own matrices moved by their jaw's motion matrix.
    void placeArches();
    void applyFrame(int frame);
    void rebuildMotionDistanceModels();
    void clearDistanceColours();
    void setPlaying(bool on);

    gwWizardContainerMotion& container_;
    NUX::COMMON::motionDescriptor motions_;
    gAnimation animation_;
    gSetValue frameSlider_;
    NUX::COMMON::gVolumeDistance distance_{2, 1.0f};
    std::array<NUX::MATH::matrix4<float>, 2> motionMatrices_{NUX::MATH::matrix4<float>(true),
                                                             NUX::MATH::matrix4<float>(true)};
    std::array<occlusion::archModels, 2> arches_{};
    // Copies of the case's meshes, per arch: the distance colours stay off the case.
    std::array<std::deque<NUX::MESH::EDITING::editMeshNode>, 2> copies_;
    NUX::GUI::button* open_ = nullptr;
    NUX::GUI::treeview* tree_ = nullptr;
    int selected_ = -1;
    int frame_ = 0;
    bool coloured_ = false;
    bool filling_ = false;
    pointerReadout::pointerMoves pointer_;
    float pointerDistance_ = std::numeric_limits<float>::quiet_NaN();
};

class gwWizardContainerMotion : public gwWizardContainer {
public:
    static constexpr NUX::ulong32 myStateNumber = 10;

    gwWizardContainerMotion(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball);
    ~gwWizardContainerMotion() override;

    void setGuiLanguage() override;
    void show() override;

    gwMotion* getPage() const { return page_.get(); }
    // The program's shown scene of an arch changed (a stage chosen in the
    // main window): while the page is shown, each arch whose scene changed
    // goes to the page.
    void onShownScenesChanged();

    // ---- what the program provides
    // The case's motions (null without a case).
    virtual NUX::COMMON::motionDescriptor* caseMotions() = 0;
    virtual void showBothArches() = 0;
    // The scene the program shows of an arch: 0 its models as scanned, k
    // stage k - 1 of its time line.
    virtual unsigned int shownScene(unsigned int arch) = 0;
    // The models of scene `index` of an arch as the case shows them.
    virtual void archModels(unsigned int arch, unsigned int index, occlusion::archModels& out) = 0;

protected:
    bool widgetsInit() override;

private:
    void onStateChanged(NUX::SYSTEM::engineBase<bool>* rule);
    std::unique_ptr<gwMotion> page_;
    NUX::SYSTEM::engineBase<bool> stateRule_;
    bool loaded_ = false;
};
