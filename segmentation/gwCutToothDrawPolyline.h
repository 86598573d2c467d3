// The outline drawing page (state 103): for one jaw, tooth by tooth over the
// measured teeth (two mesio-distal points), the closed outline that parts
// the crown from the gingiva. The first visit proposes every outline on a
// worker (the margin-line detection from the measures); the user moves the
// outline's points, or the guide points, which runs the detection again for
// that tooth. Undo and redo cover both. Next on the last measured tooth
// commits the outlines to the case's record of the jaw and goes on to 104
// (to 0 when no outline has points).
//
// A jaw mesh that is not in the jaw frame is refused with a message and the
// three-point alignment (state 1096) opens pre-filled; its Next places the
// jaw's mesh and measures in the frame and the page proposes again.
#pragma once

#include "framework_types/pages/gwDisplaySG.h"
#include "framework_types/smartMarginLineDetection.h"
#include "segmentation/jawFrameCheck.h"
#include "segmentation/outlineDragEditors.h"
#include "segmentation/toothOutlineTypes.h"

#include "engine_types/mesh/polylineNode.h"
#include "engine_types/scene/transformState.h"
#include "engine_types/system/engineBase.h"
#include "engine_types/system/thread.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class gwWizardContainerSeparation;

class gwCutToothDrawPolyline : public NUX::COMMON::gwDisplaySG {
public:
    using polyline = NUX::SEGMENTATION::outlinePolyline;
    static constexpr unsigned int noTooth = 0xFFFFFFFFu;
    static constexpr std::size_t minimumPoints = 8;
    // Texts: the short-outline question, the label, the not-measured box,
    // the no-measure message, the staged-work question.
    static constexpr int shortOutlineTexts[2] = {552, 553};
    static constexpr int toothLabelText = 459, toothText = 63, notMeasuredText = 599;
    static constexpr int noMeasuredToothText = 9531, discardStagesText = 9532, noOutlineFoundText = 9533,
                         startFailedText = 9535;

    gwCutToothDrawPolyline(gwWizardContainerSeparation& owner, NUX::CAM::trackballNode* trackball);
    ~gwCutToothDrawPolyline() override;

