/*
 * Turns a queue of steps into a run of the real main window. The road-building methods append
 * steps, run() gives the back end a frame callback, and onFrame takes at most one step off the
 * front per frame. Acting steps look widgets up by name in the GUI controller, while waiting steps
 * poll a condition such as idle(). Dialogs are answered from the queues of scriptedUser, so an
 * answer has to be queued before the click that raises its question. The reading methods walk the
 * live scene and widget tree, and so need the program that run() destroys at its end. A wait that
 * times out replaces the rest of the road with an Exit.
 */
#include "tests/app/mainWindowHarness.h"

#include "app/gwWork.h"
#include "app/orthoWorkSheet.h"

#include "engine_types/gui/guiBackend.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/gui/listWidgets.h"
#include "engine_types/gui/sceneView.h"
#include "engine_types/gui/widgetKinds.h"
#include "engine_types/mesh/manipulator/manipulator.h"
#include "engine_types/scene/node.h"
#include "engine_types/system/guiQueue.h"
#include "platform/os/osPath.h"
#include "platform/os/osText.h"
#include "testing/archGenerator.h"
#include "testing/packedCaseFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using NUX::GUI::MB::IDCANCEL;
using NUX::GUI::MB::IDNO;
using NUX::GUI::MB::IDOK;
using NUX::GUI::MB::IDYES;

namespace {

// Under a sanitizer the program runs several times slower (-O1, every access
// checked): a wait may take as much longer before the road counts as stuck.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr int sanitizerSlowdown = 6;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Compilers without the __SANITIZE_ macros are asked through __has_feature. The test is nested
// because a preprocessor that lacks __has_feature could not parse a call to it in the same
// condition.
constexpr int sanitizerSlowdown = 6;
#else
constexpr int sanitizerSlowdown = 1;
#endif
#else
constexpr int sanitizerSlowdown = 1;
#endif

std::string utf8(const NUX::wstring& text) { return NUX::OS::toUtf8(text); }

// Two random numbers in the name keep test processes running side by side out of each other's
// folders. Creating "app" creates the parent folder too.
fs::path freshFolder()
{
    std::random_device rd;
    fs::path path = fs::temp_directory_path() / ("kestrel_road_" + std::to_string(rd()) + std::to_string(rd()));
    fs::create_directories(path / "app");
    return path;
}

// Walks the nodes drawn under `node` (shown, through active shells and open
// page gates), handing each to `visit`.
void walkDrawn(const NUX::SG::node& node, const std::function<void(const NUX::SG::node&)>& visit)
{
    // A hidden node ends the walk here, so its whole subtree counts as not drawn even where the
    // children are flagged as shown. The shell and gate tests below cut off their subtrees in the
    // same way.
    if (!node.flag.cV())
        return;
    if (const auto* shell = dynamic_cast<const NUX::SG::shellNode*>(&node); shell != nullptr && !shell->active.cV())
        return;
    if (const auto* gate = dynamic_cast<const NUX::COMMON::pageSceneGate*>(&node); gate != nullptr && !gate->isPageShown())
        return;
    visit(node);
    // Parents are visited before their children. A slave that is not a scene node is skipped along
    // with whatever hangs under it.
    for (int i = 0; i < node.getSlavesCount(); ++i)
        if (const auto* child = dynamic_cast<const NUX::SG::node*>(node.getSlaveAtIndex(i)))
            walkDrawn(*child, visit);
}

void collectDrawn(const NUX::SG::node& node, std::vector<const NUX::MESH::EDITING::editMeshNode*>& out)
{
    walkDrawn(node, [&](const NUX::SG::node& n) {
        // A mesh without faces puts nothing on the screen, so it is left out of the count.
        if (const auto* mesh = dynamic_cast<const NUX::MESH::EDITING::editMeshNode*>(&n); mesh != nullptr && mesh->fn() > 0)
            out.push_back(mesh);
    });
}

} // namespace

// ---- scripted user

