/*
 * Lets the user mark the margin line of each prepared tooth on its die and cuts the crown bottom
 * along it. show() starts a thread that splits the jaw models into dies and precomputes detection
 * data; prepared() then takes over on the GUI thread and selects the first tooth. Picks on a die
 * add guide points, detection turns them into a line, and a history records both for undo.
 * finishTooth() makes the cut and writeBack() copies the teeth into the job. stumps and teeth_
 * share one tooth index, dies and marginPrecompute one die index.
 */
#include "restoration/steps/gwMarginline.h"

#include "restoration/dentalengine/makeOffsetCrownComputation.h"
#include "restoration/dentalengine/preprocessMarginLineDataFunctor.h"
#include "restoration/steps/marginTrimming.h"

#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/system/guiQueue.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/cad/surfaceRegions.h"
#include "framework_types/modelSet.h"
#include "framework_types/workSheet.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace NUX::PONTICA {

using MATH::point3;
using MESH::EDITING::editMeshNode;

namespace {

// Mean of the control points; an empty line gives the origin, so callers test for points first.
// Points at (0, 0, 0) and (2, 4, 0) give (1, 2, 0).
point3<float> centroid(const gwMarginline::polyline& line)
{
    point3<float> c(0, 0, 0);
    for (const auto& cp : line.controlPoints)
        c = c + cp.position;
    return line.controlPoints.empty() ? c : c * (1.0f / float(line.controlPoints.size()));
}

// The vertex of `mesh` nearest to p (the die's closest surface point at
// the resolution of its mesh).
point3<float> nearestOnDie(const editMeshNode& die, const point3<float>& p)
{
    // A plain scan over the vertices by squared distance, which gives the same winner without a
    // square root. A mesh without vertices returns p unchanged, and of equally near vertices the
    // first one wins.
    const MESH::editMesh& m = *die.getEditMesh();
    float best = std::numeric_limits<float>::max();
    point3<float> at = p;
    for (ulong32 v = 0; v < m.vn(); ++v) {
        const point3<float> d = m.vPos(v) - p;
        const float l = d.x * d.x + d.y * d.y + d.z * d.z;
        if (l < best) {
            best = l;
            at = m.vPos(v);
        }
    }
    return at;
}

} // namespace

// Cuts a jaw model into its separate pieces, one mesh per die. The work is done on a copy, because
// the connectivity has to be computed on the mesh and the argument is const. A model without faces
// gives an empty list.
std::vector<std::unique_ptr<editMeshNode>> splitIntoDies(const editMeshNode& jawModel)
{
    std::vector<std::unique_ptr<editMeshNode>> result;
    editMeshNode copy = jawModel;
    MESH::editMesh& m = *copy.getEditMesh();
    if (m.fn() == 0)
        return result;
    m.computeEVEF();
    std::vector<double> areas;
    const std::vector<std::uint8_t> all(m.fn(), 1);
    // piece holds a piece number for each face, and areas gets one entry per piece, so its size is
    // the number of dies.
    const std::vector<ulong32> piece = CADENGINE::REGIONS::regionPieces(m, all, areas);
    for (std::size_t k = 0; k < areas.size(); ++k) {
        // One mask per piece: with piece = {0, 0, 1}, die 0 is extracted with {1, 1, 0} and die 1
        // with {0, 0, 1}.
        std::vector<std::uint8_t> mask(m.fn(), 0);
        for (ulong32 f = 0; f < m.fn(); ++f)
            mask[f] = piece[f] == ulong32(k) ? 1 : 0;
        auto die = std::make_unique<editMeshNode>();
        CADENGINE::REGIONS::extractFaces(m, mask, *die->getEditMesh());
        die->getEditMesh()->computeEVEF();
        die->getEditMesh()->computeNormals(true);
        result.push_back(std::move(die));
    }
    return result;
}

// Runs the detection into a local line and assigns out at the very end, so a failed or empty
// detection leaves the caller's line as it was. A guide without points is refused at once.
bool detectMarginLine(editMeshNode& die, const marginLinePrecomputeData& data,
                      const MESH::EDITING::MODIFIER::polylineDescriptor& guide, std::uint32_t jaw,
                      std::uint32_t position, MESH::EDITING::MODIFIER::polylineDescriptor& out)
{
    if (guide.controlPoints.empty())
        return false;
    smartMarginLineDetection detection;
    MESH::EDITING::MODIFIER::polylineDescriptor output;
    smartMarginLineDetection::indexPairs pairs;
    std::vector<unsigned> indices;
    if (!detection.compute(die, data, guide, jaw, position, output, pairs, indices) || output.controlPoints.empty())
        return false;
    out = output;
    return true;
}

