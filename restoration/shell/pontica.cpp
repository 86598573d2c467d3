/*
 * Builds the designer's toolbar tab and its step pages, moves between the pages and runs the
 * export. Toolbar items, pages, enable rules and states are tied together by one container index.
 * widgetsInit finds the items, makes the pages through factories, binds the clicks and links the
 * rules last, as these look at the pages. A click gives a page its neighbour states and changes
 * the application's state, while getNextState and getPrevState walk the chain of steps and ask
 * each page whether it can be shown. An export writes on a worker thread and reports back through
 * the GUI queue, with the busy flag holding the toolbar off meanwhile.
 */
#include "restoration/shell/pontica.h"

#include "restoration/steps/gwInsertionDirection.h"
#include "restoration/steps/gwAdaption.h"
#include "restoration/steps/gwConnection.h"
#include "restoration/steps/gwInterface.h"
#include "restoration/steps/gwPlacementCorrection.h"
#include "restoration/steps/gwShrinking.h"
#include "restoration/steps/gwMarginline.h"
#include "restoration/steps/gwMerging.h"
#include "restoration/steps/gwMySculpt.h"
#include "restoration/shell/winExport.h"
#include "restoration/steps/stepFrame.h"
#include "restoration/job/connectionDescriptor.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/gui/winBase.h"
#include "framework_types/applicationInterface.h"
#include "framework_types/gui/gwWizardContainer.h"
#include "framework_types/gui/winMainInterface.h"
#include "framework_types/workSheet.h"
#include "engine_types/system/guiQueue.h"

#include <chrono>
#include <cstdio>

