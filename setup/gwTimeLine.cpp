/*
 * Runs the page on which a jaw's virtual setup is divided into stages. Entering the page resets it
 * and starts a preparation thread, which copies the jaw's setup into the page's own virtualSetup,
 * builds the position records in timeLine and lists them in the stage tree. Selecting a row draws
 * a position, or the pair around a group item with its limits, and edited limits go back through
 * the modifier. Next counts the stages, asks, and starts a second thread that stages the jaw and
 * leaves for state 0. Both threads share virtualSetup, timeLine, modifier and tree with the GUI
 * thread: `building` and the state manager's busy flag hold the handlers off, and tree or scene
 * work on a thread is done under the GUI mutex.
 */
#include "setup/gwTimeLine.h"

#include "attachments/label3dModifierInterface.h"
#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/thread.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/applicationStateManagerInterface.h"
#include "framework_types/pages/gwPreview.h"
#include "framework_types/workSheet.h"
#include "setup/carryParts.h"
#include "setup/setupDescriptor.h"
#include "setup/setupJobs.h"
#include "setup/virtualSetupModifier.h"

#include <cstdio>

using NUX::ulong32;
using NUX::COMMON::displaySG;
using NUX::MATH::matrix4;
using NUX::MESH::EDITING::editMeshNode;
using NUX::SYSTEM::INPUT::inputEvent;
namespace MB = NUX::GUI::MB;

namespace {

// Length of one wait for the GUI mutex. lockGui looks at stop_ between waits, so a worker blocked
// there notices stopWorkers after about 50 ms at the latest.
constexpr ulong32 lockSliceMs = 50;
const std::string ownerPrefix = "gwClearAligner_";

applicationInterface* app()
{
    return winInterface::frameworkApplication();
}

int ask(const NUX::wstring& text, int style)
{
    const applicationInterface* a = app();
    return NUX::SYSTEM::winBase::messageBox(a != nullptr ? NUX::wstring(a->getCaption()) : NUX::wstring(),
                                            text, style);
}

// One row per entry of limitFields, and the row number is the field's index everywhere below. The
// maximum stands before the minimum: {359.99, 0, 5, 1} allows 0 to 359.99, starts at 5 and steps
// by 1. rotationGroup picks the panel that takes the field, so row 6 stands with the rotations and
// row 7 with the translations.
struct fieldSpec {
    const char* name;
    float maximum, minimum, defaultValue, step;
    bool rotationGroup;
};
// Limits 0 to 5, then the tooth maximum movement and the number of models.
const fieldSpec fieldSpecs[8] = {
    {"gwTimeLine_gStageDistance_0", 359.99f, 0.0f, 5.0f, 1.0f, true},
    {"gwTimeLine_gStageDistance_1", 359.99f, 0.0f, 5.0f, 1.0f, true},
    {"gwTimeLine_gStageDistance_2", 359.99f, 0.0f, 5.0f, 1.0f, true},
    {"gwTimeLine_gStageDistance_3", 2.0f, 0.0f, 0.3f, 0.05f, false},
    {"gwTimeLine_gStageDistance_4", 2.0f, 0.0f, 0.3f, 0.05f, false},
    {"gwTimeLine_gStageDistance_5", 2.0f, 0.0f, 0.3f, 0.05f, false},
    {"gwTimeLine__gToothMaxMovement", 2.0f, 0.0f, 0.3f, 0.05f, true},
    {"gwTimeLine__gNumberModels", 999.0f, 1.0f, 5.0f, 1.0f, false},
};

} // namespace

// ---- gwTimeLine

gwTimeLine::gwTimeLine(gwWizardContainerTimeLine* container, NUX::CAM::trackballNode* trackball)
    : gwDisplaySG(container, trackball, "gwTimeLine", myState), container_(container)
{
}

gwTimeLine::~gwTimeLine()
{
    // Both threads run methods of this object, so they must have ended before its members are
    // destroyed.
    stopWorkers();
}

std::uint32_t gwTimeLine::jaw() const
{
    // Masked to 0 or 1, which lets callers use it as a jaw index without a further check; a page
    // without a container works on jaw 0.
    return container_ != nullptr ? container_->jaw.cV() & 1u : 0u;
}

setupDescriptor* gwTimeLine::targetSetup() const
{
    // Null when the case access supplies no setupOf, so callers have to test the result.
    return caseAccess.setupOf ? caseAccess.setupOf(jaw()) : nullptr;
}