gwMarginline::gwMarginline(SYSTEM::winBase* parent, CAM::trackballNode* camera, treatment* job_)
    : gwStepWindow(parent, camera, job_, "gwMarginline", 501),
      scene(static_cast<COMMON::displaySG::APPLICATION_STATE>(501)), gate_(static_cast<GUI::widget*>(this))
{
    // Kept as a member because unbindView() compares the view's callback with it before clearing.
    pickHook_ = SYSTEM::sharedPointer<SYSTEM::delegate>(new SYSTEM::delegate(this, SYSTEM::stubOf<&gwMarginline::onPick>));
    // The tooth's colour of the chart for the line, the guide points in yellow.
    marginNode_.lineColor = CORE::color(64, 255, 64, 255);
    marginNode_.pointColor = CORE::color(64, 255, 64, 255);
    guideNode_.lineColor = CORE::color(255, 220, 40, 255);
    guideNode_.pointColor = CORE::color(255, 220, 40, 255);
}

gwMarginline::~gwMarginline()
{
    // The worker ends first, so that nothing it posts outlives the page.
    if (preprocessThread.joinable())
        preprocessThread.join();
    // Cancelled after the join, since the thread posts prepared() as its last act; the other order
    // could leave a call to a destroyed page in the queue.
    SYSTEM::guiQueue::cancel(this);
    unbindView();
}

// Points from the occlusal side towards the root: +y for jaw 0, -y for the other jaw.
// zoomOnStump() and moveAlongAxis() rely on this sign.
MATH::point3<float> gwMarginline::jawAxis(std::uint32_t jaw)
{
    return jaw == 0 ? point3<float>(0, 1, 0) : point3<float>(0, -1, 0);
}

bool gwMarginline::findStepWidgets()
{
    const std::string& p = widgetPrefix();
    findWidget<GUI::widget>(p + "gWidgetgroup");
    findWidget<GUI::widget>(p + "gToolbox");
    findWidget<GUI::widget>(p + "gSectionPic");
    label_ = findWidget<GUI::label>(p + "gLabel");
    toothLabel_ = findWidget<GUI::label>(p + "gToothLabel");
    help_ = findWidget<GUI::label>(p + "gHelp");
    stepLabel_ = findWidget<GUI::label>(p + "gStepLabel");
    clear_ = findWidget<GUI::button>(p + "gClear");
    undo_ = findWidget<GUI::button>(p + "gUndo");
    redo_ = findWidget<GUI::button>(p + "gRedo");
    up_ = findWidget<GUI::button>(p + "gUp");
    down_ = findWidget<GUI::button>(p + "gDown");
    // The clicks are bound after this test, when the buttons are known to exist.
    if (!missing_.empty())
        return false;
    bindClick<&gwMarginline::onClear>(clear_, this);
    bindClick<&gwMarginline::onUndo>(undo_, this);
    bindClick<&gwMarginline::onRedo>(redo_, this);
    bindClick<&gwMarginline::onMoveUp>(up_, this);
    bindClick<&gwMarginline::onMoveDown>(down_, this);
    for (GUI::widget* w : {static_cast<GUI::widget*>(clear_), static_cast<GUI::widget*>(undo_),
                           static_cast<GUI::widget*>(redo_), static_cast<GUI::widget*>(up_),
                           static_cast<GUI::widget*>(down_)})
        addCommand(w);
    return true;
}

bool gwMarginline::widgetsInit()
{
    // The scene's root is taken off its parent and hung under the gate, and the gate under the
    // view's root. With the two line nodes there as well, one gate governs the dies and the lines
    // together.
    if (getSceneView() != nullptr && scene.init(this, 0)) {
        scene.root().disconnect();
        gate_.disconnect();
        scene.root().connect(&gate_, false);
        gate_.connect(&getSceneView()->root(), false);
        marginNode_.connect(&gate_, false);
        guideNode_.connect(&gate_, false);
    }
    return gwStepWindow::widgetsInit();
}

// Undo needs an entry before the current one and redo one after it: with 3 entries and historyAt_
// 1 both are enabled, at 2 only undo is. The other commands need a current tooth.
bool gwMarginline::enabledTest(const GUI::widget* w) const
{
    if (w == undo_)
        return historyAt_ > 0;
    if (w == redo_)
        return historyAt_ + 1 < history_.size();
    return currentStump.cV() != noStump;
}

