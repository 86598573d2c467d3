// The teeth-width page (state 8): the user clicks two points on each tooth
// of one arch (its mesio-distal contact points), assigns each measure to a
// tooth, and Next stores the measures in the arch's record of the case's
// first model set. The page shows each arch's mean and sum and the lower to
// upper width ratios while the user measures, and undoes and redoes every
// edit. gwWizardContainerTMS is the container of the state; the program
// tells it where the case's records, arch meshes and tooth outlines are.
#pragma once

#include "analysis/measurePointDrag.h"
#include "analysis/teethMeasureSlots.h"
#include "analysis/teethWidthResults.h"

#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/pages/gwDisplaySG.h"

#include "engine_types/mesh/polylineNode.h"
#include "engine_types/system/engineBase.h"
#include "engine_types/system/undoRedoStack.h"

#include <array>
#include <memory>

namespace NUX::GUI {
class button;
class canvas;
class sceneView;
class combobox;
class label;
class widgetgroup;
}
class gToolboxTeeth;
class gwWizardContainerTMS;

class gwMeasuresTeeth : public NUX::COMMON::gwDisplaySG {
public:
    static constexpr unsigned int noMeasure = 0xFFFFFFFFu;

    gwMeasuresTeeth(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball, gwWizardContainerTMS& container);
    ~gwMeasuresTeeth() override;