bool gwTimeLine::widgetsInit()
{
    if (!loadDescriptor("gwTimeLine", ownerPrefix))
        return false;
    missing_.clear();
    toolbox_ = findWidget(ownerPrefix + "gToolboxConfig");
    combobox_ = findWidget<NUX::GUI::combobox>(ownerPrefix + "gComboboxConfig");
    transitionPanel_ = findWidget(ownerPrefix + "gTransitionPanel");
    panelGroup_ = findWidget(ownerPrefix + "gWidgetgroup");
    title_ = findWidget<NUX::GUI::label>(ownerPrefix + "gLabelTitle");
    maxPanel_ = findWidget(ownerPrefix + "gPanelMax");
    rotationGroup_ = findWidget(ownerPrefix + "gWgRot");
    translationGroup_ = findWidget(ownerPrefix + "gWgTra");
    NUX::GUI::widget* treePanel = findWidget(ownerPrefix + "gTreePanel");
    NUX::GUI::widget* previewPanel = findWidget(ownerPrefix + "gPreviews");
    // All lookups stand before this test, because the code below uses the found widgets without
    // null checks.
    if (!reportMissing("gwTimeLine"))
        return false;

    applicationInterface* a = app();
    NUX::GUI::guiController* gui = getGui();
    using NUX::SYSTEM::stubOf;
    using handler = void (*)(void*, NUX::SYSTEM::argument, NUX::SYSTEM::argument, NUX::SYSTEM::argument,
                             NUX::SYSTEM::argument, NUX::SYSTEM::argument);
    // The delegate carries just `this`, so a handler learns which field changed from the stub that
    // was called. Entry k must therefore stay the handler of limitFields[k].
    const handler handlers[8] = {stubOf<&gwTimeLine::onLimit0>, stubOf<&gwTimeLine::onLimit1>,
                                 stubOf<&gwTimeLine::onLimit2>, stubOf<&gwTimeLine::onLimit3>,
                                 stubOf<&gwTimeLine::onLimit4>, stubOf<&gwTimeLine::onLimit5>,
                                 stubOf<&gwTimeLine::onLimit6>, stubOf<&gwTimeLine::onLimit7>};
    for (int k = 0; k < 8; ++k) {
        const fieldSpec& s = fieldSpecs[k];
        gSetValue& f = limitFields[static_cast<std::size_t>(k)];
        if (!f.widgetInit(s.name, gui, a)) {
            missing_.push_back(s.name);
            return reportMissing("gwTimeLine");
        }
        NUX::COMMON::adoptWidget(s.rotationGroup ? rotationGroup_ : translationGroup_, f.container);
        f.minimum = s.minimum;
        f.maximum = s.maximum;
        f.defaultValue = s.defaultValue;
        f.step = s.step;
        f.showSlider(false, true);
        f.setCaptionColor(NUX::CORE::color(255, 255, 255, 255));
        f.setValue(s.defaultValue, false);
        // Bound after the default value is set, so setting up the fields cannot reach
        // onLimitChanged.
        f.valueChangeDelegate =
            NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(new NUX::SYSTEM::delegate(this, handlers[k]));
    }
    limitFields[7].showDefaultButton(false);
    limitFields[7].decimals = 0;
    limitFields[6].showDefaultButton(true);
    transitionPanel_->setVisible(false);

    for (int k = 0; k < 2; ++k) {
        auto& preview = previews[static_cast<std::size_t>(k)];
        preview = std::make_unique<gwPreview>(this, "gwTimeLine_Preiew" + std::to_string(k), false, true,
                                              getTrackball(), true);
        preview->markInitialised();
        // A preview whose init fails is not attached but stays in `previews`, since onNew and the
        // selection code use both entries without testing them.
        if (preview->init())
            preview->attachTo(previewPanel);
    }

    // A stage tree that fails to load does not fail the page: it is left without handler and
    // visible state, and the result comes from gwDisplaySG::widgetsInit below.
    if (stageTree.widgetsInit(*gui, a, "gwTimeLine_gVsTree_", treePanel)) {
        // The stage tree lists positions; adding and deleting them belongs to
        // the teeth-position workspace. The export is offered here.
        stageTree.showAdd() = false;
        stageTree.showDelete() = false;
        // The upper handler is enough for either jaw, because this tree puts its items in the
        // upper tree whichever jaw is being staged.
        stageTree.setUpperSelectHandler(
            myState, NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
                         new NUX::SYSTEM::delegate(this, stubOf<&gwTimeLine::showStageToothMovement>)));
        stageTree.addVisibleState(myState);
    }
    NUX::SYSTEM::INPUT::inputEventDelegate choose(this, stubOf<&gwTimeLine::applyStagingPreset>);
    combobox_->registerInputEventCallBack(NUX::SYSTEM::INPUT::SELECTION_CHANGE, choose);
    const bool ok = gwDisplaySG::widgetsInit();
    setGuiLanguage();
    return ok;
}