void gwMarginline::setGuiLanguage()
{
    // The widgets are tested for null because the texts can be set before they have been found.
    if (help_ != nullptr)
        help_->setCaption(text(748) + u",\n" + text(86) + u".\n" + text(340), true);
    for (auto [w, tip] : {std::pair{static_cast<GUI::widget*>(clear_), 4}, std::pair{static_cast<GUI::widget*>(undo_), 5},
                          std::pair{static_cast<GUI::widget*>(redo_), 6}, std::pair{static_cast<GUI::widget*>(up_), 755},
                          std::pair{static_cast<GUI::widget*>(down_), 756}})
        if (w != nullptr)
            w->setToolTip(text(std::size_t(tip)));
    refreshLabels();
}

void gwMarginline::refreshLabels()
{
    if (label_ == nullptr || toothLabel_ == nullptr)
        return;
    // Without a current tooth the captions are blanked, so that none of the former tooth's numbers
    // stay on the page.
    if (currentStump.cV() == noStump || currentStump.cV() >= stumps.size()) {
        label_->setCaption(wstring(), true);
        toothLabel_->setCaption(wstring(), true);
        if (stepLabel_ != nullptr)
            stepLabel_->setCaption(wstring(), true);
        return;
    }
    // In Mode 1 the bare position is shown as the number; otherwise jaw and position are turned
    // into the FDI number.
    const stumpRecord& s = stumps[currentStump.cV()];
    const unsigned number = job != nullptr && job->Mode == 1
                                ? s.position
                                : workSheet::getCrownNumber(static_cast<workSheet::CROWN_SET>(s.jaw),
                                                            applicationSettingsInterface::CROWN_NUMERATION_FDI, s.position);
    const wstring n = GUI::widen(std::to_string(number));
    label_->setCaption(text(toothText) + u" " + n, true);
    toothLabel_->setCaption(n, true);
    if (stepLabel_ != nullptr) {
        const polyline* m = const_cast<gwMarginline*>(this)->currentMargin();
        stepLabel_->setCaption(text(pointsText) + u" " + GUI::widen(std::to_string(m != nullptr ? m->controlPoints.size() : 0)),
                               true);
    }
}

bool gwMarginline::itsPossibleToShow(bool report)
{
    (void)report; // the margin line always says why it cannot show
    bool rebuilt = false;
    return itsPossibleToShowRebuilt(rebuilt);
}

// Fills stumps from the job, unless the page is already in use. rebuilt tells show() whether the
// dies have to be prepared anew; it stays false when the existing state is kept and when the step
// is refused.
bool gwMarginline::itsPossibleToShowRebuilt(bool& rebuilt)
{
    rebuilt = false;
    // A current tooth means edits that must not be overwritten. During preparation no tooth is
    // current yet, so preparing_ is tested as well.
    if (currentStump.cV() != noStump || preparing_.load())
        return true;
    onNew();
    if (job == nullptr)
        return false;
    // The whole job is cloned only into a working treatment with no tooth set. Otherwise its other
    // data stays, and the loop below refreshes just the line and crown bottom of the step's teeth.
    bool empty = true;
    for (std::uint64_t jaw = 0; jaw < 2 && empty; ++jaw)
        for (std::uint64_t p = 0; p < 16 && empty; ++p)
            empty = workingTreatment.tooth(jaw, p)->isNull();
    if (empty)
        job->cloneTo(&workingTreatment);
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint32_t p = 0; p < 16; ++p) {
            toothTreatment* t = job->tooth(jaw, p);
            if (!handlesTooth(*t))
                continue;
            // The two lists grow together, so an index into one fits the other. Die -1 means not
            // assigned yet; prepared() looks for one.
            stumps.push_back({jaw, p, -1});
            teeth_.push_back({jaw, p});
            toothTreatment* w = workingTreatment.tooth(jaw, p);
            w->marginline = static_cast<const polyline&>(t->marginline);
            std::vector<wstring> dropped;
            t->CrownBottom.cloneTo(&w->CrownBottom, dropped);
        }
    rebuilt = true;
    if (!stumps.empty()) {
        current_ = 0;
        return true;
    }
    // No tooth for this step: the state is cleared again, the user is told, and the wizard is
    // asked for its cancel state.
    onNew();
    inform(nothingToDoText);
    if (container != nullptr)
        requestState(container->getMyCancelState());
    refresh();
    return false;
}

