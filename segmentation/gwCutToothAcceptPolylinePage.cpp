/*
 * Drives two background jobs in turn: merging the jaw's drawn outlines into a network, then
 * cutting the arch along it. Entering the page fills the wizard's working record from the case;
 * each merge runs on copies held by the page, while the cut is handed pointers to the working and
 * case records themselves. Both workers end by posting to the GUI queue, and the posted handler
 * joins the thread, publishes the result and lowers the flags. The page's running flag and the
 * application's busy flag keep the jobs from overlapping and must be raised and lowered together.
 */
#include "segmentation/gwCutToothAcceptPolylinePage.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/system/guiQueue.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/applicationSettingsInterface.h"
#include "platform/os/osText.h"
#include "segmentation/gwWizardContainerSeparation.h"
#include "segmentation/lineColour.h"
#include "segmentation/separationCase.h"
#include "segmentation/toothOutlineNetwork.h"
#include "segmentation/toothViews.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

using NUX::wstring;
using engineBool = NUX::SYSTEM::engineBase<bool>;

namespace {
constexpr NUX::ulong32 pageState = gwWizardContainerSeparation::acceptState;

// Falls back to FDI when there is no application or no settings, so crown numbers can still be
// given.
applicationSettingsInterface::CROWN_NUMERATION numbering()
{
    applicationInterface* app = winInterface::frameworkApplication();
    if (app == nullptr || app->settings == nullptr)
        return applicationSettingsInterface::CROWN_NUMERATION_FDI;
    return applicationSettingsInterface::CROWN_NUMERATION(app->settings->crownNumeration.cV());
}
} // namespace

gwCutToothAcceptPolylinePage::gwCutToothAcceptPolylinePage(gwWizardContainerSeparation& owner,
                                                           NUX::CAM::trackballNode* trackball)
    : gwDisplaySG(&owner, trackball, "gwCutToothAcceptPolyline", pageState), owner_(owner)
{
    // The sink is called while the cut runs on its worker, so it merely queues the text under the
    // lock; onCutDone takes the queue over on the GUI thread.
    cut_.messageSink = [this](gwCutToothAcceptPolyline::messageKind kind, const wstring& text) {
        std::lock_guard<std::mutex> lock(messagesLock_);
        messages_.emplace_back(kind, text);
    };
}

gwCutToothAcceptPolylinePage::~gwCutToothAcceptPolylinePage()
{
    // The workers are joined first: their last act is a post under this key.
    worker_.reset();
    cut_.wait();
    // After both joins no new post can arrive, so this removes the last ones still queued; they
    // captured this page and would otherwise run on a destroyed object.
    NUX::SYSTEM::guiQueue::cancel(this);
}

