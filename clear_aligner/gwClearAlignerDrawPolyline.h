// The aligner pages. gwClearAlignerDrawPolylineInterface is the trim-line
// page every aligner kind shares: it shows the current model of the current
// jaw in its own display scene, with the undercuts for the insertion
// direction coloured, lets the user draw and edit the trim line on it (a
// click adds a point, a drag moves one; Undo / Redo / Clear), finds the
// seed, and holds the shell parameters. gwClearAlignerDrawPolyline is the
// aligner page (state 1401): Next computes the shell of the shown model or
// of every model of the jaw on workers, lists the failures and stores the
// shells in the setup's aligner descriptor.
//
// Widgets: gwClearAlignerDrawPolyline.nui under "<name>_" in the container's
// command column: gToolbox, the legend gOIwidgetgroup0 (gOIsupportPanel5..0
// with gOIlabel5..0), gWidgetgroupTools (gInsDirSetCurrentDir, gClear,
// gUndo, gRedo), gInsDirX/Y/Z, gCheckboxRemoveUndercuts, gComboboxQuality
// (gItemQualityNormal, gItemQualityGood, gItemQualityBest), gModels
// (gCurrentModel, gAllModels, gFirstModel, gSecondModel) and the value
// inputs gThickness, gOffsetFromModel, gOffsetAuxGeom, gMilling.
//
// The working descriptor (the container's) holds the lines being edited;
// the target descriptor (the setup's) gets the parameters at Next and the
// shells when every job succeeded. The page's model list is given by the
// program's command that opens it (setModels) before the state is asked for.
#pragma once

#include "clear_aligner/alignerDispatch.h"
#include "clear_aligner/clearAlignerDescriptor.h"
#include "clear_aligner/trimLineEditing.h"
#include "framework_types/gui/gSetValue.h"
#include "framework_types/pages/gwDisplaySG.h"

#include "engine_types/math/matrix.h"
#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/modifier/polylineControlPointPositionModifier.h"
#include "engine_types/mesh/polylineNode.h"
#include "engine_types/system/engineBase.h"
#include "engine_types/system/fieldBase.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class gToolboxHelp;

namespace NUX::GUI {
class checkbox;
class combobox;
class item;
class label;
class panel;
class radiobutton;
class widget;
}

namespace NUX::CLEAR_ALIGNER {

class gwWizardContainerClearAligner;

class gwClearAlignerDrawPolylineInterface : public COMMON::gwDisplaySG {
public:
    using polyline = MESH::EDITING::MODIFIER::polylineDescriptor;
    using editMeshNode = MESH::EDITING::editMeshNode;
    using point = MATH::point3<float>;

    // (The thickness caption and the three tool tips have texts of their
    // own: entries 385 and 4 to 6 of the table name other things.)
    static constexpr int titleText = 383, clearTip = 9701, undoTip = 9702, redoTip = 9703, directionTip = 761,
                         removeUndercutsText = 765, qualityTexts[3] = {767, 255, 256}, thicknessText = 9700,
                         offsetFromModelText = 766, offsetAuxGeomText = 830, millingText = 720,
                         helpTitleText = 11602, helpText = 327;
    // The legend's undercut angles run from 0 to 90 degrees in six steps.
    static constexpr float legendMaximum = 90.0f;

    gwClearAlignerDrawPolylineInterface(SYSTEM::winBase* parent, CAM::trackballNode* trackball,
                                        const std::string& name, ulong32 state);
    ~gwClearAlignerDrawPolylineInterface() override;

    bool widgetsInit() override;
    virtual bool widgetsEngineInit();
    void setGuiLanguage() override;
    // Loads the target descriptor into the working one and the widgets,
    // gives the direction a default, proposes a trim line and places the
    // seed when there are none, and fits the view on the model.
    void show() override;
    void onNew() override;
    void draw() override {}
    void onLastMileRender() override;
    void onShowIndexChange(unsigned int index, workSheet::CROWN_SET set) override;
    // Called every pass of the main loop (by the page and its container):
    // collects what finished on the workers.
    virtual void poll() {}