void gwTimeLine::setGuiLanguage()
{
    applicationInterface* a = app();
    if (a == nullptr || combobox_ == nullptr)
        return;
    if (auto* box = dynamic_cast<NUX::GUI::toolbox*>(toolbox_))
        box->setCaption(a->getText(configurationText), true);
    const NUX::wstring head = a->getText(limitText) + u" - ";
    const NUX::wstring captions[6] = {
        a->getText(tipText),       a->getText(rotationText),
        a->getText(torqueText),    a->getText(buccalText) + u" - " + a->getText(lingualText),
        a->getText(extrusionText), a->getText(mesialText) + u" - " + a->getText(distalText),
    };
    // Field k takes captions[k], so the order of the captions has to follow fieldSpecs: three
    // rotations, then three translations.
    for (int k = 0; k < 6; ++k) {
        limitFields[static_cast<std::size_t>(k)].setCaption(head + captions[k]);
        limitFields[static_cast<std::size_t>(k)].setToolTip(head + captions[k]);
    }
    limitFields[6].setCaption(a->getText(maxMovementText));
    limitFields[6].setToolTip(a->getText(maxMovementText));
    limitFields[7].setCaption(a->getText(numberModelsText));
    limitFields[7].setGuiLanguage();
    stageTree.setGuiLanguage();
}

bool gwTimeLine::update()
{
    // The export's report and the window's release happen here, on the GUI
    // thread.
    stageTree.finishExport();
    return gwDisplaySG::update();
}

void gwTimeLine::draw() {}

void gwTimeLine::onNew()
{
    applicationInterface* a = app();
    if (a == nullptr || previews[0] == nullptr)
        return;
    // The workers come first: they write virtualSetup, timeLine and the tree, all of which are
    // emptied below.
    stopWorkers();
    for (auto& p : previews)
        p->onNew();
    // Cleared before timeLine.onNew(), because the position items carry pointers to the time
    // line's records. shownModels holds such pointers too and is reset for the same reason.
    stageTree.clear();
    for (auto& f : limitFields)
        f.onNew();
    virtualSetup.onNew();
    timeLine.onNew();
    for (auto& m : previewMeshes)
        m.clear();
    shownModels = {};
    shownTo = shownFrom = 0;
    presets.clear();
    scene.clear();
    // A fresh modifier for the jaw chosen now. It works on the page's own virtualSetup, still
    // empty here, while `setup` refers to the jaw's setup; rebuildFromSetup fills the copy later.
    modifier = std::make_unique<virtualSetupModifier>(jaw());
    modifier->owner = a;
    modifier->gingiva.owner = a;
    modifier->virtualSetup = &virtualSetup;
    modifier->setup = targetSetup();
    if (transitionPanel_ != nullptr)
        transitionPanel_->setVisible(false);
    if (title_ != nullptr)
        title_->setCaption(NUX::wstring(), true);
}

void gwTimeLine::show()
{
    applicationInterface* a = app();
    if (a == nullptr || combobox_ == nullptr)
        return;
    // Also ends the workers of an earlier visit, so the thread started below is the one
    // preparation running.
    onNew();
    gwDisplaySG::show();
    setView(jaw() == 0 ? CAM_VIEW_BOTTOM : CAM_VIEW_TOP, false);
    transitionPanel_->setVisible(false);
    limitFields[7].decimals = 0;

    // The configurations, the default one chosen.
    combobox_->clear();
    NUX::wstring chosen;
    if (caseAccess.presets)
        caseAccess.presets(presets, chosen);
    // Stays -1 when no preset bears the chosen name; the limit fields then fall back to a default
    // stagingLimits and confirmStaging passes no preset. Should two presets share the name, the
    // later one is selected.
    int selected = -1;
    for (std::size_t i = 0; i < presets.size(); ++i) {
        combobox_->addItem(presets[i].name, u"RES_BUILD_MODEL32", int(i), false);
        if (presets[i].name == chosen)
            selected = int(i);
    }
    combobox_->select(selected);
    setGuiLanguage();
    if (container_ != nullptr)
        container_->refreshGui();
    if (caseAccess.releaseStages)
        caseAccess.releaseStages(jaw());

    a->stateManager->progress.setValue(1.0f);
    // Both flags are raised before the thread starts. While either is set, showStageToothMovement,
    // onLimitChanged and confirmStaging return at once and so keep off the data the worker is
    // replacing.
    building = true;
    a->stateManager->busy = true;
    preparationThread_ = std::make_unique<NUX::SYSTEM::thread>(
        NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
            new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwTimeLine::rebuildStagesWorker>)),
        true);
    preparationThread_->resume();
}