void gwMarginline::show()
{
    gwAppWindowInterface::show();
    bool rebuilt = false;
    if (!itsPossibleToShowRebuilt(rebuilt))
        return;
    bool upper = false, lower = false;
    for (const stumpRecord& s : stumps)
        (s.jaw == 0 ? upper : lower) = true;
    // 0 stands for the upper jaw, 1 for the lower, 2 for both. With teeth in jaw 1 alone, upper is
    // false and lower true, which gives 1, and only that jaw is prepared.
    jawMode = upper && lower ? 2 : (upper ? 0 : 1);
    setGuiLanguage();
    bindView();
    if (container != nullptr)
        container->refreshGui();
    // On a return to a page in use, or while the thread still works, the lines are drawn again and
    // no second preparation starts.
    if (!rebuilt || preparing_.load()) {
        refreshScene();
        refreshCommands();
        return;
    }
    applicationInterface* app = application();
    if (app != nullptr && app->stateManager != nullptr)
        app->stateManager->busy = true;
    // Set before the thread starts, so that another show() in the meantime finds the preparation
    // under way.
    preparing_ = true;
    if (preprocessThread.joinable())
        preprocessThread.join();
    // The jaw models are copied here, on the GUI thread, so the worker never
    // reads a mesh the window may draw or change.
    std::array<editMeshNode, 2> models;
    // Just the jaws with teeth of this step are fetched. Without a work sheet the models stay
    // empty and the split yields no dies.
    if (app != nullptr && app->getWorkSheet() != nullptr)
        if (modelSet* set = app->getWorkSheet()->getOriginalModelSet())
            for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
                if (jawMode == 2 || std::uint32_t(jawMode) == jaw)
                    models[jaw] = set->getMesh(jaw, true);
    // Until prepared() has joined it, this thread is the one that fills dies and marginPrecompute.
    // The models are moved into the lambda and so live as long as the thread needs them.
    preprocessThread = std::thread([this, models = std::move(models)]() mutable {
        for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
            if (jawMode == 2 || std::uint32_t(jawMode) == jaw) {
                dies[jaw].clear();
                marginPrecompute[jaw].clear();
                dies[jaw] = splitIntoDies(models[jaw]);
                // One record per die under the same index; detect() looks the data up with the
                // tooth's dieIndex.
                marginPrecompute[jaw].resize(dies[jaw].size());
                for (std::size_t k = 0; k < dies[jaw].size(); ++k)
                    DENTALENGINE::preprocessMarginLineDataFunctor(1.5f, 0.1f)(*dies[jaw][k], jaw, marginPrecompute[jaw][k],
                                                                            nullptr);
            }
        // Selecting the tooth touches the editors, the labels and the view:
        // that is the GUI thread's work.
        SYSTEM::guiQueue::post(this, [this] { prepared(); });
    });
}

// Second half of show(), run from the GUI queue. Joining first makes the thread's writes to dies
// and marginPrecompute complete and visible here.
void gwMarginline::prepared()
{
    if (preprocessThread.joinable())
        preprocessThread.join();
    preparing_ = false;
    // Dies are assigned before selectStump(), which frames the tooth's own die when it has one.
    for (stumpRecord& s : stumps)
        assignDieFromLine(s);
    scene.clear();
    for (std::uint32_t jaw = 0; jaw < 2; ++jaw)
        for (auto& die : dies[jaw])
            scene.addModelFromMesh(COMMON::displaySG::MESH_PREPARATION, static_cast<workSheet::CROWN_SET>(jaw),
                                   scene.getSize(COMMON::displaySG::MESH_PREPARATION, static_cast<workSheet::CROWN_SET>(jaw)),
                                   die.get(), 0, 0, false);
    // bindView() ran before these dies existed, so they are made pickable here.
    if (boundView_ != nullptr)
        for (auto& jawDies : dies)
            for (auto& die : jawDies)
                boundView_->addPickable(die.get());
    if (!stumps.empty())
        selectStump(0);
    applicationInterface* app = application();
    if (app != nullptr && app->stateManager != nullptr)
        app->stateManager->busy = false;
    // Repeated after selectStump(), because the application's busy flag has been lowered since
    // then.
    refreshCommands();
}

// Measures from the centre of the line to the nearest vertex of each die and takes the smallest
// distance: 6.2 and 0.4 choose die 1. With no line or no dies, dieIndex keeps its value.
void gwMarginline::assignDieFromLine(stumpRecord& s)
{
    // The die nearest to the tooth's line, when it has one.
    const polyline& m = workingTreatment.tooth(s.jaw, s.position)->marginline;
    if (m.controlPoints.empty() || dies[s.jaw].empty())
        return;
    const point3<float> c = centroid(m);
    float best = std::numeric_limits<float>::max();
    for (std::size_t k = 0; k < dies[s.jaw].size(); ++k) {
        const float l = (nearestOnDie(*dies[s.jaw][k], c) - c).length();
        if (l < best) {
            best = l;
            s.dieIndex = int(k);
        }
    }
}

// Waits for the thread alone. prepared() still has to come from the GUI queue, and until then
// preparing_ stays set and no tooth is selected.
void gwMarginline::waitPreparation()
{
    if (preprocessThread.joinable())
        preprocessThread.join();
}