bool gwCutToothAcceptPolylinePage::widgetsInit()
{
    const std::string p = prefix();
    if (!loadDescriptor("gwCutToothAcceptPolyline", p))
        return false;
    // The list is emptied first so that a repeated initialisation does not report widgets missing
    // from an earlier attempt.
    missing_.clear();
    toolbox_ = findWidget(p + "gToolbox");
    panelApply_ = findWidget(p + "gPanelApply");
    apply_ = findWidget(p + "gApply");
    NUX::GUI::widget* mergePanel = findWidget(p + "gPanelMerge");
    if (!reportMissing("gwCutToothAcceptPolyline"))
        return false;
    applicationInterface* a = frameworkApplication();
    if (!mergeSlider_.widgetInit(p + "gMergeSetValue", getGui(), a)) {
        missing_.push_back(p + "gMergeSetValue");
        return false;
    }
    NUX::COMMON::adoptWidget(mergePanel, mergeSlider_.container);
    mergeSlider_.maximum = 1.0f;
    mergeSlider_.minimum = 0.0f;
    mergeSlider_.defaultValue = 0.5f;
    mergeSlider_.step = 0.05f;
    mergeSlider_.setValue(0.5f, false);
    // The delegate is kept in a member because releasePicking compares the view's callback with it
    // to see whether the view still calls this page.
    pickHook_ = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwCutToothAcceptPolylinePage::onScenePickCenter>));
    bindClick<&gwCutToothAcceptPolylinePage::onApply>(apply_, this);
    if (!gwDisplaySG::widgetsInit())
        return false;
    linesPlacement_.connect(&scene.root(), false);
    if (applicationInterface* app = frameworkApplication()) {
        using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
        // Apply and the slider follow one rule with two inputs, the current state and the busy
        // flag. Whoever changes either input need not know about these widgets.
        applyRule_.addEntry("CURRENT_STATE", static_cast<link*>(&app->stateManager->currentState));
        applyRule_.addEntry("BUSY", static_cast<link*>(&app->stateManager->busy));
        applyRule_.evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate1(
            this, NUX::SYSTEM::stubOf<&gwCutToothAcceptPolylinePage::evaluateApply>,
            NUX::SYSTEM::toArgument(&applyRule_)));
        apply_->enabled.connect(&applyRule_, true);
        mergeSlider_.enabled.connect(&applyRule_, true);
        // Evaluated once by hand so that both widgets start out right instead of waiting for the
        // first change of an input.
        applyRule_.setDirty();
        applyRule_.evaluate();
    }
    setGuiLanguage();
    return true;
}

// True while this page's state is the current one and nothing is busy; without an application it
// is false, so the widgets stay off.
void gwCutToothAcceptPolylinePage::evaluateApply(engineBool* rule)
{
    applicationInterface* app = frameworkApplication();
    rule->setValue(app != nullptr && app->stateManager->currentState.cV() == pageState &&
                   !app->stateManager->busy.cV());
}

// Called at the end of widgetsInit and again on each show, so a changed language takes effect on
// re-entry. The null checks cover a call made before the widgets were found.
void gwCutToothAcceptPolylinePage::setGuiLanguage()
{
    if (toolbox_ != nullptr)
        toolbox_->setCaption(text(toolboxText), true);
    if (apply_ != nullptr)
        apply_->setCaption(text(applyText), true);
    mergeSlider_.setCaption(text(mergeSliderText));
    mergeSlider_.setToolTip(text(mergeSliderText));
}

// Picking is released first, while the view still has this page's arch registered. Emptying the
// list of outlines that enclose nothing also lifts the block on Next until a merge reports again.
void gwCutToothAcceptPolylinePage::onNew()
{
    releasePicking();
    gwDisplaySG::onNew();
    networkNodes_.clear();
    enclosingNothing_.clear();
}