// Ends both workers and releases their threads. The flag is looked at in lockGui: a worker waiting
// for the GUI mutex gives up and skips that step, so the GUI thread can wait here even while it
// holds the mutex. A computation under way, such as loading models, still runs to its end. The
// flag is lowered again afterwards, or the next worker could never take the mutex.
void gwTimeLine::stopWorkers()
{
    stop_ = true;
    for (auto* t : {&stagingThread_, &preparationThread_})
        if (*t) {
            (*t)->wait();
            t->reset();
        }
    stop_ = false;
}

// Unlike stopWorkers this lets the workers finish their GUI steps. The caller must not hold the
// GUI mutex, or it would wait for a worker that is itself waiting for that mutex.
void gwTimeLine::waitWorkers()
{
    for (auto* t : {&stagingThread_, &preparationThread_})
        if (*t)
            (*t)->wait();
}

// True means the mutex is held and unlockGui must follow; false means it is not held, because
// there is no GUI or a stop was asked for, and the caller must skip its GUI work.
bool gwTimeLine::lockGui()
{
    NUX::GUI::guiController* gui = getGui();
    if (gui == nullptr)
        return false;
    while (!stop_.load())
        if (gui->waitGuiMutex(lockSliceMs) == NUX::SYSTEM::mutex::waitObject)
            return true;
    return false;
}

void gwTimeLine::unlockGui()
{
    if (NUX::GUI::guiController* gui = getGui())
        gui->releaseGuiMutex();
}

// ---- the workers

void gwTimeLine::rebuildFromSetup()
{
    applicationInterface* a = app();
    setupDescriptor* setup = targetSetup();
    NUX::SYSTEM::callBack* progress = &a->stateManager->progress;
    // Without a setup for the jaw the page's virtualSetup stays as empty as onNew left it, and the
    // caller goes on with that.
    if (setup == nullptr || modifier == nullptr)
        return;
    progress->setValue(10.0f);
    const workSheet* sheet = a->getWorkSheet();
    if (setup->needToLoad() && sheet != nullptr && !sheet->modelSets.empty()) {
        NUX::wstring folder = sheet->modelSets[0]->getCasePath();
        // The folder is handed on with a closing separator: "cases/a" becomes "cases/a/", while
        // "cases/a/" and an empty path stay as they are.
        if (!folder.empty() && folder.back() != u'\\' && folder.back() != u'/')
            folder += u'/';
        loadSetupModels(*setup, a, folder, jaw(), false, 30.0f, progress);
    }
    progress->setValue(80.0f);
    if (setup->virtualSetup.isValid()) {
        std::vector<NUX::wstring> dropped;
        setup->virtualSetup.copyTo(virtualSetup, dropped);
    }
    // The order matters from here: the copy is filled before init() runs on it, and
    // rebuildAllLayers is given the segmentation that the loading above may just have supplied.
    // The bracket keys follow once the layers are rebuilt.
    modifier->setup = setup;
    modifier->virtualSetup = &virtualSetup;
    modifier->init();
    progress->setValue(85.0f);
    virtualSetup.rebuildAllLayers(jaw(), setup->segmentation);
    progress->setValue(94.0f);
    rebuildBracketKeys(*setup, *modifier);
    progress->setValue(98.0f);
}

