// Occlusion inspection (state 6): the case's two arches as they stand,
// coloured by the distance between them (every model of one arch against the
// other arch, never its own), with the six-band legend of the distance panel
// and the distance under the pointer. The page writes nothing to the case;
// Cancel, always enabled, returns to the work page with the mouth closed.
#pragma once

#include "analysis/occlusionModels.h"
#include "framework_types/pages/pointerReadout.h"

#include "framework_types/gui/gVolumeDistance.h"
#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/pages/gwDisplaySG.h"

#include <array>
#include <deque>
#include <limits>
#include <memory>

namespace NUX::GUI {
class label;
class panel;
}
class gwWizardContainerOI;

class gwOcclusionInspection : public NUX::COMMON::gwDisplaySG {
public:
    gwOcclusionInspection(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, gwWizardContainerOI& container);
    ~gwOcclusionInspection() override;

    // Loads occlusionLegend.nui (no prefix: gOIwidgetgroup0,
    // gOIsupportPanel5..0, gOIlabel5..0) and the distance panel.
    bool widgetsInit() override;
    void setGuiLanguage() override;
    void draw() override {}
    // Both arches from the program, measured against each other and coloured.
    void show() override;
    void onNew() override;
    bool update() override;
    // The shown scene of an arch changed (0 its models as scanned, k stage
    // k - 1): its colours go, the arch shows that scene and both arches are
    // measured again.
    void onShowIndexChange(unsigned int index, workSheet::CROWN_SET arch) override;

    void buildOcclusionDistanceModels(unsigned int arch);
    // Every vertex colour of the scene's meshes back to none.
    void clearDistanceColours();
    // The smallest distance of the measured model under the pointer and the
    // distance at the pointer into the tool tip; false when nothing measured
    // is there. Every pointer move over the 3D view runs it.
    bool distanceAt(int x, int y);
    // The distance at the pointer of the last read-out (NaN: none).
    float pointerDistance() const { return pointerDistance_; }

    NUX::COMMON::gVolumeDistance& getDistancePanel() { return distance_; }
    NUX::GUI::panel* getBand(int i) const { return bands_[std::size_t(i)]; }
    NUX::GUI::label* getBandLabel(int i) const { return labels_[std::size_t(i)]; }
    std::array<unsigned int, 2> showIndex{};

private:
    void mirrorLegend();
    // The scene's models of one arch from its shown scene.
    void loadArch(unsigned int arch);
    gwWizardContainerOI& container_;
    pointerReadout::pointerMoves pointer_;
    float pointerDistance_ = std::numeric_limits<float>::quiet_NaN();
    NUX::COMMON::gVolumeDistance distance_{2, 1.0f};
    std::array<occlusion::archModels, 2> arches_{};
    // Copies of the case's meshes, per arch: the distance colours stay off the case.
    std::array<std::deque<NUX::MESH::EDITING::editMeshNode>, 2> copies_;
    NUX::GUI::widget* legend_ = nullptr;
    std::array<NUX::GUI::panel*, 6> bands_{};
    std::array<NUX::GUI::label*, 6> labels_{};
};

class gwWizardContainerOI : public gwWizardContainer {
public:
    static constexpr NUX::ulong32 myStateNumber = 6;

    gwWizardContainerOI(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball);
    ~gwWizardContainerOI() override;

    void setGuiLanguage() override;
    void show() override;
    void onNew() override;
    // Leaves without asking (the page changes nothing): mouth closed, state 0.
    void onCancel(const NUX::SYSTEM::INPUT::inputEvent* event) override;

    gwOcclusionInspection* getPage() const { return page_.get(); }
    // The program's shown scene of an arch changed (a stage chosen in the
    // main window): while the page is shown, each arch whose scene changed
    // goes to the page.
    void onShownScenesChanged();

    // ---- what the program provides
    // Both arches shown.
    virtual void showBothArches() = 0;
    virtual void closeMouth() = 0;
    // The scene the program shows of an arch: 0 its models as scanned, k
    // stage k - 1 of its time line.
    virtual unsigned int shownScene(unsigned int arch) = 0;
    // The models of scene `index` of an arch as the case shows them (base
    // model, or a stage's model and teeth with their matrices).
    virtual void archModels(unsigned int arch, unsigned int index, occlusion::archModels& out) = 0;

protected:
    bool widgetsInit() override;

private:
    void onStateChanged(NUX::SYSTEM::engineBase<bool>* rule);
    std::unique_ptr<gwOcclusionInspection> page_;
    NUX::SYSTEM::engineBase<bool> stateRule_;
    bool loaded_ = false;
};