    bool init() override;
    bool widgetsInit() override;
    void setGuiLanguage() override;
    void show() override;
    // While shown, the program's help box stands below the page's commands.
    bool update() override;
    // Fresh: no tooth current, guides and history empty, no worker.
    void onNew() override;
    void onPrev(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onUndo(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onRedo(const NUX::SYSTEM::INPUT::inputEvent* event) override;
    void onClear(const NUX::SYSTEM::INPUT::inputEvent* event);

    // Makes a measured tooth current (history restarted with its state).
    void selectTooth(unsigned int tooth);
    // True when the current outline has at least 8 points; otherwise asks
    // (No the default): Yes empties the outline and returns true.
    bool checkCurrentPolyline();
    // A click in the tooth chart: a measured tooth becomes current (after
    // checkCurrentPolyline), another one is explained in a box.
    void onToothChartClick(unsigned int tooth);
    // The chart's click in state 103 (the chart says which tooth).
    void onChartClicked();
    bool isNotFirstMeasuredTooth() const;

    // What the outline editor and the guide editor report after a drag: the
    // current tooth's outline point or guide point `index` moved to `p`.
    // An outline edit pushes one history record when it changed a position;
    // a guide edit runs the detection for the tooth only when it changed one.
    bool moveOutlinePoint(std::size_t index, const NUX::MATH::point3<float>& p);
    bool moveGuidePoint(std::size_t index, const NUX::MATH::point3<float>& p);
    // The tooth-view buttons: the current tooth seen from its occlusal
    // side, from outside the arch and from inside it (nothing without one).
    void viewToothOcclusal(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void viewToothFromFirstSide(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    void viewToothFromSecondSide(const NUX::SYSTEM::INPUT::inputEvent* event = nullptr);
    // The editors the 3D view hands its right drags to while the page is
    // shown: outline points, or guide points (see outlineDragEditors).
    NUX::MESH::EDITING::MANIPULATOR::outlineDragEditors& dragEditors() { return editors_; }
    // The green arrow on the biting side of the current tooth, pointing into
    // it along the jaw axis (crown to root); hidden without a current tooth.
    const NUX::MESH::EDITING::MANIPULATOR::globalManipulatorArrow& directionArrow() const { return arrow_; }

    // Pushes a record when the editors' polylines differ from the top one.
    void pushUndoRecord();
    bool hasPolylineChanged(bool guide) const;

    // The teeth offered, in increasing position.
    const std::vector<unsigned int>& measuredTeeth() const { return measured_; }
    unsigned int currentTooth() const { return currentToothId.cV(); }
    const polyline& guide(unsigned int tooth) const { return guides_[tooth & 15u]; }
    // Detection runs of guide moves (the first pass not counted).
    std::size_t detectionRuns() const { return detectionRuns_; }
    bool isWorking() const { return running_.load(); }
    // Waits for the first-pass worker (tests).
    void waitWorker();
    // The outline nodes drawn on the arch (one per tooth position).
    const std::array<NUX::MESH::EDITING::polylineNode, 16>& outlineNodes() const { return outlineNodes_; }

    NUX::SYSTEM::fieldBase<unsigned int> currentToothId{noTooth};
    NUX::SYSTEM::fieldBase<unsigned int> undoSize{0}, redoSize{0};

private:
    struct record {
        polyline guide, outline;
    };
    void firstPass();
    void onFirstPassDone();
    void offerAlignment();
    void afterAlignment();
    void restore(const record& r);
    void commit();
    void refreshDrawing();
    void drawLines();
    void attachEditors();
    bool toothView(NUX::MATH::point3<float>& centre, float& radius, NUX::MATH::point3<float>& inwards);
    void updateLabel();
    void colourChart();
    void bindConditions();
    void evaluateItems(NUX::SYSTEM::engineBase<bool>* rule);
    polyline& outline(unsigned int tooth);
    NUX::MESH::EDITING::editMeshNode& jawMesh();
    int message(const NUX::wstring& text, int style);

    gwWizardContainerSeparation& owner_;
    marginLinePrecomputeData detection_;
    std::array<polyline, 16> guides_;
    std::vector<unsigned int> measured_;
    std::vector<record> history_;
    std::size_t historyAt_ = 0;
    std::size_t detectionRuns_ = 0;

    // First pass: the worker works on its own copies and hands them over on
    // the GUI thread.
    std::unique_ptr<NUX::SYSTEM::thread> worker_;
    std::atomic<bool> running_{false};
    NUX::MESH::EDITING::editMeshNode passMesh_;
    std::array<polyline, 16> passGuides_, passOutlines_;
    marginLinePrecomputeData passData_;
    jawFrameEstimate passFrame_;
    unsigned int passFound_ = 0;
    bool awaitingAlignment_ = false;

    // The lines hang under a placement of their own, as the models do.
    NUX::RENDERING::transformState linesPlacement_;
    std::array<NUX::MESH::EDITING::polylineNode, 16> outlineNodes_;
    NUX::MESH::EDITING::polylineNode guideNode_;
    NUX::MESH::EDITING::MANIPULATOR::outlineDragEditors editors_;
    NUX::MESH::EDITING::MANIPULATOR::globalManipulatorArrow arrow_;
    void placeArrow();
    NUX::GUI::widget* group_ = nullptr;
    NUX::GUI::widget* viewOcclusal_ = nullptr;
    NUX::GUI::widget* viewFirstSide_ = nullptr;
    NUX::GUI::widget* viewSecondSide_ = nullptr;
    NUX::GUI::widget* clear_ = nullptr;
    NUX::GUI::widget* undo_ = nullptr;
    NUX::GUI::widget* redo_ = nullptr;
    NUX::GUI::label* label_ = nullptr;
    NUX::SYSTEM::engineBase<bool> undoRule_, redoRule_, clearRule_;
    bool chartBound_ = false;
};