void gwTimeLine::rebuildStagesWorker()
{
    applicationInterface* a = app();
    a->stateManager->progress.setValue(1.0f);
    rebuildFromSetup();
    // The stage records (a gingiva solve each) are made before the GUI is
    // locked; the tree items after.
    if (modifier != nullptr)
        gVsTimeLineTree::buildPositionRecords(*modifier, timeLine);
    if (lockGui()) {
        stageTree.setPositions(modifier.get(), &timeLine, jaw(), false);
        unlockGui();
    }
    a->stateManager->progress.setValue(99.0f);
    // Lowered before the second lock, because showStageToothMovement, called below, returns
    // without drawing while busy is set.
    a->stateManager->busy = false;
    if (lockGui()) {
        // The first pair shown: its group item, or the only position.
        std::size_t first = 0;
        if (const NUX::GUI::item* root = stageTree.getRoot(0))
            for (int i = 0; i < root->getItemCount(); ++i)
                if (gVsTimeLineTree::recordOf(root->getChildItemAtIndex(i)) == nullptr) {
                    // With the rows position, group, position this gives 1. When no two neighbours
                    // differ there is no group item and the index stays 0, the first position.
                    first = std::size_t(i);
                    break;
                }
        // `building` is still set here, so a selection event raised by this call is ignored. It is
        // lowered on the next line for the one direct call that draws the row.
        stageTree.selectItemAt(0, first);
        building = false;
        showStageToothMovement();
        unlockGui();
    }
    a->stateManager->progress.setValue(100.0f);
    // Repeated for the case in which the lock above was not obtained; otherwise the flag would
    // stay set and the page would go on ignoring its handlers.
    building = false;
    if (lockGui()) {
        refresh();
        unlockGui();
    }
}

void gwTimeLine::stagingWorker()
{
    applicationInterface* a = app();
    setupDescriptor* setup = targetSetup();
    label3dModifierInterface labels;
    stagingRun run;
    run.application = a;
    run.target = setup;
    run.working = &virtualSetup;
    run.modifier = modifier.get();
    run.labelModifier = &labels;
    run.progress = &a->stateManager->progress;
    // The long part, run without the GUI mutex so that the window stays responsive. The handlers
    // are kept out by `building` and busy, which confirmStaging raised.
    const std::vector<NUX::wstring> files = stageJaw(run);
    if (lockGui()) {
        if (workSheet* sheet = a->getWorkSheet(); sheet != nullptr && !sheet->modelSets.empty())
            sheet->modelSets[0]->addFilenameToDeleteAfterSave(files);
        if (caseAccess.stagesChanged)
            caseAccess.stagesChanged(jaw());
        for (auto& p : previews)
            p->onNew();
        // The tree goes before timeLine.onNew() as in onNew(), because its items point to the
        // records. The page is emptied under the lock so that the GUI thread cannot draw half of
        // it.
        stageTree.clear();
        scene.clear();
        virtualSetup.onNew();
        timeLine.onNew();
        for (auto& m : previewMeshes)
            m.clear();
        shownModels = {};
        setView(CAM_VIEW_TOP, false);
        unlockGui();
    }
    // Reached with or without the lock, so the busy flag is always lowered and state 0 requested.
    // `building` stays set, and the preparation worker of the next show() lowers it.
    a->stateManager->progress.setValue(100.0f);
    a->stateManager->busy = false;
    a->stateManager->changeNextLoopTo(ulong32(0));
    std::puts("thread end");
}

// ---- confirmation

bool gwTimeLine::confirmStaging()
{
    // True means that staging was started, not that it is done. Nothing starts without a setup or
    // modifier, while a worker is running, when a pair fits no stage count, or when the question
    // is answered with No.
    applicationInterface* a = app();
    setupDescriptor* setup = targetSetup();
    if (a == nullptr || modifier == nullptr || setup == nullptr || building.load() ||
        a->stateManager->busy.cV())
        return false;
    const int chosen = combobox_ != nullptr ? combobox_->getSelected() : -1;
    // Null without a valid choice: with three presets, 0 to 2 select one, while -1 gives null.
    const stagingLimits* preset =
        chosen >= 0 && std::size_t(chosen) < presets.size() ? &presets[std::size_t(chosen)].limits : nullptr;
    lastCounts_ = countStages(*modifier, preset);
    // A pair that no stage count fits is not staged: a time line with a gap
    // or 128 stages of movements beyond the limits would be wrong either way.
    const NUX::wstring unfit = unfitPairsText(a, *modifier, lastCounts_);
    if (!unfit.empty()) {
        ask(unfit, MB::OK | MB::ICONWARNING);
        return false;
    }
    if (ask(stagingQuestion(a, jaw(), *modifier, lastCounts_), MB::YESNO | MB::ICONQUESTION) == MB::IDNO)
        return false;
    building = true;
    a->stateManager->busy = true;
    // No earlier staging thread can still be held here: the stopWorkers call in onNew released it
    // when the page was entered.
    stagingThread_ = std::make_unique<NUX::SYSTEM::thread>(
        NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
            new NUX::SYSTEM::delegate(this, NUX::SYSTEM::stubOf<&gwTimeLine::stagingWorker>)),
        true);
    stagingThread_->resume();
    return true;
}

