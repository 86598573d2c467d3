// The program driven as a user drives it. The harness builds the program
// through kestrelProgram, exactly as kestrel does (the same application, reset,
// init steps and pages), in a fresh application folder, and runs its real main
// loop on the headless back end (or, with `desktop`, on the desktop one under
// a display, saving screenshots under the build folder's "screenshots").
//
// A test writes a road: steps that run one per frame, at the start of a frame
// with the GUI lock held, as a user acts between two frames, and waits that
// let frames go on until something holds. run() then runs the road in the
// main loop, tears the program down as kestrel's exit does and returns the
// program's exit status; every road ends as a user ends it (Exit, Yes).
//
//   mainWindowHarness h;
//   const std::string demo = h.writeDemoCase();
//   h.openCase(demo).then([&] { EXPECT_EQ(h.drawnMeshes().size(), 2u); }).exitWithYes();
//   EXPECT_EQ(h.run(), 0);
//
// Message boxes and file dialogs are answered by script: a box with only OK is
// dismissed with OK (and recorded), a question takes the next scripted answer
// (none left: No, and the road fails), a file dialog the next scripted file.
#pragma once

#include "app/kestrelProgram.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiController.h"
#include "engine_types/mesh/editMeshNode.h"

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace NUX::GUI {
class guiBackend;
class widget;
}
namespace NUX::MESH::EDITING::MANIPULATOR {
class manipulatorWidget;
}

// The answers a user gives to the program's dialogs, scripted.
class scriptedUser : public NUX::GUI::dialogService {
public:
    // The next file dialog chooses `path`; an empty path cancels it.
    void chooseFile(const std::string& path);
    // The next question (a box with more than an OK button) gets `answer`.
    void answer(int answer);

    int messageBox(const NUX::GUI::dialogRequest& request) override;
    bool fileDialog(const NUX::GUI::dialogRequest& request, NUX::wstring& path) override;

    // Every message box and file dialog asked so far, in order.
    std::vector<NUX::GUI::dialogRequest> requests() const;
    // The texts of the message boxes asked so far (UTF-8).
    std::vector<std::string> messages() const;
    // Questions asked with no answer scripted.
    int unansweredQuestions() const;
    bool hasPendingAnswers() const;

private:
    mutable std::mutex mutex_;
    std::deque<std::string> files_;
    std::deque<int> answers_;
    std::vector<NUX::GUI::dialogRequest> requests_;
    int unanswered_ = 0;
};

// A case file for a road: a synthetic patient as a packed case.
struct roadCase {
    std::uint64_t seed = 1;
    int triangles = 8000;
    std::string cid = "CASE000002";
    std::string patient = "Second patient";
    std::string doctor = "Second clinic";
    // Changes the case folder's files before they are packed (a malformed
    // "info.xml", a truncated mesh...).
    std::function<void(const std::filesystem::path& folder)> spoil;
};

class mainWindowHarness {
public:
    struct options {
        // The command line after the program name.
        std::vector<std::string> arguments;
        // The desktop back end (needs a display) instead of the headless one.
        bool desktop = false;
        // How long a wait may take before the road fails: a guard against a
        // road that hangs, long enough for a loaded machine (placing the
        // brackets of both jaws took over 90 s with the whole suite running).
        std::chrono::milliseconds waitLimit{std::chrono::seconds(300)};
    };

    mainWindowHarness();
    explicit mainWindowHarness(options o);
    ~mainWindowHarness();
    mainWindowHarness(const mainWindowHarness&) = delete;
    mainWindowHarness& operator=(const mainWindowHarness&) = delete;

    // ---- the program (valid until run() returns)
    kestrelProgram& program() { return *program_; }
    application& app() { return program_->app(); }
    win1& window() { return program_->window(); }
    NUX::GUI::guiController& gui();
    scriptedUser& user() { return user_; }
    // The test's own folder; the application folder is its "app".
    const std::filesystem::path& folder() const { return folder_; }
    std::string file(const std::string& name) const { return (folder_ / name).string(); }

    // ---- case files, written into the test's folder; the path
    std::string writeDemoCase(const std::string& name = "demo.ortho");
    std::string writeCase(const std::string& name, const roadCase& c);
    std::string writeFile(const std::string& name, const std::string& bytes);
    // The same anywhere (a case named on the command line exists before the
    // program is built).
    static void writeDemoCaseFile(const std::filesystem::path& archive);
    static void writeCaseFile(const std::filesystem::path& archive, const roadCase& c);