namespace NUX::PONTICA {

namespace {

const std::string prefix = "pontica_";

struct toolbarEntry {
    const char* widget;
    int toolTip;
};
// By container index (the order of delegateInit).
constexpr std::array<toolbarEntry, pontica::containerCount> toolbar{{
    {"gChooseWork", 751}, {"gSculpt", 372}, {"gMarginline", 54}, {"gInsertionDirection", 732},
    {"gInterface", 716}, {"gPlacementCorrection", 779}, {"gAdaption", 780}, {"gShrinking", 728},
    {"gConnection", 729}, {"gMerging", 783},
}};

// The neighbour states each container is given at construction.
struct stateRow {
    NUX::ulong32 prev, next, cancel;
};
constexpr NUX::ulong32 none = pontica::noState;
// Rows follow the container index, and the click handlers later overwrite them. The numbers are
// not consecutive: row 6 is state 505 and leads to 507, so a neighbour cannot be found by adding
// one.
constexpr std::array<stateRow, pontica::containerCount> initialStates{{
    {1097, 1098, 1000}, {0, 0, 0}, {none, 502, 0}, {501, 503, 0}, {502, 504, 0},
    {503, 505, 0}, {504, 507, 0}, {505, 508, 0}, {507, 509, 0}, {508, 0, 0},
}};

// Gives -1 for a state that belongs to no page; containerOfState and possible() pass that on to
// getContainer as it is.
int indexOfState(NUX::ulong32 state)
{
    for (int i = 0; i < pontica::containerCount; ++i)
        if (pontica::stateOfIndex[i] == state)
            return i;
    return -1;
}

} // namespace

pontica::pontica() = default;

pontica::~pontica()
{
    // The export worker ends first, so that nothing it posts outlives us.
    if (exportThread_.joinable())
        exportThread_.join();
    // The cancel is final only after the join, because a running worker could still post
    // exportDone behind it.
    SYSTEM::guiQueue::cancel(this);
    for (auto& rule : exportRules_)
        if (rule != nullptr) {
            // Each rule's delegate points at this object and its links at the state manager, so
            // both are cut before the members are destroyed.
            rule->evaluationDelegate = {};
            rule->disconnect();
        }
    for (auto& rule : rules_)
        if (rule != nullptr) {
            rule->evaluationDelegate = {};
            rule->disconnect();
        }
}

// The map is a function-local static, built on first use, so a registration made during another
// file's static initialisation still finds it. Index 0 has no entry here: the work-type page also
// needs settings and a stumps holder, which this signature does not carry. Its slot stays empty
// unless a factory for it is registered or put into ownFactories_.
std::map<int, pontica::containerFactory>& pontica::factories()
{
    // The steps this build has; later steps register their own.
    static std::map<int, containerFactory> f = {
        {1, [](SYSTEM::winBase* w, treatment* j, CAM::trackballNode* c) -> gwWizardContainer* {
             return new gwWizardContainerMySculpt(w, j, c);
         }},
        {2, [](SYSTEM::winBase* w, treatment* j, CAM::trackballNode* c) -> gwWizardContainer* {
             return new gwWizardContainerMarginline(w, j, c);
         }},
        {3, [](SYSTEM::winBase* w, treatment* j, CAM::trackballNode* c) -> gwWizardContainer* {
             return new gwWizardContainerInsertionDirection(w, j, c);
         }},
        {4, [](SYSTEM::winBase* w, treatment* j, CAM::trackballNode* c) -> gwWizardContainer* {
             return new gwWizardContainerInterface(w, j, c);
         }},
        {5, [](SYSTEM::winBase* w, treatment* j, CAM::trackballNode* c) -> gwWizardContainer* {
             return new gwWizardContainerPlacementCorrection(w, j, c);
         }},
        {6, [](SYSTEM::winBase* w, treatment* j, CAM::trackballNode* c) -> gwWizardContainer* {
             return new gwWizardContainerAdaption(w, j, c);
         }},
        {7, [](SYSTEM::winBase* w, treatment* j, CAM::trackballNode* c) -> gwWizardContainer* {
             return new gwWizardContainerShrinking(w, j, c);
         }},
        {8, [](SYSTEM::winBase* w, treatment* j, CAM::trackballNode* c) -> gwWizardContainer* {
             return new gwWizardContainerConnection(w, j, c);
         }},
        {9, [](SYSTEM::winBase* w, treatment* j, CAM::trackballNode* c) -> gwWizardContainer* {
             return new gwWizardContainerMerging(w, j, c);
         }},
    };
    return f;
}

// Replaces an earlier factory of the same index. It counts only for a later widgetsInit, since
// delegateInit reads the map there and pages already made are not exchanged.
void pontica::registerContainer(int index, containerFactory factory) { factories()[index] = std::move(factory); }

// Takes a page out of the designer without deleting it. The slot is cleared first, so that the
// rules evaluated next turn its toolbar item off and setGuiLanguage adds the "not built" text to
// its tool tip.
void pontica::forgetContainer(const gwWizardContainer* container)
{
    for (gwWizardContainer*& c : containers_)
        if (c == container && c != nullptr)
            c = nullptr;
    for (auto& rule : rules_)
        if (rule != nullptr) {
            rule->setDirty();
            rule->evaluate();
        }
    setGuiLanguage();
}

gwWizardContainer* pontica::containerOfState(NUX::ulong32 state) const { return getContainer(indexOfState(state)); }

// A tab or toolbar item that cannot be had is only reported on the console; the pages are made all
// the same and the result is still true. Later code therefore has to expect null in group_, items_
// and exportItems_.
bool pontica::widgetsInit(applicationInterface* application, SYSTEM::winBase* window, treatment* job,
                          GUI::panel* panel, std::vector<gWinInterface*>& windows, GUI::tab* tab,
                          CAM::trackballNode* camera, SYSTEM::fieldBase<bool>* hostFlag)
{
    application_ = application;
    job_ = job;
    hostFlag_ = hostFlag;
    window_ = window;
    gui_ = window != nullptr ? window->getGuiController() : nullptr;

    if (gui_ != nullptr && tab != nullptr && gui_->openFromResource("pontica", "nui", nullptr, prefix, true)) {
        group_ = gui_->getWidget(prefix + "gPonticaGroup");
        for (int i = 0; i < containerCount; ++i)
            items_[i] = gui_->getItem(prefix + toolbar[i].widget);
        exportItems_[0] = gui_->getItem(prefix + "gExportSTL");
        exportItems_[1] = gui_->getItem(prefix + "gExportZIP");
        if (group_ != nullptr) {
            group_->connect(tab, true);
            group_->setCaptionTextNumber(tabText);
            tab->addTab(group_->getCaption(), wstring(u"pontica_gPonticaGroup"), wstring(), -1);
            // Read directly after addTab, while the new tab is still the last: with four tabs its
            // index is 3.
            tabIndex_ = tab->getTabCount() - 1;
        }
    } else {
        std::puts("pontica::widgetsInit the designer's tab cannot be built");
    }
    for (int i = 0; i < containerCount; ++i)
        if (items_[i] == nullptr && group_ != nullptr)
            std::printf("pontica::widgetsInit the toolbar lacks %s\n", toolbar[i].widget);

    // Every page must be in its slot before widgetsEngineInit evaluates the rules, because
    // evaluateItem keeps an item off while its slot is null.
    for (int i = 0; i < containerCount; ++i) {
        const auto start = std::chrono::steady_clock::now();
        delegateInit(i, panel, windows, camera);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        std::printf("win1::pontica::init %d done in %.3f ms\n", i, ms);
    }

    // The index passed here has to match the row in the toolbar table, from which items_ was
    // filled; a wrong number would open another step's page.
    auto bind = [this](int index, auto stub) {
        if (items_[index] == nullptr)
            return;
        SYSTEM::INPUT::inputEventDelegate d(this, stub);
        items_[index]->registerInputEventCallBack(SYSTEM::INPUT::MOUSE_LEFT_CLICK, d);
    };
    bind(0, SYSTEM::stubOf<&pontica::onChooseWork>);
    bind(1, SYSTEM::stubOf<&pontica::onSculpt>);
    bind(2, SYSTEM::stubOf<&pontica::onMarginline>);
    bind(3, SYSTEM::stubOf<&pontica::onInsertionDirection>);
    bind(4, SYSTEM::stubOf<&pontica::onInterface>);
    bind(5, SYSTEM::stubOf<&pontica::onPlacementCorrection>);
    bind(6, SYSTEM::stubOf<&pontica::onAdaption>);
    bind(7, SYSTEM::stubOf<&pontica::onShrinking>);
    bind(8, SYSTEM::stubOf<&pontica::onConnection>);
    bind(9, SYSTEM::stubOf<&pontica::onMerging>);
    for (int type = 0; type < 2; ++type)
        if (exportItems_[type] != nullptr) {
            SYSTEM::INPUT::inputEventDelegate d(this, type == 0 ? SYSTEM::stubOf<&pontica::onExportSTL>
                                                                : SYSTEM::stubOf<&pontica::onExportZIP>);
            exportItems_[type]->registerInputEventCallBack(SYSTEM::INPUT::MOUSE_LEFT_CLICK, d);
        }
    exporter_.application = application_;
    exporter_.owner = this;
    return widgetsEngineInit();
}

// A factory in ownFactories_ wins over the shared one of the same index. With no factory, or one
// that returns null, the slot stays null, which the rest of the class reads as a step that is not
// available.
void pontica::delegateInit(int index, GUI::panel* panel, std::vector<gWinInterface*>& windows,
                           CAM::trackballNode* camera)
{
    if (index < 0 || index >= containerCount)
        return;
    containerFactory make;
    if (auto own = ownFactories_.find(index); own != ownFactories_.end())
        make = own->second;
    else if (auto it = factories().find(index); it != factories().end())
        make = it->second;
    if (!make)
        return;
    gwWizardContainer* container = make(window_, job_, camera);
    if (container == nullptr)
        return;
    const stateRow& s = initialStates[index];
    // Set before the container is handed to the host, which initialises it: a page may ask for its
    // own state in widgetsInit, as the work-type page does when it registers the panel's visible
    // state.
    container->setMyState(s.prev, s.next, s.cancel, stateOfIndex[index]);
    // A container that is not a step, such as the work-type page, fails the cast and gets no
    // owner.
    if (auto* step = dynamic_cast<gwStepContainer*>(container))
        step->owner = this;
    containers_[index] = container;
    delegateWizardContainerInit(container, panel, windows);
}

void pontica::delegateWizardContainerInit(gwWizardContainer* container, GUI::panel*,
                                          std::vector<gWinInterface*>& windows)
{
    // The host attaches the container to its pages column, which also
    // gives it the main window's handles and initialises it.
    windows.push_back(container);
}

// Links each toolbar item's enabled field to a rule over the current state, the busy flag and, if
// the host gave one, the prepared-teeth flag. Without a state manager there is nothing to follow,
// so no rules are made.
bool pontica::widgetsEngineInit()
{
    if (application_ == nullptr || application_->stateManager == nullptr)
        return true;
    using link = SYSTEM::linkerBase<SYSTEM::dummyLinkerType>;
    for (int i = 0; i < containerCount; ++i) {
        if (items_[i] == nullptr)
            continue;
        // Stored in rules_ before the first evaluation, because evaluateItem finds its index by
        // comparing the rule's pointer with that array.
        rules_[i] = std::make_unique<SYSTEM::engineBase<bool>>();
        SYSTEM::engineBase<bool>* rule = rules_[i].get();
        rule->addEntry("CURRENT_STATE", static_cast<link*>(&application_->stateManager->currentState));
        rule->addEntry("BUSY", static_cast<link*>(&application_->stateManager->busy));
        if (hostFlag_ != nullptr)
            rule->addEntry("PREPARED_TEETH", static_cast<link*>(hostFlag_));
        rule->evaluationDelegate = SYSTEM::sharedPointer<SYSTEM::delegate>(
            new SYSTEM::delegate1(this, SYSTEM::stubOf<&pontica::evaluateItem>, SYSTEM::toArgument(rule)));
        items_[i]->enabled.connect(rule, true);
        // Forces a first value now; otherwise the item would keep its old setting until one of the
        // linked fields changed.
        rule->setDirty();
        rule->evaluate();
    }
    for (int type = 0; type < 2; ++type) {
        if (exportItems_[type] == nullptr)
            continue;
        exportRules_[type] = std::make_unique<SYSTEM::engineBase<bool>>();
        SYSTEM::engineBase<bool>* rule = exportRules_[type].get();
        rule->addEntry("CURRENT_STATE", static_cast<link*>(&application_->stateManager->currentState));
        rule->addEntry("BUSY", static_cast<link*>(&application_->stateManager->busy));
        if (hostFlag_ != nullptr)
            rule->addEntry("PREPARED_TEETH", static_cast<link*>(hostFlag_));
        rule->evaluationDelegate = SYSTEM::sharedPointer<SYSTEM::delegate>(
            new SYSTEM::delegate1(this, SYSTEM::stubOf<&pontica::evaluateExport>, SYSTEM::toArgument(rule)));
        exportItems_[type]->enabled.connect(rule, true);
        rule->setDirty();
        rule->evaluate();
    }
    return true;
}

// Export is offered only in state 0, where no page is open, and not while busy. Whether anything
// is merged is not part of the rule; runExportWindow finds that out on the click.
void pontica::evaluateExport(SYSTEM::engineBase<bool>* rule)
{
    const applicationStateManagerInterface* manager = application_ != nullptr ? application_->stateManager : nullptr;
    rule->setValue(manager != nullptr && manager->currentState.cV() == 0 && !manager->busy.cV() &&
                   (hostFlag_ == nullptr || hostFlag_->cV()));
}

void pontica::onExportSTL(const SYSTEM::INPUT::inputEvent*) { runExportWindow(winExport::EXPORT_STL); }
void pontica::onExportZIP(const SYSTEM::INPUT::inputEvent*) { runExportWindow(winExport::EXPORT_ZIP); }

// Opens the export window for one of the two types; nothing is written until the window calls
// startExport through its delegate. exportPending_ turns a click away while an earlier export is
// still unfinished.
void pontica::runExportWindow(int type)
{
    if (application_ == nullptr || job_ == nullptr || exportPending_)
        return;
    bool merged = false;
    for (std::uint64_t jaw = 0; jaw < 2; ++jaw)
        for (std::uint64_t p = 0; p < 16; ++p) {
            const mergedJobDescriptor* m = job_->mergedJob(jaw, p);
            // Only the first mesh of a slot is looked at, and a mesh whose liveFn() is 0 counts as
            // nothing merged.
            merged = merged || (m->mesh.size() > 0 && m->mesh[0].getEditMesh()->liveFn() > 0);
        }
    if (!merged) {
        SYSTEM::winBase::messageBox(wstring(application_->getCaption()), application_->getText(554),
                                    GUI::MB::OK | GUI::MB::ICONINFORMATION);
        return;
    }
    // Without a work sheet these stay empty and the window is still opened.
    wstring id, first, second;
    if (const workSheet* sheet = application_->getWorkSheet()) {
        id = sheet->getCID();
        first = sheet->getPatientFirstName();
        second = sheet->getPatientSecondName();
    }
    // Held in a member because the window must outlive this call: its delegate comes back later.
    // Assigning a new one destroys the window of the previous export.
    exportWindow_ = std::make_unique<winExport>(application_, id, first, second,
                                                static_cast<winExport::exportType>(type));
    if (auto* host = dynamic_cast<winMainInterface*>(window_))
        exportWindow_->setHost(host->getHost() != nullptr ? host->getHost() : host);
    exportWindow_->exportDelegate = SYSTEM::sharedPointer<SYSTEM::delegate>(
        new SYSTEM::delegate(this, SYSTEM::stubOf<&pontica::startExport>));
    if (!exportWindow_->init()) {
        std::puts("pontica::runExportWindow the export window cannot be built");
        exportWindow_.reset();
        return;
    }
    exportWindow_->show();
}

// Asks for the target, takes what it needs from the window and starts the worker. A cancelled
// dialog or an empty target returns before the busy flag or exportPending_ is set, so nothing has
// to be undone.
void pontica::startExport(winExport* window)
{
    if (window == nullptr || application_ == nullptr || job_ == nullptr || exportPending_)
        return;
    // Assigning to a std::thread that is still joinable ends the program through std::terminate,
    // so an earlier worker is joined even if it has long finished.
    if (exportThread_.joinable())
        exportThread_.join();
    // The dialogs belong to the GUI thread: the target is asked for here.
    exportToZip_ = window->getExportType() == winExport::EXPORT_ZIP;
    wstring target;
    const bool chosen =
        exportToZip_ ? SYSTEM::winBase::saveDialog(target, u"Zip File Format (*.zip)|*.zip",
                                                   application_->getText(zipTitleText), window->getFileName() + u".zip")
                     : SYSTEM::winBase::browseFolders(target, application_->getText(folderTitleText), wstring());
    if (!chosen || target.empty())
        return;
    // "job" becomes "job.zip", while "job.zip" stays. The size test comes first because size() - 4
    // would wrap round for a shorter name and substr would throw.
    if (exportToZip_ && (target.size() < 4 || target.substr(target.size() - 4) != u".zip"))
        target += u".zip";
    exportTarget_ = target;
    // The name and the merge option are read here and captured by value, so the worker never
    // touches the window.
    const wstring base = safeExportFileName(window->getFileName());
    const bool mergeOption = window->getMergeOption();
    // Setting busy makes the rules switch the toolbar items off, and both flags are set before the
    // thread starts, so exportDone cannot run ahead of them.
    if (application_->stateManager != nullptr)
        application_->stateManager->busy = true;
    exportPending_ = true;
    // The worker reads the job and uses exporter_ through this object, so both must stay alive
    // until it is joined; the destructor and waitExport join it.
    exportThread_ = std::thread([this, target, base, mergeOption] {
        exportReport report = exportToZip_ ? exporter_.exportToZip(*job_, target, base, mergeOption)
                                           : exporter_.exportToFolder(*job_, target, base, mergeOption);
        // Written before the post, and read by the GUI thread only after exportDone has joined the
        // worker, so the report needs no lock.
        exportReport_ = std::move(report);
        SYSTEM::guiQueue::post(this, [this] { exportDone(); });
    });
}

// Ends an export on the GUI thread, reached from the queue or directly from waitExport. A call
// with no export pending returns after the join, so the result is not reported twice.
void pontica::exportDone()
{
    if (exportThread_.joinable())
        exportThread_.join();
    if (!exportPending_)
        return;
    exportPending_ = false;
    if (application_->stateManager != nullptr)
        application_->stateManager->busy = false;
    wstring message;
    if (exportReport_.nothingToExport) {
        message = application_->getText(554);
    } else if (!exportReport_.failures.empty()) {
        // Any failure replaces the list of written files, so after a partial export the message
        // names only what failed.
        message = application_->getText(exportToZip_ ? zipFailedText : writeFailedText);
        for (const wstring& f : exportReport_.failures)
            message += u"\n" + f;
    } else {
        message = application_->getText(writtenText);
        for (const wstring& f : exportReport_.written)
            message += u"\n" + f;
    }
    SYSTEM::winBase::messageBox(wstring(application_->getCaption()), message,
                                GUI::MB::OK | (exportReport_.ok() ? GUI::MB::ICONINFORMATION : GUI::MB::ICONERROR));
    if (window_ != nullptr)
        window_->refresh();
}

// Ends a running export without waiting for the GUI queue. The join comes first, so that the
// worker's post is already queued when cancel removes it; exportDone is then called here in its
// place. With no export running it changes nothing.
void pontica::waitExport()
{
    if (exportThread_.joinable())
        exportThread_.join();
    SYSTEM::guiQueue::cancel(this);
    exportDone();
}

// An item is on only when its page exists, no page is open (state 0) and nothing is busy; every
// step but the first also needs the host's flag, if there is one. A rule not found in rules_
// leaves index at -1 and gets false.
void pontica::evaluateItem(SYSTEM::engineBase<bool>* rule)
{
    int index = -1;
    for (int i = 0; i < containerCount; ++i)
        if (rules_[i].get() == rule)
            index = i;
    const applicationStateManagerInterface* manager = application_ != nullptr ? application_->stateManager : nullptr;
    // The work-type page is where a job gets its prepared teeth: it does not
    // wait for them.
    const bool on = index >= 0 && containers_[index] != nullptr && manager != nullptr &&
                    manager->currentState.cV() == 0 && !manager->busy.cV() &&
                    (index == 0 || hostFlag_ == nullptr || hostFlag_->cV());
    rule->setValue(on);
}

void pontica::setGuiLanguage()
{
    if (containers_[0] == nullptr && application_ == nullptr)
        return;
    for (int i = 0; i < containerCount; ++i) {
        if (items_[i] == nullptr)
            continue;
        wstring tip = application_->getText(toolbar[i].toolTip);
        // A step whose page this build lacks says so; its item stays off.
        if (containers_[i] == nullptr)
            tip += u"\n" + application_->getText(notBuiltText);
        items_[i]->setToolTip(tip);
        // Captions are numbered in container order, so item 3 shows text firstCaptionText + 3; the
        // tool tips have no such order and come from the table.
        items_[i]->setCaption(application_->getText(firstCaptionText + i), true);
    }
    for (int type = 0; type < 2; ++type)
        if (exportItems_[type] != nullptr) {
            exportItems_[type]->setCaption(application_->getText(exportCaptionText + type), true);
            exportItems_[type]->setToolTip(application_->getText(exportToolTipText + type));
        }
    if (group_ != nullptr)
        group_->setCaptionTextNumber(tabText);
    for (gwWizardContainer* c : containers_)
        if (c != nullptr)
            c->setGuiLanguage();
}

// The job is emptied before the pages are reset, so a page that reads it in its own onNew finds no
// old work.
void pontica::onNew()
{
    if (application_ == nullptr)
        return;
    if (job_ != nullptr)
        job_->onNew(true, true, true, true, true, true, true, true);
    for (gwWizardContainer* c : containers_)
        if (c != nullptr)
            c->onNew();
}

// An empty slot and a page that does not implement stepShowTest both count as not possible. Clicks
// pass true for report, the walks through the chain pass false.
bool pontica::possible(int index, bool report)
{
    auto* test = dynamic_cast<stepShowTest*>(getContainer(index));
    return test != nullptr && test->itsPossibleToShow(report);
}

// Gives the page its neighbours again on each opening, before it is asked whether it can be shown.
// If it refuses, the state does not change but the new neighbours stay set.
void pontica::enter(int index, NUX::ulong32 prev, NUX::ulong32 next, NUX::ulong32 cancel, bool test)
{
    gwWizardContainer* c = getContainer(index);
    if (c == nullptr || application_ == nullptr || application_->stateManager == nullptr)
        return;
    c->setMyState(prev, next, cancel, stateOfIndex[index]);
    if (test && !possible(index, true))
        return;
    application_->stateManager->changeTo(stateOfIndex[index]);
}

// Replaces the neighbours 1097, 1098 and 1000 from the table: opened from the toolbar, the page
// has no previous state, and Next leads to state 0, where the toolbar is on again.
void pontica::onChooseWork(const SYSTEM::INPUT::inputEvent*) { enter(0, noState, 0, 0, false); }
void pontica::onMarginline(const SYSTEM::INPUT::inputEvent*) { enter(2, noState, 502, 0, true); }
void pontica::onInsertionDirection(const SYSTEM::INPUT::inputEvent*) { enter(3, 501, 503, 0, true); }
void pontica::onInterface(const SYSTEM::INPUT::inputEvent*) { enter(4, 502, 504, 0, true); }
void pontica::onPlacementCorrection(const SYSTEM::INPUT::inputEvent*) { enter(5, 503, 505, 0, true); }
void pontica::onAdaption(const SYSTEM::INPUT::inputEvent*) { enter(6, 504, 507, 0, true); }
void pontica::onShrinking(const SYSTEM::INPUT::inputEvent*) { enter(7, 505, 508, 0, true); }
// This and the merging handler open their pages without asking itsPossibleToShow; getNextState and
// getPrevState do ask them.
void pontica::onConnection(const SYSTEM::INPUT::inputEvent*) { enter(8, 507, 509, 0, false); }
void pontica::onMerging(const SYSTEM::INPUT::inputEvent*) { enter(9, 508, 0, 0, false); }

// Opens sculpting outside the chain of steps, with no previous state and with Next and cancel
// leading to state 0. The page is reset first and its slots are filled afterwards, as a reset
// could otherwise clear them; it is asked last, when the slots are in place.
void pontica::onSculpt(const SYSTEM::INPUT::inputEvent*)
{
    gwWizardContainer* c = getContainer(1);
    if (c == nullptr || application_ == nullptr || application_->stateManager == nullptr)
        return;
    c->onNew();
    c->setMyNextState(0);
    c->setMyPrevState(noState);
    c->setMyCancelState(0);
    // Every merged restoration of the job may be sculpted.
    if (auto* sculpt = dynamic_cast<gwWizardContainerMySculpt*>(c); sculpt != nullptr && sculpt->getWindow() != nullptr)
        sculpt->getWindow()->slotsForMergedJobs();
    if (possible(1, true))
        application_->stateManager->changeTo(stateOfIndex[1]);
}

// Finds the next page that agrees to be shown, or 0 at the end of the chain. From 503 in mode 0,
// if 504 refuses and 505 agrees, the first round moves state to 504 and the second returns 505.
// Each round goes forward, and 509 falls to the default, so the loop ends.
pontica::APPLICATION_STATE pontica::getNextState(APPLICATION_STATE state)
{
    // Each step names its successor and the page that must agree; a page
    // that refuses passes the walk on.
    for (;;) {
        NUX::ulong32 candidate = 0;
        switch (state) {
        case 501: candidate = 502; break;
        case 502: candidate = 503; break;
        // In mode 1, the stumps holder, steps 504 to 508 are passed over and merging follows
        // directly.
        case 503: candidate = job_ != nullptr && job_->Mode == 1 ? 509 : 504; break;
        case 504: candidate = 505; break;
        case 505: candidate = 507; break;
        case 507: candidate = 508; break;
        case 508: candidate = 509; break;
        default: return 0;
        }
        if (possible(indexOfState(candidate), false))
            return candidate;
        state = candidate;
    }
}

// The same walk backwards. 501 is returned without being asked, so a walk from a later step that
// meets only refusals still ends there: from 504, with 503 and 502 refusing, the result is 501.
// From 501 itself it is 0.
pontica::APPLICATION_STATE pontica::getPrevState(APPLICATION_STATE state)
{
    for (;;) {
        NUX::ulong32 candidate = 0;
        switch (state) {
        case 502: return 501;
        case 503: candidate = 502; break;
        case 504: candidate = 503; break;
        case 505: candidate = 504; break;
        case 507: candidate = 505; break;
        case 508: candidate = 507; break;
        // Has to mirror the jump in getNextState; otherwise going back in mode 1 would lead into
        // steps that were passed over on the way forward.
        case 509: candidate = job_ != nullptr && job_->Mode == 1 ? 503 : 508; break;
        default: return 0;
        }
        if (possible(indexOfState(candidate), false))
            return candidate;
        state = candidate;
    }
}

} // namespace NUX::PONTICA