// Points into the working treatment, so writing through it edits the tooth directly. Null when
// currentStump is no index into stumps.
gwMarginline::polyline* gwMarginline::currentMargin()
{
    if (currentStump.cV() >= stumps.size())
        return nullptr;
    const stumpRecord& s = stumps[currentStump.cV()];
    return &workingTreatment.tooth(s.jaw, s.position)->marginline;
}

gwMarginline::polyline* gwMarginline::currentGuide()
{
    if (currentStump.cV() >= stumps.size())
        return nullptr;
    const stumpRecord& s = stumps[currentStump.cV()];
    return &guides[s.jaw][s.position];
}

// Null without a current tooth and also while the tooth has no die, as after Clear.
editMeshNode* gwMarginline::currentDie()
{
    if (currentStump.cV() >= stumps.size())
        return nullptr;
    const stumpRecord& s = stumps[currentStump.cV()];
    return s.dieIndex >= 0 && std::size_t(s.dieIndex) < dies[s.jaw].size() ? dies[s.jaw][std::size_t(s.dieIndex)].get()
                                                                            : nullptr;
}

// Makes tooth i current here and in the base's current_, which must agree. The history starts over
// for the new tooth, and the first pushUndo() stores the state it arrives with, so undo can return
// to that but not into another tooth.
void gwMarginline::selectStump(std::size_t i)
{
    if (i >= stumps.size())
        return;
    currentStump = unsigned(i);
    current_ = i;
    history_.clear();
    historyAt_ = 0;
    pushUndo();
    zoomOnStump();
    refreshLabels();
    refreshScene();
    refreshCommands();
}

// Frames the current tooth's die or, while it has none, the dies of its jaw together so that the
// user can pick one.
void gwMarginline::zoomOnStump()
{
    if (boundView_ == nullptr || currentStump.cV() >= stumps.size())
        return;
    const stumpRecord& s = stumps[currentStump.cV()];
    MESH::meshBox box;
    auto grow = [&box](const editMeshNode& d) {
        const MESH::meshBox b = d.getEditMesh()->computeBoundingBox();
        box.min = point3<float>(std::min(box.min.x, b.min.x), std::min(box.min.y, b.min.y), std::min(box.min.z, b.min.z));
        box.max = point3<float>(std::max(box.max.x, b.max.x), std::max(box.max.y, b.max.y), std::max(box.max.z, b.max.z));
    };
    if (editMeshNode* die = currentDie())
        grow(*die);
    else
        for (auto& d : dies[s.jaw])
            grow(*d);
    // Still empty when the jaw has no dies or they have no extent; the view then stays where it
    // is.
    if (box.isEmpty())
        return;
    // The stump, not the die's long root: the view centres on the margin
    // when the tooth has one, else near the die's occlusal end.
    const point3<float> axis = jawAxis(s.jaw);
    point3<float> c = (box.min + box.max) * 0.5f;
    const polyline* margin = currentMargin();
    if (margin != nullptr && !margin->controlPoints.empty()) {
        c = centroid(*margin);
    } else {
        // Five units from the occlusal end towards the root. Jaw 0 with y from -12 to 10 has its
        // end at -12 and centres at -7; the other jaw with a top of 12 centres at 7. x and z stay
        // at the middle of the box.
        const float occlusalEnd = axis.y > 0 ? box.min.y : box.max.y;
        c.y = occlusalEnd + axis.y * 5.0f;
    }
    // The view orbits about world z; the dies stand along y. Seen from the
    // front and a little from the occlusal side, the die stands upright.
    boundView_->yaw = 0.0f;
    boundView_->pitch = 1.25f;
    boundView_->frame(c, 9.0f);
}

// Adds a picked point to the current tooth's guide and runs the detection again. False means the
// point was refused; a detection that finds no line still returns true, since the point was taken.
bool gwMarginline::addGuidePoint(int dieIndex, const point3<float>& point, unsigned face)
{
    if (isBusy() || currentStump.cV() >= stumps.size())
        return false;
    stumpRecord& s = stumps[currentStump.cV()];
    if (dieIndex < 0 || std::size_t(dieIndex) >= dies[s.jaw].size())
        return false;
    // The first guide point fixes the tooth's die.
    if (s.dieIndex != dieIndex) {
        // A point on a different die starts the guide afresh, as points on two dies cannot
        // describe one line.
        s.dieIndex = dieIndex;
        guides[s.jaw][s.position].clear();
        zoomOnStump();
    }
    polyline::polylineControlPoint cp(point, face, 0);
    cp.meshIndex = std::uint64_t(dieIndex);
    guides[s.jaw][s.position].controlPoints.push_back(cp);
    // detect() records a successful result itself. When it fails, the new guide point is recorded
    // here, so it can still be undone.
    if (!detect())
        pushUndo();
    return true;
}