// Loads the jaw's record into the working record and shows the arch. It leaves early while a
// worker runs, because the cut reads and writes that same working record and must not have it
// replaced underneath.
void gwCutToothAcceptPolylinePage::show()
{
    gwDisplaySG::show();
    separationCase* c = owner_.caseData();
    applicationInterface* app = frameworkApplication();
    if (c == nullptr || app == nullptr || running_.load())
        return;
    const unsigned int jaw = owner_.getJaw();
    toothSegmentationDescriptor* record = c->jawRecord(jaw);
    const NUX::MESH::EDITING::editMeshNode* mesh = c->archMesh(jaw);
    if (record == nullptr || mesh == nullptr)
        return;
    // Old lines, picking and warnings go before the new jaw is loaded; the picking test relies on
    // the arch still being the one registered.
    onNew();
    toothSegmentationDescriptor& w = owner_.working();
    for (int t = 0; t < toothSegmentationDescriptor::toothCount; ++t) {
        w.userOutlines[t] = record->userOutlines[t];
        w.cutOutlines[t] = record->cutOutlines[t];
        w.localOrigo[t] = record->localOrigo[t];
        w.rotationCenters[t] = record->rotationCenters[t];
        w.dimensions[t].copyDimensions(record->dimensions[t]);
    }
    // Cycles and trim-line manager are taken over together, as they describe the same network; a
    // merge likewise replaces both at once.
    w.cycles = record->cycles;
    w.trimLineManager.clear();
    w.trimLineManager = record->trimLineManager;
    // This clone is the mesh that Apply copies for the merge and that the cut later works on, so
    // the case's own arch mesh is not the one worked on.
    w.gingiva[0] = *mesh;
    // The page draws its own copy: the cut empties the working record when it ends.
    arch_ = *mesh;
    arch_.invalidateRenderData();
    scene.addModelFromMesh(NUX::COMMON::displaySG::MESH_MODEL, workSheet::CROWN_SET(jaw & 1u), 0, &arch_, 0, 0);
    scene.changeRotationCenter(0, 0, this);
    setView(jaw == 0 ? CAM_VIEW_FRONT : CAM_VIEW_BACK, false);
    mergeSlider_.setValue(0.5f, false);
    setGuiLanguage();
    // A click on the arch turns the view about that point.
    if (NUX::GUI::sceneView* view = getSceneView()) {
        view->setManipulator(nullptr);
        view->addPickable(&arch_);
        view->pickCallback = pickHook_;
        picking_ = true;
    }
    // A stored network is drawn as it is, without a new merge. An empty one means there is nothing
    // to show yet, so a merge starts as if Apply had been clicked; the event is unused, hence
    // null.
    if (!w.trimLineManager.polylines.empty())
        drawNetwork();
    else
        onApply(nullptr);
}

// Runs merge on a new thread and returns false with both flags lowered again if it does not start.
// The caller must have filled the merge members beforehand, as the worker may read them from the
// moment it is resumed.
bool gwCutToothAcceptPolylinePage::startWorker()
{
    applicationInterface* app = frameworkApplication();
    worker_ = std::make_unique<NUX::SYSTEM::thread>(
        NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
            new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwCutToothAcceptPolylinePage::merge>)),
        true);
    running_ = true;
    app->stateManager->busy = true;
    app->stateManager->progress.setValue(1.0f);
    if (worker_->resume())
        return true;
    running_ = false;
    app->stateManager->busy = false;
    std::puts("gwCutToothAcceptPolyline::onApply the worker could not be started");
    return false;
}

void gwCutToothAcceptPolylinePage::onApply(const NUX::SYSTEM::INPUT::inputEvent*)
{
    applicationInterface* app = frameworkApplication();
    // Never waits: a merge or a cut that runs keeps Apply off until it ends.
    if (app == nullptr || running_.load() || app->stateManager->busy.cV())
        return;
    // Any earlier merge has ended by now, since the running flag was clear; its thread object goes
    // before the members it used are filled anew.
    worker_.reset();
    const toothSegmentationDescriptor& w = owner_.working();
    // The worker gets its own copies of the outlines and the mesh, so the working record stays
    // unchanged and drawable until onMergeDone takes the result over.
    mergeRecord_.onNew();
    mergeRecord_.userOutlines = w.userOutlines;
    mergeMesh_ = w.gingiva[0];
    mergeEnclosing_.clear();
    // The slider is read here on the GUI thread and turned into a ring count, so the worker never
    // touches a widget.
    bandRings_ = mergeBandRings(mergeSlider_.getValue());
    if (!startWorker())
        NUX::SYSTEM::winBase::messageBox(wstring(app->getCaption()), text(startFailedText),
                                         NUX::GUI::MB::OK | NUX::GUI::MB::ICONERROR);
}

// Worker thread body. Results stay in the merge members, and the post must remain the last step
// because onMergeDone starts reading them once it has joined this thread.
void gwCutToothAcceptPolylinePage::merge()
{
    mergeUserOutlines(mergeRecord_, int(owner_.getJaw()), mergeMesh_, mergeEnclosing_, bandRings_);
    NUX::SYSTEM::guiQueue::post(this, [this] { onMergeDone(); });
}