    // The models of a jaw: position 0 the jaw's own model, then one per
    // stage (copies kept by the page), and the one shown. `margins` are the
    // crown margins of the jaw (one point set per tooth), from which a first
    // trim line is proposed when the descriptor has none.
    void setModels(unsigned jaw, std::vector<editMeshNode> models, unsigned shown,
                   std::vector<std::vector<point>> margins = {});
    std::size_t modelCount(unsigned jaw) const { return models_[jaw & 1u].size(); }
    const editMeshNode& model(unsigned jaw, std::size_t i) const { return models_[jaw & 1u][i]; }
    unsigned currentJaw() const { return getCrownSet() == workSheet::LOWER_CROWN ? 1u : 0u; }
    unsigned shownModel() const { return showIndex[currentJaw()].cV(); }

    // Normalises direction in place, shows it in the labels, colours the
    // undercuts of the shown model for it and places the arrows.
    void setDirection(point& direction);
    // The insertion direction from the view: along the camera's line of
    // sight (the 3D view's centre ray), normalised for the display.
    void onSetCurrentDirection(const SYSTEM::INPUT::inputEvent* event);
    // Places the seed on the occlusal top of the model (one point).
    void findSeed();
    // The seed picked by hand: after gPickSeed the next click on the model
    // places the seed there instead of a trim-line point.
    void onPickSeed(const SYSTEM::INPUT::inputEvent* event);
    // Places the seed at `at` on face `face` of the shown model; false for
    // a face it does not have.
    bool placeSeed(unsigned face, const point& at);
    bool seedPicking = false;
    // The main window's help box, shown inside the page's column while the
    // page is (set by the program; null: no help).
    gToolboxHelp* help = nullptr;
    // The scene mesh types the page draws (empty: every type).
    virtual void makeMaskRender(std::vector<std::uint32_t>& types) const { types.clear(); }
    // Shows the scene's models of the types makeMaskRender names (the
    // stored shell always).
    void applyMaskRender();
    // Adds what the page shows beside the model to its scene (for the
    // template pages: the brackets, keys and jigs of the jaw); given by the
    // program's command, run each time the scene is rebuilt.
    std::function<void(COMMON::displaySG& scene, unsigned jaw)> fillScene;

    // The trim line was edited: one undo record unless nothing moved.
    void workDoneDelegate();
    void onPolylineClear(const SYSTEM::INPUT::inputEvent* event);
    void onUndo(const SYSTEM::INPUT::inputEvent* event) override;
    void onRedo(const SYSTEM::INPUT::inputEvent* event) override;

    // The edit a click makes: a trim-line point where the ray meets the
    // model; false when it misses.
    bool addTrimLinePoint(const MESH::EDITING::ray3f& ray);
    // Replaces the edited trim line (an edit: one undo record).
    void setTrimLine(const polyline& line);

    gwWizardContainerClearAligner* owner() const;
    clearAlignerDescriptor* working() const;
    clearAlignerDescriptor* target() const;
    // The copy of the shown model the lines are drawn and picked on, with
    // the undercut colours.
    editMeshNode trimLineMesh;
    // The stored shell of the shown model, drawn over it (empty when none).
    editMeshNode storedShell;
    std::vector<float> legendThresholds;
    std::vector<CORE::color> legendColours;
    // Where the two arrows stand (position, direction, length).
    arrowPlacement directionArrow, seedArrow;
    trimLineHistory history;
    // The history's sizes ("UNDO_SIZE", "REDO_SIZE").
    SYSTEM::fieldBase<unsigned int> undoSize{0u}, redoSize{0u};
    MESH::EDITING::MODIFIER::polylineControlPointPositionModifierManager trimLineModifier;

    GUI::item* pickSeedItem() const { return pickSeed_; }
    gSetValue& thickness() { return values_[0]; }
    gSetValue& offsetFromModel() { return values_[1]; }
    gSetValue& offsetAuxGeom() { return values_[2]; }
    gSetValue& milling() { return values_[3]; }
    GUI::checkbox* removeUndercutsBox() const { return removeUndercuts_; }
    GUI::combobox* qualityBox() const { return quality_; }
    GUI::label* directionLabel(int axis) const { return directionLabels_[axis]; }
    GUI::label* legendLabel(int i) const { return legendLabels_[i]; }
    GUI::panel* legendPanel(int i) const { return legendPanels_[i]; }
    GUI::widget* toolbox() const { return toolbox_; }

protected:
    // The parameters of the widgets into descriptor d (Next).
    void copyPageInto(clearAlignerDescriptorInterface& d) const;
    void rebuildTrimLineMesh();
    void bindView();
    void unbindView();
    void onModifierEdit();
    void onPick(GUI::sceneView* view);
    void refreshLines();
    void showHelp();
    void evaluateRule(SYSTEM::engineBase<bool>* rule);