void gwTimeLine::onNext(const inputEvent*)
{
    confirmStaging();
}

void gwTimeLine::applyStagingPreset(const inputEvent*)
{
    const int chosen = combobox_ != nullptr ? combobox_->getSelected() : -1;
    if (chosen < 0 || std::size_t(chosen) >= presets.size())
        return;
    const stagingLimits& l = presets[std::size_t(chosen)].limits;
    // With filling_ set, onLimitChanged returns at once, so a preset changes what the fields show
    // but stores no limit in the modifier. Fields 0 to 2 take the rotations and 3 to 5 the
    // translations; translation[1], for example, goes to field 4.
    filling_ = true;
    for (int k = 0; k < 3; ++k) {
        limitFields[std::size_t(k)].setValue(l.rotation[k], false);
        limitFields[std::size_t(k) + 3].setValue(l.translation[k], false);
    }
    filling_ = false;
    refresh();
}

void gwTimeLine::fillLimitFields(std::uint64_t position)
{
    if (modifier == nullptr || modifier->layerAt(position) == nullptr)
        return;
    filling_ = true;
    // Below 1 the position was never staged and has no limits of its own, so the chosen
    // configuration's are shown, or the defaults without a choice. Otherwise its six stored limits
    // and its number of models are shown.
    if (modifier->numberModels(position) < 1) {
        const int chosen = combobox_ != nullptr ? combobox_->getSelected() : -1;
        const stagingLimits defaults;
        const stagingLimits& l = chosen >= 0 && std::size_t(chosen) < presets.size()
                                     ? presets[std::size_t(chosen)].limits
                                     : defaults;
        for (int k = 0; k < 3; ++k) {
            limitFields[std::size_t(k)].setValue(l.rotation[k], false);
            limitFields[std::size_t(k) + 3].setValue(l.translation[k], false);
        }
    } else {
        for (int k = 0; k < 6; ++k)
            limitFields[std::size_t(k)].setValue(modifier->stageLimit(position, k), false);
        limitFields[7].setValue(float(modifier->numberModels(position)), true);
    }
    filling_ = false;
}

void gwTimeLine::onLimitChanged(int k)
{
    applicationInterface* a = app();
    // Changes made by the code itself, or arriving while a worker runs, are not the user's and
    // must not be stored.
    if (filling_ || building.load() || a == nullptr || a->stateManager->busy.cV() || modifier == nullptr)
        return;
    // The limits of the shown pair's target position; the other two fields
    // show figures of the last count.
    if (k < 0 || k >= 6 || shownTo < 1 || modifier->layerAt(shownTo) == nullptr)
        return;
    if (modifier->numberModels(shownTo) < 1) {
        // A position never staged takes all six limits shown (the ones not
        // touched are not left at 0) and counts as staged, so the
        // confirmation keeps them instead of filling in the configuration's.
        for (int i = 0; i < 6; ++i)
            modifier->setStageLimit(shownTo, i, limitFields[std::size_t(i)].getValue());
        modifier->setNumberModels(shownTo, 1);
    }
    // For a position already staged this stores the edited limit alone. Example: editing field 3
    // of a position never staged stores all six and sets its count to 1; editing field 0
    // afterwards stores just field 0.
    modifier->setStageLimit(shownTo, k, limitFields[std::size_t(k)].getValue());
}

// ---- selection and drawing

void gwTimeLine::showModel(const transitionModelDescriptor* model)
{
    // Cleared before the test, so a null model leaves an empty scene instead of the previous one.
    scene.clear();
    if (model == nullptr || modifier == nullptr)
        return;
    const setupDescriptor* setup = modifier->setupOfJaw();
    const auto crownSet = static_cast<workSheet::CROWN_SET>(jaw());
    if (model->model.size() > 0 && model->model[0].fn() > 0)
        scene.addModelFromMesh(displaySG::MESH_MODEL, crownSet, 0,
                               const_cast<editMeshNode*>(&model->model[0]), 0, 0);
    if (setup == nullptr)
        return;
    for (int t = 0; t < 16; ++t) {
        bool extracted = false, reduced = false;
        // Without layers the teeth come straight from the segmentation; otherwise from the layer
        // the record names, which also tells whether the tooth is extracted there.
        const editMeshNode& tooth =
            virtualSetup.layers.empty()
                ? setup->segmentation.toothRoots[t]
                : virtualSetup.getToothModel(std::size_t(model->LayerIndexTo), t, setup->segmentation, true,
                                             extracted, reduced);
        if (tooth.fn() == 0)
            continue;
        // The next free index, read before adding. Teeth without a mesh are skipped, so it can
        // differ from t: if tooth 0 is empty, tooth 1 lands at index 0, and its own number is
        // passed separately.
        const std::size_t at = scene.getSize(displaySG::MESH_CROWN, crownSet);
        if (!scene.addModelFromMesh(displaySG::MESH_CROWN, crownSet, at, const_cast<editMeshNode*>(&tooth),
                                    static_cast<unsigned long>(t), 0))
            continue;
        // An extracted tooth keeps the transform it was added with; the others are moved to their
        // place in this position by the record's matrix.
        if (!extracted)
            if (displaySG::modelType* m = scene.getModelData(displaySG::MESH_CROWN, crownSet, at))
                m->transform = model->toothMatrices[std::size_t(t)];
    }
    scene.changeRotationCenter(0, 0, this);
}