    // ---- what a user sees (inside a step)
    // The meshes the 3D view draws: every mesh with faces hanging under the
    // view's scene root through shown nodes only.
    std::vector<const NUX::MESH::EDITING::editMeshNode*> drawnMeshes();
    std::size_t drawnFaces();
    // The shown handles (arrows and the like) the 3D view draws, reached the
    // same way.
    std::vector<const NUX::MESH::EDITING::MANIPULATOR::manipulatorWidget*> drawnHandles();
    // The case box over the 3D view: shown, and its patient, doctor and case lines.
    struct caseBoxLines {
        bool shown = false;
        std::string patient, doctor, caseId, stage;
    };
    caseBoxLines caseBox();
    // The report line under the 3D view.
    std::string status();
    // Whether the command item or widget of that name takes clicks.
    bool enabled(const std::string& name);
    // What keeps the shown widgets under `name` from being read at the
    // window's size, one line each: a label, button, check box or item whose
    // caption is wider than the widget (drawn cut), and shown siblings that
    // overlap. Empty when the panel reads well (or `name` is missing: then
    // one line saying so).
    std::vector<std::string> layoutFaults(const std::string& name);
    std::vector<std::string> layoutFaults(const NUX::GUI::widget* root);
    // The ruled command items that are enabled now.
    std::vector<std::string> enabledCommands();
    // Nothing runs: no opening, not busy, no state change pending and, in the
    // work page's state, its scene built.
    bool idle();
    // The message boxes asked so far (texts, UTF-8), and the last one.
    std::vector<std::string> messages() const { return user_.messages(); }
    std::string lastMessage() const;
    NUX::ulong32 state();

    // ---- what a user does (inside a step)
    // A click on the widget, as the engine's click on it; false when it is
    // missing, hidden or disabled.
    bool click(const std::string& name);
    // A left press and release at the widget's centre (for a list's entry,
    // a toolbar item, at its list's), through the window system's input
    // path; false when another widget covers that point or the widget is
    // hidden or disabled.
    bool clickAt(const std::string& name);
    // A key (Windows key code) pressed and released.
    bool pressKey(std::int32_t keyCode, std::int32_t modifiers = NUX::GUI::MOD_NONE);

    // ---- the road
    // Runs `act` at the start of the next frame.
    mainWindowHarness& then(std::function<void()> act);
    // Lets frames go on until `done` holds; the road fails (and ends with
    // Exit, Yes) when it does not within the wait limit.
    mainWindowHarness& waitUntil(std::function<bool()> done, std::string what);
    mainWindowHarness& waitIdle();
    mainWindowHarness& frames(int count);
    // Clicks `name` and waits until the program is idle again.
    mainWindowHarness& command(const std::string& name);
    // Open, the file dialog choosing `path`, then frames until the opening
    // ended and the program is idle (the case shown, or the failure said).
    mainWindowHarness& openCase(const std::string& path);
    // Saves the last frame as build/.../screenshots/<name>.png (desktop only;
    // nothing headless). The road fails when it cannot be written.
    mainWindowHarness& screenshot(const std::string& name);
    // Exit, then Yes to the closing question: the loop ends.
    mainWindowHarness& exitWithYes();
    // Runs the road in the program's main loop and returns the program's exit
    // status; the program is torn down as kestrel's exit does.
    int run();

    // Called at the start of every frame, before the road's next step (what
    // a benchmark watches of the window while a step runs).
    std::function<void()> everyFrame;

    // Milliseconds from the last Open click to the case drawn (or the failure
    // said) with the program idle.
    double lastOpenMilliseconds() const { return lastOpenMs_; }
    // The folder screenshots go to.
    static std::filesystem::path screenshotFolder();

private:
    struct step {
        std::function<void()> act;
        std::function<bool()> done;
        std::string what;
        std::optional<std::chrono::steady_clock::time_point> since;
    };
    void onFrame(std::uint64_t frame);
    void abandon(const std::string& why);

    options options_;
    std::filesystem::path folder_;
    std::unique_ptr<kestrelProgram> program_;
    scriptedUser user_;
    NUX::GUI::guiBackend* backend_ = nullptr;
    std::deque<step> steps_;
    std::optional<std::chrono::steady_clock::time_point> endedAt_;
    std::chrono::steady_clock::time_point openClicked_;
    double lastOpenMs_ = -1.0;
    bool abandoned_ = false;
    bool ran_ = false;
    std::optional<std::string> oldConfigHome_;
};