    std::array<std::vector<editMeshNode>, 2> models_;
    std::array<std::vector<std::vector<point>>, 2> margins_;
    // Whether the shown model came with vertex colours of its own (layer 0).
    bool ownColours_ = false;
    std::array<gSetValue, 4> values_;
    GUI::widget* toolbox_ = nullptr;
    GUI::widget* tools_ = nullptr;
    GUI::item* clear_ = nullptr;
    GUI::item* undo_ = nullptr;
    GUI::item* redo_ = nullptr;
    GUI::item* setCurrentDirection_ = nullptr;
    GUI::item* pickSeed_ = nullptr;
    std::array<GUI::label*, 3> directionLabels_{};
    GUI::checkbox* removeUndercuts_ = nullptr;
    GUI::combobox* quality_ = nullptr;
    std::array<GUI::item*, 3> qualityItems_{};
    GUI::widget* legend_ = nullptr;
    std::array<GUI::panel*, 6> legendPanels_{};
    std::array<GUI::label*, 6> legendLabels_{};
    GUI::sceneView* boundView_ = nullptr;
    SYSTEM::sharedPointer<SYSTEM::delegate> pickHook_, editHook_;
    // The trim line, the seed and the two arrows, drawn over the model.
    MESH::EDITING::polylineNode trimLineNode_, seedNode_, arrowsNode_;
    SYSTEM::engineBase<bool> clearRule_, undoRule_, redoRule_, busyRule_;
};

// The aligner page (state 1401) and its computation.
class gwClearAlignerDrawPolyline : public gwClearAlignerDrawPolylineInterface {
public:
    static constexpr int currentModelText = 849, allModelsText = 857, firstModelText = 850, secondModelText = 808;

    gwClearAlignerDrawPolyline(SYSTEM::winBase* parent, CAM::trackballNode* trackball, const std::string& name,
                               ulong32 state);
    ~gwClearAlignerDrawPolyline() override;

    bool widgetsInit() override;
    bool widgetsEngineInit() override;
    void setGuiLanguage() override;
    void show() override;
    void onNew() override;
    bool update() override;
    // A finished computation is collected here, on the GUI thread.
    void poll() override;
    // Next: refuses a trim line of fewer than 8 points (entry 321); copies
    // the page into the target descriptor and starts the jobs.
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;

    // Builds the jobs for the descriptor and starts them on the workers
    // ("BUSY" set, progress 1); returns at once.
    void computeAligner(const clearAlignerDescriptor* descriptor, bool allModels, bool includeFirst,
                        bool includeSecond);
    // Fills one job's input record for model position `model` of the
    // current jaw (on the job's worker).
    void fillClearAlignerStruct(std::size_t model, const clearAlignerDescriptor& descriptor,
                                alignerConstructionType& job, SYSTEM::callBack* progress);
    bool isComputing() const { return dispatch_ != nullptr && started_; }
    // A scene mesh that goes into the job beside the model, as taken from
    // the page's scene on the GUI thread; the worker copies and places it.
    struct sceneInput {
        editMeshNode mesh;
        MATH::matrix4<float> transform{true};
        point direction{0.0f, 0.0f, 0.0f};
        std::uint64_t typeWord = 0;
        bool faceTree = false;
    };
    // Copies of the scene meshes of the next job (none for the aligner
    // page); may set alignerType. Runs on the GUI thread, which draws those
    // meshes, before the workers start.
    virtual std::vector<sceneInput> collectSceneInputs() { return {}; }
    // Appends copies of inputs, placed by their transforms (with a face
    // tree where asked), to the job's inputs (on the job's worker).
    static void fill_addFlag(alignerConstructionType& job, const std::vector<sceneInput>& inputs);
    // The failures of the last computation (its report shown to the user).
    const std::vector<alignerFailure>& lastFailures() const { return failures_; }
    alignerDispatch* dispatcher() const { return dispatch_.get(); }