void scriptedUser::chooseFile(const std::string& path)
{
    std::lock_guard lock(mutex_);
    files_.push_back(path);
}

void scriptedUser::answer(int answer)
{
    std::lock_guard lock(mutex_);
    answers_.push_back(answer);
}

// The low four bits of the style hold the button set; the other bits are masked off before
// comparing. An OK box returns before the queue is touched, so it uses up no answer: with IDYES
// queued, an OK box followed by a Yes/No box still gives IDYES to the second.
int scriptedUser::messageBox(const NUX::GUI::dialogRequest& request)
{
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    std::printf("scriptedUser: message \"%s\"\n", utf8(request.text).c_str());
    // A box with only OK is read and dismissed.
    if ((request.style & 0xF) == NUX::GUI::MB::OK)
        return IDOK;
    if (answers_.empty()) {
        // The refusing answer lets the program go on instead of blocking, and the count lets run()
        // report the gap in the script as a failure.
        ++unanswered_;
        return (request.style & 0xF) == NUX::GUI::MB::OKCANCEL ? IDCANCEL : IDNO;
    }
    const int a = answers_.front();
    answers_.pop_front();
    return a;
}

bool scriptedUser::fileDialog(const NUX::GUI::dialogRequest& request, NUX::wstring& path)
{
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
    // No scripted file and an empty scripted name both cancel the dialog and leave `path`
    // untouched, but the empty name is taken off the queue, so the next dialog gets the entry
    // after it.
    if (files_.empty())
        return false;
    const std::string chosen = files_.front();
    files_.pop_front();
    if (chosen.empty())
        return false;
    path = NUX::OS::fromUtf8(chosen);
    return true;
}

std::vector<NUX::GUI::dialogRequest> scriptedUser::requests() const
{
    std::lock_guard lock(mutex_);
    return requests_;
}

std::vector<std::string> scriptedUser::messages() const
{
    std::lock_guard lock(mutex_);
    std::vector<std::string> texts;
    for (const auto& r : requests_)
        if (r.kind == NUX::GUI::DIALOG_KIND::MESSAGE_BOX)
            texts.push_back(utf8(r.text));
    return texts;
}

int scriptedUser::unansweredQuestions() const
{
    std::lock_guard lock(mutex_);
    return unanswered_;
}

bool scriptedUser::hasPendingAnswers() const
{
    std::lock_guard lock(mutex_);
    return !files_.empty() || !answers_.empty();
}

// ---- harness

mainWindowHarness::mainWindowHarness() : mainWindowHarness(options{}) {}

mainWindowHarness::mainWindowHarness(options o) : options_(std::move(o)), folder_(freshFolder())
{
    // The application-information store goes into the test's folder, not
    // the user's configuration.
    if (const char* old = std::getenv("XDG_CONFIG_HOME"))
        oldConfigHome_ = old;
    ::setenv("XDG_CONFIG_HOME", (folder_ / "config").c_str(), 1);
    // The environment variable has to be set before this point, since building the program may
    // already open the store.
    kestrelProgram::options p;
    p.arguments = options_.arguments;
    p.folder = folder_ / "app";
    program_ = std::make_unique<kestrelProgram>(p);
    // A failed build is recorded but does not stop the constructor; run() checks isBuilt() again
    // before starting the loop.
    EXPECT_TRUE(program_->build()) << "the main window could not be built";
}