    // Loads teethMeasures.nui under "teethMeasures_" (ids gToolbox,
    // gPanelZoom, gZoomA, gZoomB, gSectionPic, gSectionView, gSectionInfo, gWidgetgroupCmd,
    // gClear, gUndo, gRedo, gSeparator, gItemShowHideLabel, gSumUpper, gSumLower, gRatioOverall,
    // gRatioAnterior, gTeethGroup, gSlot0..gSlot15).
    bool widgetsInit() override;
    void setGuiLanguage() override;
    bool update() override;
    void draw() override {}
    // Loads the shown arch's stored measures into the slots (the unsaved
    // edits of an earlier visit are gone) and starts the undo history.
    void show() override;
    // No measure, nothing current, no history.
    void onNew() override;
    // Stores the measures (see gwWizardContainerTMS::onNext).
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onLastMileRender() override;
    // The state was left: the arch takes no more picks.
    void leave();
    void onUndo(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onRedo(const NUX::SYSTEM::INPUT::inputEvent* event) override;

    // ---- what a user does
    // A click on the arch at `p`: the next point of the armed slot. False
    // when no slot takes points (all sixteen teeth measured) or while BUSY.
    bool addPoint(const NUX::MATH::point3<float>& p, unsigned int face);
    // The slot's combobox chose `tooth` (16: none, which empties the slot).
    void chooseTooth(int slot, int tooth);
    // Point `point` of slot `slot` moved to `p` on the arch (the end of a
    // drag): one undo step; false when there is no such point or while BUSY.
    bool movePoint(int slot, std::size_t point, const NUX::MATH::point3<float>& p, unsigned int face);
    // Every measure removed (the case keeps its record until Next).
    void clearMeasures();
    // The Next of the container: false (nothing stored) when a tooth is
    // chosen twice or the user keeps the outlines that the new measures
    // would clear.
    bool storeMeasures();

    // ---- the page's own steps
    bool validateToothChoice();
    // Arms the slot for the next two clicks; the results again when a slot
    // was newly enabled.
    void activateNextSlot();
    void refreshTooth(int slot, bool makeCurrent);
    void refreshSlot(int slot);
    // Teeth chart colours and tool tips, each arch's mean and sum, and the
    // two ratio labels.
    void updateTeethMeasuresTable();

    const teethSlots::slots& getSlots() const { return slots_; }
    const teethWidths::results& getResults() const { return results_; }
    unsigned int getShownArch() const { return arch_; }
    NUX::GUI::combobox* getSlotCombobox(int slot) const { return combos_[std::size_t(slot)]; }
    NUX::GUI::widgetgroup* getTeethGroup() const { return group_; }
    NUX::GUI::label* getRatioLabel(int i) const { return ratios_[std::size_t(i & 1)]; }
    NUX::GUI::label* getSumLabel(unsigned int arch) const { return sums_[arch & 1u]; }
    // The editor that right drags in the 3D view go to while the page is shown.
    NUX::MESH::EDITING::MANIPULATOR::measurePointDrag& pointDrag() { return drag_; }
    // The cross-section of the current measure: its view, and the cut's
    // segments (two points each) with the measure's two ends.
    NUX::GUI::sceneView* getSectionView() const { return sectionView_.get(); }
    const NUX::MESH::EDITING::polylineNode& getSectionCut() const { return sectionCut_; }

    // The slot shown in the section line and framed by the zoom commands.
    NUX::SYSTEM::fieldBase<unsigned int> currentMeasure{noMeasure};
    // One snapshot of the slots after each edit (the first: as loaded).
    NUX::SYSTEM::undoRedoStack undoStack{0xA00000};

private:
    void onClear(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onUndoItem(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onRedoItem(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onZoom(const NUX::SYSTEM::INPUT::inputEvent* event);
    void toggleLabels(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onToothNumberChanged(const NUX::SYSTEM::INPUT::inputEvent* event);
    void onPicked();
    void restoreSnapshot(teethSlots::slots* snapshot);
    void record();
    void afterEdit();
    void rebuildLines();
    void refreshCommands();
    bool busy() const;
    void setSectionInfo();

    gwWizardContainerTMS& container_;
    NUX::MESH::EDITING::editMeshNode* archMesh_ = nullptr;
    unsigned int arch_ = 0;
    teethSlots::slots slots_{};
    teethWidths::results results_{};
    std::array<NUX::GUI::combobox*, teethSlots::count> combos_{};
    std::array<NUX::GUI::label*, 2> ratios_{};
    std::array<NUX::GUI::label*, 2> sums_{};
    NUX::GUI::widgetgroup* group_ = nullptr;
    NUX::GUI::widget* toolbox_ = nullptr;
    NUX::GUI::label* sectionInfo_ = nullptr;
    NUX::GUI::button* clear_ = nullptr;
    NUX::GUI::button* undo_ = nullptr;
    NUX::GUI::button* redo_ = nullptr;
    NUX::GUI::button* labels_ = nullptr;
    NUX::GUI::button* zoomA_ = nullptr;
    NUX::GUI::button* zoomB_ = nullptr;
    bool refreshing_ = false;

    void attachDrag();
    void updateSection();

    NUX::SG::node linesRoot_;
    std::array<std::unique_ptr<NUX::MESH::EDITING::polylineNode>, teethSlots::count> lines_;
    NUX::MESH::EDITING::MANIPULATOR::measurePointDrag drag_;
    std::unique_ptr<NUX::GUI::sceneView> sectionView_;
    NUX::MESH::EDITING::polylineNode sectionCut_;
    NUX::MESH::EDITING::polylineNode sectionMeasure_;
    // The ends the section was last cut through (none: empty).
    std::vector<NUX::MATH::point3<float>> sectionEnds_;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> pickHook_;
    NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate> restoreHook_;
};

class gwWizardContainerTMS : public gwWizardContainer {
public:
    static constexpr NUX::ulong32 myStateNumber = 8;

    gwWizardContainerTMS(NUX::SYSTEM::winBase* parent, NUX::CAM::trackballNode* trackball);
    ~gwWizardContainerTMS() override;

    void setGuiLanguage() override;
    void show() override;
    void onNew() override;
    // The page's storeMeasures; back to the work page when it stored.
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;

    gwMeasuresTeeth* getPage() const { return page_.get(); }

    // ---- what the program provides
    // The arch shown (0 upper, 1 lower, 2 both) and its change.
    virtual unsigned int shownArch() = 0;
    virtual void setShownArch(unsigned int arch) = 0;
    // The measures stored for an arch in the case's first model set (null without a case).
    virtual measurementTeethData* storedRecord(unsigned int arch) = 0;
    // The arch mesh of the current model set (null when absent).
    virtual NUX::MESH::EDITING::editMeshNode* archMesh(unsigned int arch) = 0;
    // Whether the arch's setup in the first model set holds user-drawn tooth
    // outlines, and clearing them.
    virtual bool hasToothOutlines(unsigned int arch) = 0;
    virtual void clearToothOutlines(unsigned int arch) = 0;
    // The main window's teeth chart (null: none).
    virtual gToolboxTeeth* teethChart() = 0;

protected:
    bool widgetsInit() override;

private:
    void onStateChanged(NUX::SYSTEM::engineBase<bool>* rule);
    std::unique_ptr<gwMeasuresTeeth> page_;
    NUX::SYSTEM::engineBase<bool> stateRule_;
    bool loaded_ = false;
};