    GUI::radiobutton* currentModelRadio = nullptr;
    GUI::radiobutton* allModelsRadio = nullptr;
    GUI::checkbox* firstModelCheckbox = nullptr;
    GUI::checkbox* secondModelCheckbox = nullptr;
    std::uint32_t alignerType = 0;
    // Slots of the dispatcher (0: the hardware-concurrency count).
    unsigned slots = 0;
    // After the shells were stored: the names of the model files they
    // replaced (deleted after the next save).
    std::function<void(const std::vector<wstring>& replaced)> onStored;

protected:
    // The end of a computation, on the GUI thread after the dispatcher has
    // ended: the report or the results, the container reset, state 0.
    void finishComputation();
    void evaluateModelRules(SYSTEM::engineBase<bool>* rule);

    // The template pages' show: a working descriptor of the page's kind;
    // with a trim line stored the computation starts at the next pass of
    // the main loop, after the page has been drawn.
    void showTemplatePage(std::unique_ptr<clearAlignerDescriptor> working);
    // The template pages' compute action: a line of fewer than 8 points is
    // refused (entry 321); else the page goes into the target descriptor
    // (then copyOwn), the lines are no longer edited and one job computes
    // the shown model.
    void computeTemplate(const std::function<void(clearAlignerDescriptor& target)>& copyOwn);

    // Hands an ended dispatcher to a thread of its own that frees it: its
    // jobs hold every stage's model copy and working meshes, and freeing them
    // takes a good part of a second, a gap in the window's frames when done
    // on the GUI thread. The thread of the one retired before is joined.
    void retireDispatcher();

    std::unique_ptr<alignerDispatch> dispatch_;
    std::thread retiring_;
    bool started_ = false;
    bool computeOnShow_ = false;
    std::vector<alignerFailure> failures_;
    // The descriptor the computation stores into, and its parameters as the
    // jobs read them (a copy, so the workers never see the page's edits).
    clearAlignerDescriptor* storeTarget_ = nullptr;
    clearAlignerDescriptor jobParameters_;
    std::vector<sceneInput> jobInputs_;
    unsigned jobJaw_ = 0;
    SYSTEM::engineBase<bool> modelRule_;
};

// The bracket-template page (state 1501): the shell over the model and the
// brackets (scene type 13) of the jaw's first stage, with or without a
// window over each (leaveBracketsWindowCheckbox, the descriptor's
// LeaveBracketsWindow). Without the aligner page's model choice: it always
// computes the shown model. Shown with a stored trim line it computes at
// once (after the page has been drawn); without one it proposes a line and
// Next computes.
class gwClearAlignerDrawPolylineBracketTemplate : public gwClearAlignerDrawPolyline {
public:
    static constexpr int toolboxText = 801, leaveWindowText = 773;

    gwClearAlignerDrawPolylineBracketTemplate(SYSTEM::winBase* parent, CAM::trackballNode* trackball,
                                              const std::string& name, ulong32 state);
    ~gwClearAlignerDrawPolylineBracketTemplate() override;

    void setGuiLanguage() override;
    void show() override;
    bool widgetsInit() override;
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    void makeMaskRender(std::vector<std::uint32_t>& types) const override;
    bool widgetsEngineInit() override;
    std::vector<sceneInput> collectSceneInputs() override;

    GUI::checkbox* leaveBracketsWindowCheckbox = nullptr;

protected:
    void onLeaveWindowClick(const SYSTEM::INPUT::inputEvent* event);
    bool checkboxBound_ = false;
};

// The jig-template page (state 1601): the jig template over the model and
// the jaw's per-tooth jigs (scene types 14 and 15) of its first stage.
// Shown like the bracket-template page.
class gwClearAlignerDrawPolylineJigTemplate : public gwClearAlignerDrawPolyline {
public:
    static constexpr int toolboxText = 796;

    gwClearAlignerDrawPolylineJigTemplate(SYSTEM::winBase* parent, CAM::trackballNode* trackball,
                                          const std::string& name, ulong32 state);
    ~gwClearAlignerDrawPolylineJigTemplate() override;

    void setGuiLanguage() override;
    void show() override;
    bool widgetsInit() override;
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    void makeMaskRender(std::vector<std::uint32_t>& types) const override;
    bool widgetsEngineInit() override;
    std::vector<sceneInput> collectSceneInputs() override;
};

} // namespace NUX::CLEAR_ALIGNER