// After a run the program is already gone and the reset does nothing. Without one, the program is
// destroyed here, while its dialog service and folder still exist. The environment goes back to
// its former state, which includes the variable not having been set at all.
mainWindowHarness::~mainWindowHarness()
{
    if (!ran_)
        ADD_FAILURE() << "the road was never run";
    program_.reset();
    NUX::SYSTEM::guiQueue::resetGuiThread();
    NUX::GUI::dialogService::install(nullptr);
    if (oldConfigHome_)
        ::setenv("XDG_CONFIG_HOME", oldConfigHome_->c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
    // The error_code overload keeps a file that cannot be removed from throwing out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(folder_, ec);
}

NUX::GUI::guiController& mainWindowHarness::gui() { return *window().getGuiController(); }

void mainWindowHarness::writeDemoCaseFile(const fs::path& archive)
{
    std::string error;
    EXPECT_TRUE(NUX::fixtures::writeDemoPackedCase(archive, &error)) << error;
}

// Builds the case as a plain folder first, lets `spoil` damage it, and then packs it. The order
// matters: `spoil` works on loose files, and the archive has to contain its changes.
void mainWindowHarness::writeCaseFile(const fs::path& archive, const roadCase& c)
{
    NUX::fixtures::archParams params;
    params.seed = c.seed;
    params.targetTriangles = c.triangles;
    const NUX::fixtures::archPair arches = NUX::fixtures::generateArches(params);
    NUX::fixtures::caseInformation information;
    information.id = 2;
    information.texts = {{"CID", c.cid}, {"PatientName", c.patient}, {"DoctorName", c.doctor}};
    // += appends to the file name itself, where / would start a path below it: "a.ortho" gives the
    // sibling "a.ortho.folder", which is removed once the archive is written.
    fs::path caseFolder = archive;
    caseFolder += ".folder";
    std::string error;
    EXPECT_TRUE(NUX::fixtures::writeCaseFolder(caseFolder, arches.upper.mesh, arches.lower.mesh, information, &error))
        << error;
    if (c.spoil)
        c.spoil(caseFolder);
    EXPECT_TRUE(NUX::fixtures::writePackedCase(archive, caseFolder, &error)) << error;
    std::error_code ec;
    fs::remove_all(caseFolder, ec);
}

std::string mainWindowHarness::writeDemoCase(const std::string& name)
{
    writeDemoCaseFile(folder_ / name);
    return file(name);
}

std::string mainWindowHarness::writeCase(const std::string& name, const roadCase& c)
{
    writeCaseFile(folder_ / name, c);
    return file(name);
}

std::string mainWindowHarness::writeFile(const std::string& name, const std::string& bytes)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before its path is handed out.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    return file(name);
}

// ---- reading

std::vector<const NUX::MESH::EDITING::editMeshNode*> mainWindowHarness::drawnMeshes()
{
    std::vector<const NUX::MESH::EDITING::editMeshNode*> drawn;
    NUX::GUI::canvas* view = window().getView();
    NUX::GUI::sceneView* scene = window().getSceneView();
    // A hidden view shows nothing, whatever its scene holds, so the result is empty rather than
    // the scene's contents.
    if (view == nullptr || scene == nullptr || !view->isVisible())
        return drawn;
    collectDrawn(scene->root(), drawn);
    return drawn;
}

std::vector<const NUX::MESH::EDITING::MANIPULATOR::manipulatorWidget*> mainWindowHarness::drawnHandles()
{
    std::vector<const NUX::MESH::EDITING::MANIPULATOR::manipulatorWidget*> drawn;
    NUX::GUI::canvas* view = window().getView();
    NUX::GUI::sceneView* scene = window().getSceneView();
    if (view == nullptr || scene == nullptr || !view->isVisible())
        return drawn;
    walkDrawn(scene->root(), [&](const NUX::SG::node& n) {
        // A handle has a visibility of its own on top of the node flags that walkDrawn tests, so
        // both must hold.
        if (const auto* w = dynamic_cast<const NUX::MESH::EDITING::MANIPULATOR::manipulatorWidget*>(&n);
            w != nullptr && w->isVisible())
            drawn.push_back(w);
    });
    return drawn;
}

std::size_t mainWindowHarness::drawnFaces()
{
    std::size_t faces = 0;
    for (const auto* mesh : drawnMeshes())
        faces += mesh->fn();
    return faces;
}