void gwCutToothAcceptPolylinePage::onMergeDone()
{
    applicationInterface* app = frameworkApplication();
    // The post is sent from inside the worker, which may still be returning; joining it makes the
    // merge members safe to read and the thread object safe to destroy.
    if (worker_)
        worker_->wait();
    worker_.reset();
    ++merges_;
    toothSegmentationDescriptor& w = owner_.working();
    w.trimLineManager = mergeRecord_.trimLineManager;
    w.cycles = mergeRecord_.cycles;
    enclosingNothing_ = mergeEnclosing_;
    // Assigning an empty node drops the mesh copy, which is needed only during the merge; the next
    // Apply makes a fresh one.
    mergeMesh_ = NUX::MESH::EDITING::editMeshNode();
    running_ = false;
    app->stateManager->progress.setValue(100.0f);
    app->stateManager->busy = false;
    drawNetwork();
    if (!enclosingNothing_.empty())
        NUX::SYSTEM::winBase::messageBox(wstring(app->getCaption()), enclosingNothingMessage(),
                                         NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
}

// Builds the warning text followed by a line with the crown numbers. Two teeth numbered 11 and 12
// give "11, 12": the separator is put before each number except the first.
wstring gwCutToothAcceptPolylinePage::enclosingNothingMessage() const
{
    wstring numbers;
    for (unsigned int n : crownNumbers(int(owner_.getJaw()), numbering(), enclosingNothing_))
        numbers += (numbers.empty() ? u"" : u", ") + NUX::OS::fromUtf8(std::to_string(n));
    return text(enclosingNothingText) + u"\n" + text(toothText) + u" " + numbers;
}

// Rebuilds the line nodes from the working record, so it has to be called after each change of the
// network. One node is made per polyline and per edge: 5 polylines and 7 edges give 12 nodes, the
// count drawnNetworkLines returns.
void gwCutToothAcceptPolylinePage::drawNetwork()
{
    networkNodes_.clear();
    const auto& manager = owner_.working().trimLineManager;
    const std::vector<std::uint8_t> none;
    auto add = [&](const NUX::SEGMENTATION::outlinePolyline& p, const NUX::CORE::color& colour) {
        std::vector<NUX::MATH::point3<float>> pts;
        for (const auto& cp : p.controlPoints)
            pts.push_back(cp.position);
        auto node = std::make_unique<NUX::MESH::EDITING::polylineNode>();
        setLineColour(*node, colour);
        node->init(pts, none, none, false);
        node->connect(&linesPlacement_, false);
        networkNodes_.push_back(std::move(node));
    };
    for (const auto& p : manager.polylines)
        add(p, NUX::CORE::color(255, 255, 0, 255));
    for (const auto& e : manager.edges)
        add(e.polyline, NUX::CORE::color(0, 255, 255, 255));
    refresh();
}

void gwCutToothAcceptPolylinePage::onPrev(const NUX::SYSTEM::INPUT::inputEvent*)
{
    releasePicking();
    refresh();
}

// May be called repeatedly: the picking flag makes a second call do nothing. Every way off the
// page handled here, back, a successful cut or a reset, goes through it.
void gwCutToothAcceptPolylinePage::releasePicking()
{
    NUX::GUI::sceneView* view = getSceneView();
    if (!picking_ || view == nullptr)
        return;
    // The arch drawn here is no pick target of the pages that follow.
    view->removePickable(&arch_);
    // The callback is cleared only if it is still this page's; one set by someone else in the
    // meantime is left in place.
    if (view->pickCallback == pickHook_)
        view->pickCallback = {};
    picking_ = false;
}

// Tests the ray against each face in turn (Möller-Trumbore) and keeps the nearest hit, so the cost
// grows with the face count. On a miss it returns false and leaves the output point untouched.
bool gwCutToothAcceptPolylinePage::firstHitOnArch(const NUX::MATH::point3<float>& from,
                                                  const NUX::MATH::point3<float>& sight,
                                                  NUX::MATH::point3<float>& hit) const
{
    using point = NUX::MATH::point3<float>;
    // With a unit direction, the ray parameter t below is a plain length in mesh units, which the
    // fixed step back of 0.05 also relies on.
    const point d = sight.normalized();
    // Start a little before the picked point, in case it lies on this arch.
    const point o = from - d * 0.05f;
    float best = std::numeric_limits<float>::max();
    for (NUX::ulong32 f = 0; f < arch_.fn(); ++f) {
        const point a = arch_.vPos(f, 0), e1 = arch_.vPos(f, 1) - a, e2 = arch_.vPos(f, 2) - a;
        const point p = d.cross(e2);
        const float det = e1.dot(p);
        // A determinant near zero means the ray runs parallel to the face or the face has no area,
        // and dividing by it would give meaningless values. The sign is ignored, so faces seen
        // from behind count as hits too.
        if (std::fabs(det) < 1e-12f)
            continue;
        const point t0 = o - a;
        const float u = t0.dot(p) / det;
        if (u < 0.0f || u > 1.0f)
            continue;
        const point q = t0.cross(e1);
        const float v = d.dot(q) / det, t = e2.dot(q) / det;
        // The sum must be tested as well: u = 0.7 and v = 0.5 are each within 0 to 1, but their
        // sum of 1.2 lies outside the triangle. A negative t would be a hit behind the start.
        if (v >= 0.0f && u + v <= 1.0f && t >= 0.0f && t < best)
            best = t;
    }
    if (best == std::numeric_limits<float>::max())
        return false;
    // Measured from the shifted start, not from the picked point: if that point lies on the arch,
    // t is about 0.05 and the result is the picked point again.
    hit = o + d * best;
    return true;
}

void gwCutToothAcceptPolylinePage::onScenePickCenter()
{
    applicationInterface* app = frameworkApplication();
    NUX::GUI::sceneView* view = getSceneView();
    if (app == nullptr || view == nullptr || running_.load() || app->stateManager->busy.cV() ||
        app->stateManager->currentState.cV() != pageState || arch_.fn() == 0)
        return;
    // The view picks among every mesh registered with it, hidden ones too
    // (the other arch may lie in front): the point that counts is where the
    // line of sight through the pick meets the arch shown.
    NUX::MATH::point3<float> centre;
    if (!firstHitOnArch(view->pickedPoint, viewEyeDirection(*view) * -1.0f, centre))
        return;
    const NUX::MESH::meshBox box = arch_.getEditMesh()->computeBoundingBox();
    // The zoom stays; the arch stays inside the depth range.
    const float distance = view->distance;
    // The size passed is half the diagonal of the arch's box: 60 by 50 by 20 has a diagonal of
    // about 80.6 and gives 40.3. The viewing distance is saved before and written back after, in
    // case framing changes it.
    view->frame(centre, (box.max - box.min).length() * 0.5f);
    view->distance = distance;
    ++recentred_;
}

// Checks that a cut may start, lends the drawn outlines to the case's record and starts the
// worker. From then until onCutDone the worker uses the working record and the jaw's record
// through pointers, so nothing else may change them.
void gwCutToothAcceptPolylinePage::onNext(const NUX::SYSTEM::INPUT::inputEvent*)
{
    separationCase* c = owner_.caseData();
    applicationInterface* app = frameworkApplication();
    if (c == nullptr || app == nullptr || running_.load() || app->stateManager->busy.cV())
        return;
    const unsigned int jaw = owner_.getJaw();
    toothSegmentationDescriptor* record = c->jawRecord(jaw);
    const NUX::MESH::EDITING::editMeshNode* mesh = c->archMesh(jaw);
    if (record == nullptr || mesh == nullptr)
        return;
    if (!enclosingNothing_.empty()) {
        NUX::SYSTEM::winBase::messageBox(wstring(app->getCaption()), enclosingNothingMessage(),
                                         NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
        return;
    }
    // The cut takes the teeth to cut from the case's record: it gets the
    // outlines shown here, the previous ones kept in case the cut fails.
    owner_.keepPreviousOutlines(*record);
    record->userOutlines = owner_.working().userOutlines;
    c->releaseScene();
    {
        // Messages of an earlier run are removed before the start, since the new worker may add
        // its own as soon as it runs.
        std::lock_guard<std::mutex> lock(messagesLock_);
        messages_.clear();
    }
    gwCutToothAcceptPolyline::cutInput in;
    in.jaw = int(jaw);
    in.working = &owner_.working();
    in.jawRecord = record;
    in.archMesh = mesh;
    in.measuring = c->measuring(jaw);
    in.numbering = numbering();
    in.progress = &app->stateManager->progress;
    in.application = app;
    running_ = true;
    app->stateManager->busy = true;
    app->stateManager->progress.setValue(1.0f);
    // The callback runs on the cut's worker, so it just posts the result; joining the worker from
    // within it would make the thread wait for itself.
    const bool started = cut_.start(in, [this](gwCutToothAcceptPolyline::cutResult r) {
        NUX::SYSTEM::guiQueue::post(this, [this, r] { onCutDone(r); });
    });
    // No callback will come in this case, so what onCutDone would undo is undone here: the flags
    // and the outlines lent to the case's record.
    if (!started) {
        running_ = false;
        app->stateManager->busy = false;
        owner_.restorePreviousOutlines(*record);
        std::puts("gwCutToothAcceptPolyline::onNext the cut could not be started");
        NUX::SYSTEM::winBase::messageBox(wstring(app->getCaption()), text(startFailedText),
                                         NUX::GUI::MB::OK | NUX::GUI::MB::ICONERROR);
    }
    refresh();
}

// Ends a cut on the GUI thread: success hands over to the next state, failure gives the case its
// previous outlines back and stays on the page.
void gwCutToothAcceptPolylinePage::onCutDone(gwCutToothAcceptPolyline::cutResult result)
{
    applicationInterface* app = frameworkApplication();
    separationCase* c = owner_.caseData();
    cut_.wait();
    running_ = false;
    lastResult_ = result;
    const unsigned int jaw = owner_.getJaw();
    std::vector<std::pair<gwCutToothAcceptPolyline::messageKind, wstring>> said;
    {
        std::lock_guard<std::mutex> lock(messagesLock_);
        // Swapped out under the lock so that the message boxes below are shown without holding it.
        said.swap(messages_);
    }
    app->stateManager->progress.setValue(100.0f);
    app->stateManager->busy = false;
    if (result == gwCutToothAcceptPolyline::CUT_OK) {
        std::vector<wstring> files = cut_.droppedFiles;
        c->discardStagedWork(jaw, files);
        c->deleteAfterSave(files);
        // The cut succeeded, so the new outlines stay in the case's record and the kept ones are
        // no longer needed for a restore.
        owner_.clearPreviousOutlines();
        releasePicking();
        app->stateManager->changeTo(gwWizardContainerSeparation::localOrigoState);
        return;
    }
    if (toothSegmentationDescriptor* record = c->jawRecord(jaw))
        owner_.restorePreviousOutlines(*record);
    for (const auto& [kind, textSaid] : said) {
        // Questions are skipped because the boxes here offer nothing but OK and no answer would be
        // passed back.
        if (kind == gwCutToothAcceptPolyline::MESSAGE_QUESTION)
            continue;
        NUX::SYSTEM::winBase::messageBox(wstring(app->getCaption()), textSaid,
                                         kind == gwCutToothAcceptPolyline::MESSAGE_ERROR
                                             ? NUX::GUI::MB::OK | NUX::GUI::MB::ICONERROR
                                             : NUX::GUI::MB::OK | NUX::GUI::MB::ICONINFORMATION);
    }
    drawNetwork();
}