// Replaces the current margin line with the one found from the guide. The old line stays when the
// detection fails or when die or guide points are lacking.
bool gwMarginline::detect()
{
    editMeshNode* die = currentDie();
    polyline* guide = currentGuide();
    polyline* margin = currentMargin();
    if (die == nullptr || guide == nullptr || margin == nullptr || guide->controlPoints.empty())
        return false;
    const stumpRecord& s = stumps[currentStump.cV()];
    polyline output;
    if (!detectMarginLine(*die, marginPrecompute[s.jaw][std::size_t(s.dieIndex)], *guide, s.jaw, s.position, output)) {
        std::printf("gwMarginline::detect no margin line found for tooth %u,%u\n", s.jaw, s.position);
        return false;
    }
    // The points are marked with the die they lie on, as addGuidePoint() does for the guide.
    output.setMeshIndexToAllCP(std::uint64_t(s.dieIndex));
    *margin = output;
    pushUndo();
    refreshLabels();
    refreshScene();
    return true;
}

void gwMarginline::onClear(const SYSTEM::INPUT::inputEvent*)
{
    if (isBusy() || currentStump.cV() >= stumps.size())
        return;
    // Giving up the die reopens the choice: the zoom below then shows the whole jaw again. Line
    // and guide are emptied before it, so that it does not centre on the old line.
    stumps[currentStump.cV()].dieIndex = -1;
    currentMargin()->clear();
    currentGuide()->clear();
    zoomOnStump();
    pushUndo();
    refreshLabels();
    refreshScene();
}

// Records guide, line and die of the current tooth after a change. Must be called after the edit,
// because an entry holds the new state and not the one before it.
void gwMarginline::pushUndo()
{
    polyline* margin = currentMargin();
    polyline* guide = currentGuide();
    if (margin == nullptr || guide == nullptr)
        return;
    // Nothing changed since the current entry, so no empty undo step is made.
    if (!history_.empty() && history_[historyAt_].margin == *margin && history_[historyAt_].guide == *guide)
        return;
    // A new edit after undo drops the entries that redo could have reached: with 4 entries and
    // historyAt_ 1, two are kept, the new one becomes the third and historyAt_ is 2.
    if (!history_.empty())
        history_.resize(historyAt_ + 1);
    history_.push_back({*guide, *margin, stumps[currentStump.cV()].dieIndex});
    historyAt_ = history_.size() - 1;
    refreshCommands();
}

// Puts an entry back without changing the list, so later entries remain for redo. The die index
// comes back too, since guide and line belong to that die.
void gwMarginline::restore(std::size_t at)
{
    if (at >= history_.size() || currentStump.cV() >= stumps.size())
        return;
    historyAt_ = at;
    *currentGuide() = history_[at].guide;
    *currentMargin() = history_[at].margin;
    stumps[currentStump.cV()].dieIndex = history_[at].dieIndex;
    refreshLabels();
    refreshScene();
    refreshCommands();
}

void gwMarginline::onUndo(const SYSTEM::INPUT::inputEvent*)
{
    if (!isBusy() && historyAt_ > 0)
        restore(historyAt_ - 1);
}

void gwMarginline::onRedo(const SYSTEM::INPUT::inputEvent*)
{
    if (!isBusy() && historyAt_ + 1 < history_.size())
        restore(historyAt_ + 1);
}

// Shifts the points of the line along the jaw axis and snaps each to the nearest vertex of the
// die, so the line stays on the surface.
void gwMarginline::moveAlongAxis(float step)
{
    editMeshNode* die = currentDie();
    polyline* margin = currentMargin();
    if (isBusy() || step == 0.0f || die == nullptr || margin == nullptr || margin->controlPoints.empty())
        return;
    // Up is towards the occlusal side, against the jaw axis.
    const point3<float> axis = jawAxis(stumps[currentStump.cV()].jaw);
    // A positive step goes up: in jaw 0, with axis (0, 1, 0) and step 0.05, a point at y = 3.00 is
    // sought at 2.95; in the other jaw it would be 3.05.
    for (std::size_t i = 0; i < margin->controlPoints.size(); ++i)
        margin->updateControlPoint(ulong32(i), nearestOnDie(*die, margin->controlPoints[i].position - axis * step));
    pushUndo();
    refreshScene();
}

void gwMarginline::onMoveUp(const SYSTEM::INPUT::inputEvent*) { moveAlongAxis(stepValue); }
void gwMarginline::onMoveDown(const SYSTEM::INPUT::inputEvent*) { moveAlongAxis(-stepValue); }