mainWindowHarness::caseBoxLines mainWindowHarness::caseBox()
{
    caseBoxLines lines;
    // A missing widget reads as an empty string, the same as a widget with an empty caption.
    auto caption = [this](const char* name) {
        const NUX::GUI::widget* w = gui().getWidget(std::string(name));
        return w != nullptr ? utf8(w->getCaption()) : std::string();
    };
    const NUX::GUI::widget* box = gui().getWidget(std::string("gInfo_gInfoBox"));
    lines.shown = box != nullptr && box->isVisible();
    lines.patient = caption("gInfo_gPatient");
    lines.doctor = caption("gInfo_gDoctor");
    lines.caseId = caption("gInfo_gCase");
    lines.stage = caption("gInfo_gStage");
    return lines;
}

std::string mainWindowHarness::status() { return utf8(window().getReport()); }

bool mainWindowHarness::enabled(const std::string& name)
{
    const NUX::GUI::widget* w = gui().getWidget(name);
    return w != nullptr && w->isEnabled();
}

std::vector<std::string> mainWindowHarness::layoutFaults(const std::string& name)
{
    const NUX::GUI::widget* root = gui().getWidget(name);
    if (root == nullptr)
        return {name + " is missing"};
    return layoutFaults(root);
}

// Walks down from `root`, measuring captions and comparing each pair of shown siblings. Widgets
// with different parents are not compared with each other. A hidden root yields an empty list, so
// a test should make sure the panel is shown before taking empty as a good result.
std::vector<std::string> mainWindowHarness::layoutFaults(const NUX::GUI::widget* root)
{
    std::vector<std::string> faults;
    if (root == nullptr)
        return {"no widget"};
    struct rect {
        float x0, y0, x1, y1;
    };
    auto rectOf = [](const NUX::GUI::widget& w) {
        const auto p = w.getAbsolutePos();
        return rect{p.x, p.y, p.x + w.getWidth(), p.y + w.getHeight()};
    };
    std::function<void(const NUX::GUI::widget&)> walk = [&](const NUX::GUI::widget& w) {
        using NUX::GUI::WIDGET_CLASS;
        const WIDGET_CLASS kind = w.getClass();
        if (kind == NUX::GUI::LABEL || kind == NUX::GUI::BUTTON || kind == NUX::GUI::CHECKBOX) {
            int tw = 0, th = 0;
            gui().measureText(w.getCaption(), w.getIdFont(), tw, th);
            // Half a pixel of slack absorbs fractional widths: a 101 px caption fits a widget
            // 100.6 px wide, but is reported for one 100 px wide.
            if (static_cast<float>(tw) > w.getWidth() + 0.5f)
                faults.push_back(utf8(w.getName()) + ": \"" + utf8(w.getCaption()) + "\" needs " + std::to_string(tw) +
                                 " px, has " + std::to_string(static_cast<int>(w.getWidth())));
        }
        // Lists draw their own entries; their children are not laid out as widgets.
        if (kind == NUX::GUI::COMBOBOX || kind == NUX::GUI::BUTTONGROUP || kind == NUX::GUI::MENU ||
            kind == NUX::GUI::TREEVIEW)
            return;
        std::vector<const NUX::GUI::widget*> shown;
        // Hidden or zero-sized children cover nothing, so they and their subtrees are left out of
        // both the overlap test and the walk.
        for (const NUX::GUI::widget* c : w.getChildren())
            if (c->isVisible() && c->getWidth() > 0.0f && c->getHeight() > 0.0f)
                shown.push_back(c);
        for (std::size_t i = 0; i < shown.size(); ++i)
            for (std::size_t j = i + 1; j < shown.size(); ++j) {
                const rect a = rectOf(*shown[i]), b = rectOf(*shown[j]);
                // Two rectangles overlap when they share more than half a pixel on both axes. With
                // a spanning x 0 to 100, a neighbour starting at 100 fails 100 < 99.5 and merely
                // touches; one starting at 99 passes, and is reported if the y ranges meet as
                // well.
                if (a.x0 < b.x1 - 0.5f && b.x0 < a.x1 - 0.5f && a.y0 < b.y1 - 0.5f && b.y0 < a.y1 - 0.5f)
                    faults.push_back(utf8(shown[i]->getName()) + " overlaps " + utf8(shown[j]->getName()));
            }
        for (const NUX::GUI::widget* c : shown)
            walk(*c);
    };
    if (root->isVisible())
        walk(*root);
    return faults;
}