void gwTimeLine::showStageToothMovement()
{
    applicationInterface* a = app();
    if (a == nullptr || a->stateManager->busy.cV() || building.load())
        return;
    NUX::GUI::item* row = stageTree.selectedItem(0);
    if (row == nullptr)
        return;
    // Panel, previews and title are reset before the row is examined, so the returns below leave
    // nothing of the former selection in them.
    transitionPanel_->setVisible(false);
    for (auto& m : previewMeshes)
        m.clear();
    for (auto& p : previews)
        p->onNew();
    shownModels = {};
    title_->setCaption(NUX::wstring(), true);
    if (const auto* record = static_cast<const transitionModelDescriptor*>(gVsTimeLineTree::recordOf(row))) {
        shownModels[0] = record;
        // A single position is both ends of the pair. The limit panel stays hidden, as there is no
        // movement to limit.
        shownFrom = shownTo = record->LayerIndexTo;
        if (record->model.size() > 0)
            previewMeshes[0] = record->model[0];
        showModel(record);
        return;
    }
    // A group item: the pair of positions around it.
    const NUX::GUI::item* parent = row->getParentItem();
    if (parent == nullptr)
        return;
    int at = -1;
    for (int i = 0; i < parent->getItemCount(); ++i)
        if (parent->getChildItemAtIndex(i) == row)
            at = i;
    // A group item stands between its two positions: at index 1 it takes row 0 as `from` and row 2
    // as `to`. If either neighbour carries no record, nothing is shown.
    const NUX::GUI::item* previous = at > 0 ? parent->getChildItemAtIndex(at - 1) : nullptr;
    const NUX::GUI::item* next = at >= 0 ? parent->getChildItemAtIndex(at + 1) : nullptr;
    const auto* from = static_cast<const transitionModelDescriptor*>(gVsTimeLineTree::recordOf(previous));
    const auto* to = static_cast<const transitionModelDescriptor*>(gVsTimeLineTree::recordOf(next));
    if (from == nullptr || to == nullptr)
        return;
    title_->setCaption(previous->getCaption() + u" - " + next->getCaption(), true);
    shownFrom = from->LayerIndexTo;
    // Set before fillLimitFields, and also the position to which onLimitChanged writes the edited
    // limits.
    shownTo = to->LayerIndexTo;
    shownModels = {from, to};
    const transitionModelDescriptor* pair[2] = {from, to};
    const NUX::wstring names[2] = {a->getText(fromText) + u": " + previous->getCaption(),
                                   a->getText(toText) + u": " + next->getCaption()};
    for (int k = 0; k < 2; ++k) {
        if (pair[k]->model.size() > 0)
            previewMeshes[std::size_t(k)] = pair[k]->model[0];
        // The pair itself is drawn in the work view; each preview names its side.
        if (NUX::GUI::label* label = getGui()->getLabel(previews[std::size_t(k)]->name + "_gNames"))
            label->setCaption(names[k], true);
    }
    fillLimitFields(shownTo);
    // The limits of the pair are there to be read and changed.
    transitionPanel_->setVisible(true);
    // The work view shows the target position of the pair; the starting one is kept in
    // previewMeshes[0].
    showModel(to);
}

void gwTimeLine::onLastMileRender()
{
    // The scene is drawn by the view; nothing more while a worker rebuilds it.
}

// ---- gwWizardContainerTimeLine

gwWizardContainerTimeLine::gwWizardContainerTimeLine(NUX::SYSTEM::winBase* window,
                                                     NUX::CAM::trackballNode* trackball)
    : gwWizardContainer(window, "gwWizardContainerTimeLine", trackball)
{
}