// Gatekeeper for Next and Prev: false keeps the user on the tooth, either because no tooth is
// current or because the user declined to give up a line that is too short.
bool gwMarginline::marginLineCheck()
{
    polyline* margin = currentMargin();
    if (margin == nullptr)
        return false;
    if (margin->controlPoints.size() >= minimumPoints)
        return true;
    if (!ask(text(fewPointsText) + u"\n" + text(removeQuestionText)))
        return false;
    // Yes gives the tooth up for now: it keeps what the job had (a line of
    // at least 8 points and its crown bottom, or nothing), so Next never
    // cuts along a line that is too short.
    stumpRecord& s = stumps[currentStump.cV()];
    toothTreatment* w = workingTreatment.tooth(s.jaw, s.position);
    toothTreatment* kept = job->tooth(s.jaw, s.position);
    w->marginline = static_cast<const polyline&>(kept->marginline);
    std::vector<wstring> dropped;
    kept->CrownBottom.cloneTo(&w->CrownBottom, dropped);
    // The guide belonged to the line given up. The die is looked up again from the restored line,
    // if there is one.
    guides[s.jaw][s.position].clear();
    assignDieFromLine(s);
    refreshScene();
    return true;
}

// The base class handles the step forward through current_, and this page then follows.
void gwMarginline::onNext(const SYSTEM::INPUT::inputEvent* event)
{
    if (isBusy() || currentStump.cV() == noStump || !marginLineCheck())
        return;
    gwStepWindow::onNext(event);
    // Follows only a move to another tooth. noTooth is no index, and the same tooth must not be
    // selected again, since that would throw away its history.
    if (current_ != noTooth && current_ != currentStump.cV())
        selectStump(current_);
}

// Goes back one tooth, from the first tooth to the previous step, and tells the user when there is
// no such step.
void gwMarginline::onPrev(const SYSTEM::INPUT::inputEvent* event)
{
    if (isBusy() || currentStump.cV() == noStump || !marginLineCheck())
        return;
    if (current_ > 0) {
        selectStump(current_ - 1);
        requestState(getStepState());
        return;
    }
    if (container != nullptr && container->getMyPrevState() != gwWizardContainer::noState) {
        gwStepWindow::onPrev(event);
        return;
    }
    inform(nothingToDoText);
}

// Turns the margin line of tooth i into its crown bottom: spline, refinement, cut, finishing,
// insertion direction, store. The crown bottom is replaced at the very end, so a failure on the
// way leaves the old one in place. False means the user has been informed.
bool gwMarginline::finishTooth(std::size_t i)
{
    if (i >= stumps.size())
        return false;
    const stumpRecord& s = stumps[i];
    toothTreatment* tooth = workingTreatment.tooth(s.jaw, s.position);
    // A tooth given up keeps what the job had: nothing to cut.
    if (tooth->marginline.controlPoints.size() < minimumPoints)
        return true;
    editMeshNode* die = s.dieIndex >= 0 && std::size_t(s.dieIndex) < dies[s.jaw].size()
                            ? dies[s.jaw][std::size_t(s.dieIndex)].get()
                            : nullptr;
    if (die == nullptr) {
        inform(cutFailedText);
        return false;
    }
    // The line as a spline on the die, then refined.
    polyline spline;
    // If no spline can be made, the control points themselves serve as the cutting line.
    if (!tooth->marginline.exportToSpline(spline, 0.025f, true, false))
        spline = static_cast<const polyline&>(tooth->marginline);
    spline.refine(0.5f, true);
    // The cut gets this one die and not the jaw's list, so the points must refer to mesh 0 instead
    // of the die index they carried.
    spline.setMeshIndexToAllCP(0);
    editMeshNode bottom;
    if (!CADENGINE::trimming(spline, *die, bottom, true)) {
        inform(cutFailedText);
        return false;
    }
    DENTALENGINE::makeFinalizeTrimComputation finalize;
    finalize.NormalOffset = 0.001f;
    finalize.Input = &bottom;
    finalize.exec();
    // Finishing is optional: with any other status the bottom stays as the cut left it.
    if (finalize.Status == 0)
        bottom = finalize.Result;
    // The zero vector means no direction yet. A direction set earlier is kept; else one is
    // computed from the new bottom, and without it the tooth is not finished.
    if (tooth->insertionDirection == point3<float>(0, 0, 0)) {
        DENTALENGINE::makeInsertionDirectionComputation direction;
        direction.Input = &bottom;
        direction.exec();
        if (direction.Status != 0) {
            inform(cutFailedText);
            return false;
        }
        tooth->insertionDirection = direction.Direction;
    }
    // Mesh 0 is the crown bottom: added when there is none, otherwise replaced, with the list of
    // file names brought to the same length as the meshes.
    if (tooth->CrownBottom.meshes.empty())
        tooth->CrownBottom.add(bottom, wstring());
    else {
        tooth->CrownBottom.meshes[0] = bottom;
        tooth->CrownBottom.fileNames.resize(tooth->CrownBottom.meshes.size());
    }
    return true;
}