std::vector<std::string> mainWindowHarness::enabledCommands()
{
    std::vector<std::string> names;
    for (const std::string& name : ruledCommandItems())
        if (enabled(name))
            names.push_back(name);
    return names;
}

NUX::ulong32 mainWindowHarness::state() { return app().stateManager->currentState.cV(); }

// Each test catches a different stage of work, and the first one still going makes the answer
// false. Steps call this between frames, so a click's effect may not show yet; command() and
// openCase() let a frame pass first for that reason.
bool mainWindowHarness::idle()
{
    const applicationStateManagerInterface& m = *app().stateManager;
    const orthoWorkSheet& sheet = *app().getOrthoWorkSheet();
    if (window().getReadyPage()->isOpening() || m.busy.cV() || m.hasPendingState())
        return false;
    // A thread that was created but not started does not count as running here.
    if (sheet.openCaseThread && sheet.openCaseThread->isStarted() && !sheet.openCaseThread->isFinished())
        return false;
    // A startup path that has not been cleared yet means a case from the command line is still
    // waiting to be opened.
    if (!window().startupPath.empty())
        return false;
    // The scene is examined in the work state alone; in other states the work page may hold an
    // unbuilt scene without keeping the road waiting.
    if (m.currentState.cV() == appState::work) {
        const gwWork* work = window().getWorkPage();
        if (work != nullptr && (work->isPreparing() || !work->isSceneReady() || work->scene.isMarkedForRebuild()))
            return false;
    }
    return true;
}

std::string mainWindowHarness::lastMessage() const
{
    const std::vector<std::string> all = messages();
    return all.empty() ? std::string() : all.back();
}

// ---- acting

bool mainWindowHarness::click(const std::string& name)
{
    NUX::GUI::widget* w = gui().getWidget(name);
    // Checked here so that a step cannot press something a user could not see or use.
    if (w == nullptr || !w->isVisible() || !w->isEnabled())
        return false;
    return gui().click(name);
}

bool mainWindowHarness::clickAt(const std::string& name)
{
    NUX::GUI::widget* w = gui().getWidget(name);
    if (w == nullptr || !w->isVisible())
        return false;
    // An entry of a list (a toolbar's or a menu's item) is drawn by its list:
    // the pointer goes to the list.
    const NUX::GUI::widget* target = w;
    if (auto* entry = dynamic_cast<NUX::GUI::item*>(w); entry != nullptr && entry->getItemOf() != nullptr)
        if (const auto* list = dynamic_cast<const NUX::GUI::widget*>(entry->getItemOf()))
            target = list;
    const auto at = target->getAbsolutePos();
    const float x = at.x + target->getWidth() / 2.0f, y = at.y + target->getHeight() / 2.0f;
    // The desktop takes real mouse events, and true then means they were posted, not that the
    // widget reacted. A list entry goes the other way even on the desktop, because the centre of
    // its list need not lie on that entry.
    if (options_.desktop && backend_ != nullptr && target == w)
        return backend_->postMouseButton(x, y, 0, true) && backend_->postMouseButton(x, y, 0, false);
    // Headless, the press and release go through the GUI's pointer routing;
    // the click itself is the one the desktop's drawing of the widget gives,
    // and only when the widget (not one over it) is what the pointer is on.
    static std::uint64_t time = 1000;
    gui().pointerMove(x, y);
    // The clock is static, so event times keep rising across calls and harnesses: the first press
    // is at 1500, its release at 1550, the next press at 2050.
    gui().pointerButton(x, y, 0, true, NUX::GUI::MOD_NONE, time += 500);
    bool reached = false;
    // Climbs from the topmost widget under the pointer through its parents, so hitting a child of
    // the target still counts, while a widget from another branch lying over it does not.
    for (const NUX::GUI::widget* hit = gui().widgetAt(x, y); hit != nullptr && !reached; hit = hit->getParent())
        reached = hit == target;
    const bool clicked = reached && w->isEnabled() && gui().click(name);
    // The release is sent even when the click was refused, so that no button stays pressed for the
    // next step.
    gui().pointerButton(x, y, 0, false, NUX::GUI::MOD_NONE, time += 50);
    return clicked;
}