gwWizardContainerTimeLine::~gwWizardContainerTimeLine() = default;

bool gwWizardContainerTimeLine::widgetsInit()
{
    // owned_ keeps the page alive, `page` is the plain pointer used elsewhere. Owner, container
    // and scene view are set before widgetsInitWithPage, which is handed the page.
    owned_ = std::make_unique<gwTimeLine>(this, getTrackball());
    page = owned_.get();
    page->owner = this;
    page->container = this;
    page->setSceneView(getSceneView());
    // No previous state; Next stays in the state (the staging worker leaves
    // it); Cancel returns to the work page.
    setMyState(noState, gwTimeLine::myState, 0, gwTimeLine::myState);
    if (!widgetsInitWithPage(*page, int(titleText)))
        return false;
    setCommandWidthMinMax(320.0f, 400.0f);
    showWizardPanel(true);
    enableRulesInit();
    setGuiLanguage();
    return true;
}

bool gwWizardContainerTimeLine::enableRulesInit()
{
    applicationInterface* a = app();
    if (a == nullptr || a->stateManager == nullptr)
        return true;
    using link = NUX::SYSTEM::linkerBase<NUX::SYSTEM::dummyLinkerType>;
    displayRule_.addEntry("CURRENT_STATE", static_cast<link*>(&a->stateManager->currentState));
    displayRule_.evaluationDelegate = NUX::SYSTEM::sharedPointer<NUX::SYSTEM::delegate>(
        new NUX::SYSTEM::delegate1(this, NUX::SYSTEM::stubOf<&gwWizardContainerTimeLine::evaluateDisplay>,
                                   NUX::SYSTEM::toArgument(&displayRule_)));
    displayRule_.setDirty();
    // Evaluated once by hand, so the rule has a value before the first change of state.
    displayRule_.evaluate();
    return true;
}

void gwWizardContainerTimeLine::evaluateDisplay(NUX::SYSTEM::engineBase<bool>* rule)
{
    applicationInterface* a = app();
    const bool now = a != nullptr && a->stateManager->currentState.cV() == gwTimeLine::myState;
    rule->setValue(now);
    // show() resets the page and starts a thread, so it must run on entering the state and not at
    // each evaluation. For the states 0, myState, myState, 0, myState it runs at the second and
    // the fifth. shownInState_ is updated before the call, so an evaluation during show() is not
    // taken for another entry.
    const bool entered = now && !shownInState_;
    shownInState_ = now;
    if (entered)
        show();
}

void gwWizardContainerTimeLine::setGuiLanguage()
{
    gwWizardContainer::setGuiLanguage();
    refreshGui();
}

void gwWizardContainerTimeLine::show()
{
    if (page != nullptr)
        page->show();
    refreshGui();
}

void gwWizardContainerTimeLine::onNew()
{
    gwWizardContainer::onNew();
}

void gwWizardContainerTimeLine::onNext(const inputEvent* event)
{
    if (page != nullptr)
        page->onNext(event);
}

void gwWizardContainerTimeLine::onCancel(const inputEvent*)
{
    applicationInterface* a = app();
    if (a == nullptr)
        return;
    const NUX::wstring question = a->getText(cancelText) + u"\n" + a->getText(proceedText);
    // Anything but Yes keeps the page as it is, limits included.
    if (ask(question, MB::YESNO | MB::ICONQUESTION) != MB::IDYES)
        return;
    if (page != nullptr)
        page->onCancel(nullptr);
    onNew();
    setView(CAM_VIEW_TOP);
    a->stateManager->changeTo(ulong32(0));
}

bool gwWizardContainerTimeLine::checkSetupReady(bool quiet)
{
    applicationInterface* a = app();
    setupDescriptor* setup = page != nullptr ? page->targetSetup() : nullptr;
    if (a == nullptr)
        return false;
    // Returns to state 0 in either mode; `quiet` suppresses the message alone.
    auto refuse = [&](std::size_t text) {
        if (!quiet)
            ask(a->getText(text), MB::OK | MB::ICONQUESTION);
        a->stateManager->changeTo(ulong32(0));
        return false;
    };
    // Tested first, so a jaw without segmentation is reported as such and not as one without
    // movement. A missing page counts as a missing setup.
    if (setup == nullptr || !setup->segmentation.isValid())
        return refuse(noSegmentationText);
    if (setup->virtualSetup.everyLayerMoves())
        return true;
    return refuse(noMovementText);
}