// Copies the step's own teeth and leaves the job's others untouched. With no current tooth
// afterwards, the next show() rebuilds from the job instead of keeping this state.
void gwMarginline::writeBack(std::vector<wstring>& files)
{
    for (const stumpRecord& s : stumps)
        workingTreatment.tooth(s.jaw, s.position)
            ->cloneTo(job->tooth(s.jaw, s.position), files, true, true, false, false, false);
    currentStump = noStump;
}

// Returns the page to its empty state. The thread is joined before anything it writes is cleared,
// and its posted call is cancelled after that.
void gwMarginline::resetStep()
{
    if (preprocessThread.joinable())
        preprocessThread.join();
    SYSTEM::guiQueue::cancel(this);
    // If prepared() has not run, nothing else would lower the busy flag that show() raised.
    if (preparing_.exchange(false)) {
        applicationInterface* app = application();
        if (app != nullptr && app->stateManager != nullptr)
            app->stateManager->busy = false;
    }
    // View and scene hold bare pointers to the dies, so both let go of them before the dies are
    // destroyed below.
    if (boundView_ != nullptr)
        for (auto& jawDies : dies)
            for (auto& die : jawDies)
                boundView_->removePickable(die.get());
    scene.clear();
    currentStump = noStump;
    stumps.clear();
    for (auto& p : marginPrecompute)
        p.clear();
    for (auto& jaw : guides)
        for (auto& g : jaw)
            g.clear();
    for (auto& d : dies)
        d.clear();
    history_.clear();
    historyAt_ = 0;
    jawMode = jawModeNone;
    stepValue = 0.05f;
    marginNode_.init({}, {}, {}, true);
    guideNode_.init({}, {}, {}, false);
    refreshLabels();
}

// Without an application the state is left as it is.
void gwMarginline::onNew()
{
    if (application() == nullptr)
        return;
    gwStepWindow::onNew();
}

// Redraws the two lines alone; the dies were put into the scene once by prepared() and do not
// change with an edit.
void gwMarginline::refreshScene()
{
    std::vector<point3<float>> points;
    if (const polyline* m = currentMargin())
        for (const auto& cp : m->controlPoints)
            points.push_back(cp.position);
    marginNode_.init(points, {}, {}, true);
    points.clear();
    if (const polyline* g = currentGuide())
        for (const auto& cp : g->controlPoints)
            points.push_back(cp.position);
    guideNode_.init(points, {}, {}, false);
    refresh();
}

void gwMarginline::onPick(GUI::sceneView* view)
{
    if (view == nullptr || view != boundView_ || isBusy() || currentStump.cV() >= stumps.size())
        return;
    const stumpRecord& s = stumps[currentStump.cV()];
    // Only dies in the current tooth's jaw are compared, so a click on the opposite jaw does
    // nothing.
    for (std::size_t k = 0; k < dies[s.jaw].size(); ++k)
        if (dies[s.jaw][k].get() == view->pickedMesh) {
            addGuidePoint(int(k), view->pickedPoint, view->pickedFace);
            return;
        }
}

void gwMarginline::bindView()
{
    GUI::sceneView* view = getSceneView();
    // An already bound view is left alone, so its dies are not registered twice.
    if (view == nullptr || view == boundView_)
        return;
    unbindView();
    boundView_ = view;
    view->pickCallback = pickHook_;
    for (auto& jawDies : dies)
        for (auto& die : jawDies)
            view->addPickable(die.get());
}

void gwMarginline::unbindView()
{
    if (boundView_ == nullptr)
        return;
    // The callback is cleared only if it is still this page's; another page may have taken the
    // view over.
    if (boundView_->pickCallback == pickHook_)
        boundView_->pickCallback = {};
    for (auto& jawDies : dies)
        for (auto& die : jawDies)
            boundView_->removePickable(die.get());
    boundView_ = nullptr;
}

gwWizardContainerMarginline::gwWizardContainerMarginline(SYSTEM::winBase* parent, treatment* job_,
                                                         CAM::trackballNode* camera)
    : gwStepContainer(parent, job_, camera, "gwWizardContainerMarginline", gwMarginline::titleText)
{
}

std::unique_ptr<gwStepWindow> gwWizardContainerMarginline::createWindow()
{
    return std::make_unique<gwMarginline>(this, getTrackball(), job);
}

} // namespace NUX::PONTICA