bool mainWindowHarness::pressKey(std::int32_t keyCode, std::int32_t modifiers)
{
    return gui().pressKey(keyCode, modifiers);
}

// ---- the road

mainWindowHarness& mainWindowHarness::then(std::function<void()> act)
{
    // A step has either `act` or `done` set, never both; onFrame tells the two kinds apart by
    // testing `act`.
    steps_.push_back({std::move(act), nullptr, {}, {}});
    return *this;
}

mainWindowHarness& mainWindowHarness::waitUntil(std::function<bool()> done, std::string what)
{
    steps_.push_back({nullptr, std::move(done), std::move(what), {}});
    return *this;
}

mainWindowHarness& mainWindowHarness::waitIdle()
{
    return waitUntil([this] { return idle(); }, "the program to be idle");
}

mainWindowHarness& mainWindowHarness::frames(int count)
{
    // The count is shared because std::function may be copied, and each copy has to count down the
    // same number. The test comes before the decrement, so frames(1) is false once and true on the
    // second check, and frames(0) still uses up one frame.
    auto left = std::make_shared<int>(count);
    return waitUntil([left] { return (*left)-- <= 0; }, "frames to pass");
}

mainWindowHarness& mainWindowHarness::command(const std::string& name)
{
    then([this, name] { EXPECT_TRUE(click(name)) << name << " takes no click"; });
    // Right after the click the program may still look idle, as its work has not begun. The frame
    // in between keeps waitIdle() from passing too early.
    return frames(1).waitIdle();
}

mainWindowHarness& mainWindowHarness::openCase(const std::string& path)
{
    then([this, path] {
        // The file name is queued before the click, because the dialog may ask for it while the
        // click is still being handled.
        user_.chooseFile(path);
        openClicked_ = std::chrono::steady_clock::now();
        EXPECT_TRUE(click("gItemOpen")) << "Open takes no click";
    });
    frames(1);
    waitUntil([this] { return idle(); }, "the opening of " + path + " to end");
    // Measured in a step of its own, so the time includes the road's pacing: with the click in
    // frame n, the frame count ends at n+2, idle is seen at n+3 at the earliest, and the clock is
    // read at n+4.
    return then([this] {
        lastOpenMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - openClicked_).count();
    });
}

mainWindowHarness& mainWindowHarness::screenshot(const std::string& name)
{
    frames(3);
    return then([this, name] {
        // Tested when the step runs, not when the road is written, since the back end does not
        // exist before run().
        if (!options_.desktop || backend_ == nullptr)
            return;
        const fs::path folder = screenshotFolder();
        std::error_code ec;
        fs::create_directories(folder, ec);
        const fs::path shot = folder / (name + ".png");
        EXPECT_TRUE(backend_->saveScreenshot(shot.string())) << "cannot save " << shot;
    });
}

mainWindowHarness& mainWindowHarness::exitWithYes()
{
    return then([this] {
        user_.answer(IDYES);
        EXPECT_TRUE(click("gExit")) << "Exit takes no click";
    });
}

