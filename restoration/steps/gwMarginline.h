// The margin-line step (state 501): for every prepared tooth of the job
// (work types 0, 1, 2) the user places guide points on its die, the
// automatic detection draws the whole margin line from them, and the line
// can be moved along the jaw axis, undone and cleared. Next cuts the die
// along the line into the crown bottom, cleans it and gives the tooth its
// insertion direction when it has none; after the last tooth the lines and
// crown bottoms go into the job and the later results are dropped.
//
// Entering the step splits each jaw model into its dies and prepares the
// detection's curvature data on a worker (BUSY meanwhile); the first tooth
// is selected on the GUI thread when it is done.
#pragma once

#include "restoration/steps/stepFrame.h"

#include "engine_types/mesh/editMeshNode.h"
#include "engine_types/mesh/polylineNode.h"
#include "framework_types/gui/displaySG.h"
#include "framework_types/pages/gwDisplaySG.h"
#include "framework_types/smartMarginLineDetection.h"

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace NUX::GUI {
class button;
class label;
class sceneView;
}

namespace NUX::PONTICA {

// The dies of a jaw model: its edge-connected pieces, each with adjacency
// and normals (one piece: one die, the whole model).
std::vector<std::unique_ptr<MESH::EDITING::editMeshNode>> splitIntoDies(const MESH::EDITING::editMeshNode& jawModel);
// The automatic margin line of a die from guide points, with the
// precompute record of that die; false (out untouched) when none is found.
bool detectMarginLine(MESH::EDITING::editMeshNode& die, const marginLinePrecomputeData& data,
                      const MESH::EDITING::MODIFIER::polylineDescriptor& guide, std::uint32_t jaw,
                      std::uint32_t position, MESH::EDITING::MODIFIER::polylineDescriptor& out);

class gwMarginline : public gwStepWindow {
public:
    using polyline = MESH::EDITING::MODIFIER::polylineDescriptor;
    struct stumpRecord {
        std::uint32_t jaw = 0, position = 0;
        int dieIndex = -1; // index into the jaw's dies, -1 while unknown
    };
    static constexpr unsigned noStump = 0xFFFFFFFFu;
    static constexpr int jawModeNone = 0x7FFFFFFF;
    static constexpr std::size_t minimumPoints = 8;
    static constexpr int toothText = 459, fewPointsText = 552, removeQuestionText = 553, cutFailedText = 9912,
                         pointsText = 9920, titleText = 9910;

    gwMarginline(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job);
    ~gwMarginline() override;

    void setGuiLanguage() override;
    void show() override;
    void onNew() override;
    void onUndo(const SYSTEM::INPUT::inputEvent* event) override;
    void onRedo(const SYSTEM::INPUT::inputEvent* event) override;
    void onPrev(const SYSTEM::INPUT::inputEvent* event) override;
    void onNext(const SYSTEM::INPUT::inputEvent* event) override;
    bool widgetsInit() override;

    // The frame's test; `rebuilt` tells whether the list was built anew (a
    // tooth already current keeps the page as it is).
    bool itsPossibleToShowRebuilt(bool& rebuilt);
    bool itsPossibleToShow(bool report) override;

    // A guide point on die `dieIndex` of the current tooth's jaw; the line is
    // detected again from all guide points. False when no tooth is current,
    // the page is busy or there is no such die.
    bool addGuidePoint(int dieIndex, const MATH::point3<float>& point, unsigned face);
    // The detection from the current guide points (the line stays when the
    // detection finds nothing).
    bool detect();
    void onClear(const SYSTEM::INPUT::inputEvent* event);
    // Moves every control point by the step along the jaw axis (up: towards
    // the occlusal side) onto the die's surface.
    void onMoveUp(const SYSTEM::INPUT::inputEvent* event);
    void onMoveDown(const SYSTEM::INPUT::inputEvent* event);
    void selectStump(std::size_t i);
    // Waits for the preparation worker (tests; never while it needs the GUI thread).
    void waitPreparation();

    const std::vector<stumpRecord>& getStumps() const { return stumps; }
    const std::vector<std::unique_ptr<MESH::EDITING::editMeshNode>>& getDies(unsigned jaw) const { return dies[jaw & 1u]; }
    polyline* currentMargin();
    polyline* currentGuide();
    int getJawMode() const { return jawMode; }
    // The jaw axis: (0, 1, 0) for jaw 0, (0, -1, 0) for jaw 1.
    static MATH::point3<float> jawAxis(std::uint32_t jaw);
    std::size_t redoCount() const { return history_.empty() ? 0 : history_.size() - 1 - historyAt_; }
    std::size_t undoCount() const { return historyAt_; }

    std::vector<stumpRecord> stumps;
    std::array<std::vector<std::unique_ptr<MESH::EDITING::editMeshNode>>, 2> dies;
    std::array<std::vector<marginLinePrecomputeData>, 2> marginPrecompute;
    std::array<std::array<polyline, 16>, 2> guides;
    SYSTEM::fieldBase<unsigned> currentStump{noStump};
    int jawMode = jawModeNone;
    float stepValue = 0.05f;

protected:
    bool handlesTooth(const toothTreatment& tooth) const override { return tooth.needToComputeMarginline(); }
    bool findStepWidgets() override;
    bool finishTooth(std::size_t i) override;
    void writeBack(std::vector<wstring>& files) override;
    void resetStep() override;
    void leaveStep() override { unbindView(); }
    bool enabledTest(const GUI::widget* w) const override;

private:
    // Margin-line check: 8 points pass; fewer asks whether to give the tooth
    // up for now (Yes keeps what the job had for it).
    bool marginLineCheck();
    void assignDieFromLine(stumpRecord& s);
    void prepared();
    void pushUndo();
    void restore(std::size_t at);
    void moveAlongAxis(float step);
    void refreshScene();
    void refreshLabels();
    void zoomOnStump();
    void onPick(GUI::sceneView* view);
    void bindView();
    void unbindView();
    MESH::EDITING::editMeshNode* currentDie();

    struct snapshot {
        polyline guide, margin;
        int dieIndex = -1;
    };
    std::vector<snapshot> history_;
    std::size_t historyAt_ = 0;
    std::thread preprocessThread;
    std::atomic<bool> preparing_{false};
    COMMON::displaySG scene;
    COMMON::pageSceneGate gate_;
    MESH::EDITING::polylineNode marginNode_, guideNode_;
    GUI::sceneView* boundView_ = nullptr;
    SYSTEM::sharedPointer<SYSTEM::delegate> pickHook_;
    GUI::label* label_ = nullptr;
    GUI::label* toothLabel_ = nullptr;
    GUI::label* help_ = nullptr;
    GUI::label* stepLabel_ = nullptr;
    GUI::button* clear_ = nullptr;
    GUI::button* undo_ = nullptr;
    GUI::button* redo_ = nullptr;
    GUI::button* up_ = nullptr;
    GUI::button* down_ = nullptr;
};

class gwWizardContainerMarginline : public gwStepContainer {
public:
    gwWizardContainerMarginline(SYSTEM::winBase* parent, treatment* job, CAM::trackballNode* camera);
    gwMarginline* getPage() const { return static_cast<gwMarginline*>(window.get()); }

protected:
    std::unique_ptr<gwStepWindow> createWindow() override;
};

} // namespace NUX::PONTICA