fs::path mainWindowHarness::screenshotFolder()
{
    // Beside the build folder's "bin".
    fs::path bin = NUX::OS::executableFolder();
    // A folder ending in a separator has an empty file name: "/b/bin/" first becomes "/b/bin", and
    // its parent then gives "/b/screenshots". Without this step the result would be
    // "/b/bin/screenshots".
    if (bin.filename().empty())
        bin = bin.parent_path();
    return bin.parent_path() / "screenshots";
}

// Reports the state before anything is changed, then drops the remaining steps and queues an Exit,
// so the main loop still ends in the usual way. Clearing the queue destroys the step that timed
// out, so the caller must not touch it afterwards.
void mainWindowHarness::abandon(const std::string& why)
{
    ADD_FAILURE() << "the road stopped: " << why << " (state " << state() << ", status line \"" << status()
                  << "\", last message \"" << lastMessage() << "\")";
    abandoned_ = true;
    steps_.clear();
    exitWithYes();
}

void mainWindowHarness::onFrame(std::uint64_t frame)
{
    // The loop installed the back end's dialogs as it started: the script
    // answers instead.
    if (frame == 0)
        NUX::GUI::dialogService::install(&user_);
    const auto now = std::chrono::steady_clock::now();
    NUX::GUI::guiController& g = gui();
    // Held across the whole step, so worker threads that take the GUI lock cannot change widgets
    // while a step reads or clicks them.
    g.waitGuiMutex(NUX::SYSTEM::mutex::infinite);
    if (everyFrame)
        everyFrame();
    if (!steps_.empty()) {
        step& s = steps_.front();
        if (s.act) {
            // The action is moved out and its step removed before it runs, because popping
            // destroys the step, and the action may itself append to the road.
            auto act = std::move(s.act);
            steps_.pop_front();
            act();
        } else if (s.done()) {
            steps_.pop_front();
        } else {
            // The clock starts at the first failed check, so time spent in earlier steps does not
            // count. The default limit of 300 s becomes 1800 s under a sanitizer.
            if (!s.since)
                s.since = now;
            else if (now - *s.since > options_.waitLimit * sanitizerSlowdown)
                abandon("waited in vain for " + s.what);
        }
    } else {
        // The last step was taken: the program must now end on its own.
        if (!endedAt_)
            endedAt_ = now;
        else if (now - *endedAt_ > std::chrono::seconds(20)) {
            ADD_FAILURE() << "the program did not end after the road's last step";
            app().quit(99);
        }
    }
    // Released before the sleep below, so that workers waiting for the GUI can use the pause.
    g.releaseGuiMutex();
    // A headless frame costs nothing: waiting, let the workers have the CPU.
    if (!options_.desktop)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

int mainWindowHarness::run()
{
    // Set before the early returns, so that the destructor does not add a "never run" failure to
    // one that already explains itself.
    ran_ = true;
    if (!program_->isBuilt())
        return kestrelProgram::windowNotBuilt;
    if (options_.desktop) {
        std::unique_ptr<NUX::GUI::guiBackend> desktop = NUX::GUI::createDesktopBackend();
        if (!desktop) {
            ADD_FAILURE() << "no desktop back end";
            return -1;
        }
        app().setBackend(std::move(desktop));
    } else {
        app().setBackend(std::make_unique<NUX::GUI::headlessBackend>());
    }
    // A plain pointer to an object the application now owns; it is valid until the program is
    // destroyed, and is cleared below for that reason.
    backend_ = app().getBackend();
    backend_->setFrameCallback([this](std::uint64_t frame) { onFrame(frame); });
    const int loop = program_->runLoop();
    // The status has to be read while the program still exists, as the teardown below destroys it.
    const int status = program_->exitStatus(loop);
    if (user_.unansweredQuestions() > 0)
        ADD_FAILURE() << user_.unansweredQuestions() << " question(s) had no scripted answer";
    EXPECT_FALSE(abandoned_);
    // Torn down as kestrel's exit does: window, then application.
    program_.reset();
    backend_ = nullptr;
    NUX::SYSTEM::guiQueue::resetGuiThread();
    return status;
}
