/*
 * Gives windows their default state handling and supplies the static path, file, process and
 * dialog helpers. The wide forms do the work: paths go through u8 to the OS layer, while the
 * narrow overloads convert to UTF-16 and call the wide form, so a change of behaviour belongs in
 * the wide one. Closing is a flag that closeWindow sets and update reports; nothing is destroyed
 * at that point. Dialog requests go through onGuiThread, which runs them directly or posts them to
 * the GUI queue and blocks the calling worker until there is an answer or the GUI thread is gone.
 */
#include "engine_types/gui/winBase.h"

#include "engine_types/gui/dialogService.h"
#include "engine_types/gui/guiText.h"
#include "engine_types/system/application.h"
#include "engine_types/system/guiQueue.h"
#include "platform/os/osFile.h"
#include "platform/os/osPath.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <future>
#include <memory>
#include <iomanip>
#include <sstream>
#include <thread>

extern char** environ;

namespace NUX::SYSTEM {

namespace fs = std::filesystem;

namespace {

std::string u8(const wstring& text) { return GUI::narrow(text); }

// Position after the last separator of either kind.
std::size_t nameStart(const wstring& path)
{
    // Both separators count, so "a/b\c.txt" gives 4. Without a separator the whole path is the
    // name and the result is 0; a path ending in a separator gives its full length, hence an empty
    // name.
    const std::size_t slash = path.find_last_of(u"/\\");
    return slash == wstring::npos ? 0 : slash + 1;
}

wstring dateText(const std::chrono::system_clock::time_point& when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    // localtime_r fills a caller-owned struct, so concurrent calls do not share the static buffer
    // that localtime uses.
    localtime_r(&t, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return GUI::widen(buffer);
}

wstring withSeparator(wstring folder)
{
    // An empty folder stays empty: adding a separator would turn a name relative to the current
    // folder into one under the root.
    if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\')
        folder += u'/';
    return folder;
}

// Quotes are dropped and only switch blank splitting off and on; there is no escape character. For
// example, -o "my file" x"y z" gives -o, my file and xy z. An unclosed quote runs to the end of
// the text.
std::vector<std::string> splitArguments(const std::string& text)
{
    std::vector<std::string> out;
    std::string current;
    // `any` records that an argument has begun even when it holds no characters, so "" yields an
    // empty argument while a run of blanks yields none.
    bool quoted = false, any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any)
                out.push_back(current);
            current.clear();
            any = false;
        } else {
            current += c;
            any = true;
        }
    }
    if (any)
        out.push_back(current);
    return out;
}

// Converts every narrow argument, calls the wide form, converts the result.
template <typename F>
void narrowResult(std::string& out, F&& wideCall)
{
    wstring wide;
    wideCall(wide);
    std::string converted;
    IO::utf16ToUtf8(wide, converted);
    // The output is assigned last, after wideCall has converted its inputs, so a caller may pass
    // the same string as input and output.
    out = std::move(converted);
}

} // namespace

winBase::winBase() = default;

// The context and controller pointers are copied as they are: both windows then refer to the same
// objects, which winBase does not own.
winBase::winBase(const winBase& other)
    : windowHandle_(other.windowHandle_), renderingContext_(other.renderingContext_),
      deviceContext_(other.deviceContext_), guiController_(other.guiController_), active_(other.active_),
      minimizedState_(other.minimizedState_), closed_(other.closed_), texts_(other.texts_),
      showMode_(other.showMode_), clientWidth_(other.clientWidth_), clientHeight_(other.clientHeight_),
      resizable_(other.resizable_)
{
}

winBase& winBase::operator=(const winBase& other)
{
    windowHandle_ = other.windowHandle_;
    renderingContext_ = other.renderingContext_;
    deviceContext_ = other.deviceContext_;
    guiController_ = other.guiController_;
    active_ = other.active_;
    minimizedState_ = other.minimizedState_;
    closed_ = other.closed_;
    if (this != &other)
        texts_ = other.texts_;
    showMode_ = other.showMode_;
    clientWidth_ = other.clientWidth_;
    clientHeight_ = other.clientHeight_;
    resizable_ = other.resizable_;
    return *this;
}

winBase::~winBase() = default;

void winBase::closeWindow()
{
    // `cancel` starts false, so a windowIsClosing that leaves it alone, as the default one does,
    // lets the window close. An override vetoes by setting it to true, and closed_ then keeps its
    // value.
    bool cancel = false;
    windowIsClosing(cancel);
    if (!cancel)
        closed_ = true;
}

bool winBase::isResizable() const { return resizable_; }
void winBase::refresh() {}
// Only records the client size; an override that does more must still store these values or call
// this, as getClientWidth and getClientHeight read them.
void winBase::resize(int width, int height)
{
    clientWidth_ = width;
    clientHeight_ = height;
}
void winBase::minimized() { minimizedState_ = true; }
void winBase::maximized() { minimizedState_ = false; }
void winBase::restored() { minimizedState_ = false; }
bool winBase::init() { return true; }
// Turns false once closeWindow has succeeded, which tells the caller that this window is finished.
bool winBase::update() { return !closed_; }
void winBase::draw() {}
void winBase::windowIsClosing(bool&) {}

// ---- paths

void winBase::getPathFromFilename(const wstring& path, wstring& out) { out = path.substr(0, nameStart(path)); }
void winBase::getPathFromFilename(const std::string& path, std::string& out)
{
    narrowResult(out, [&](wstring& w) { getPathFromFilename(IO::toUtf16(path), w); });
}

void winBase::getFileName(const wstring& path, wstring& out)
{
    wstring name = path.substr(nameStart(path));
    // The search runs on the name alone, so a dot in a folder ("a.b/c") is not taken for an
    // extension. Only the last dot counts: "x.tar.gz" gives "x.tar". A leading dot belongs to the
    // name, so ".profile" stays whole.
    const std::size_t dot = name.find_last_of(u'.');
    out = (dot == wstring::npos || dot == 0) ? name : name.substr(0, dot);
}
void winBase::getFileName(const std::string& path, std::string& out)
{
    narrowResult(out, [&](wstring& w) { getFileName(IO::toUtf16(path), w); });
}

void winBase::getFileNameExtension(const wstring& path, wstring& out) { out = path.substr(nameStart(path)); }
void winBase::getFileNameExtension(const std::string& path, std::string& out)
{
    narrowResult(out, [&](wstring& w) { getFileNameExtension(IO::toUtf16(path), w); });
}

void winBase::getExtension(const wstring& path, wstring& out)
{
    const wstring name = path.substr(nameStart(path));
    const std::size_t dot = name.find_last_of(u'.');
    // Mirrors getFileName: ".profile" has no extension, and "name." also gives an empty one
    // because substr at the very end of a string is allowed.
    out = (dot == wstring::npos || dot == 0) ? wstring() : name.substr(dot + 1);
}
void winBase::getExtension(const std::string& path, std::string& out)
{
    narrowResult(out, [&](wstring& w) { getExtension(IO::toUtf16(path), w); });
}

void winBase::getFileCreationDate(const wstring& path, wstring& out)
{
    OS::fileTimes times;
    out = OS::getFileTimes(u8(path), times) ? dateText(times.created) : wstring();
}
void winBase::getFileCreationDate(const std::string& path, std::string& out)
{
    narrowResult(out, [&](wstring& w) { getFileCreationDate(IO::toUtf16(path), w); });
}

void winBase::getFileLastWritedDate(const wstring& path, wstring& out)
{
    OS::fileTimes times;
    out = OS::getFileTimes(u8(path), times) ? dateText(times.lastWritten) : wstring();
}
void winBase::getFileLastWritedDate(const std::string& path, std::string& out)
{
    narrowResult(out, [&](wstring& w) { getFileLastWritedDate(IO::toUtf16(path), w); });
}

// Tries names in order until neither a file nor a folder has that path. With base "shot" and
// extension "png", if shot.png and shot_1.png exist, n reaches 2 and the name is shot_2. Nothing
// is created here, so a second call made before the caller creates the file returns the same name.
void winBase::getUniqueFilename(wstring& out, const wstring& folder, const wstring& base, const wstring& extension,
                                bool fullPath, bool withExtension, bool alwaysNumber)
{
    const wstring dir = withSeparator(folder);
    const wstring suffix = extension.empty() ? wstring() : u"." + extension;
    for (int n = alwaysNumber ? 1 : 0;; ++n) {
        const wstring name = n == 0 ? base : base + u"_" + GUI::widen(std::to_string(n));
        // The test uses the folder and suffix whatever the flags say; fullPath and withExtension
        // only shape the text that is returned.
        if (!OS::fileExists(u8(dir + name + suffix)) && !OS::folderExists(u8(dir + name + suffix))) {
            out = (fullPath ? dir : wstring()) + name + (withExtension ? suffix : wstring());
            return;
        }
    }
}
void winBase::getUniqueFilename(std::string& out, const std::string& folder, const std::string& base,
                                const std::string& extension, bool fullPath, bool withExtension, bool alwaysNumber)
{
    narrowResult(out, [&](wstring& w) {
        getUniqueFilename(w, IO::toUtf16(folder), IO::toUtf16(base), IO::toUtf16(extension), fullPath,
                          withExtension, alwaysNumber);
    });
}

void winBase::getUniqueFoldername(wstring& out, const wstring& parent, const wstring& base, bool fullPath,
                                  bool create, bool alwaysNumber)
{
    const wstring dir = withSeparator(parent);
    for (int n = alwaysNumber ? 1 : 0;; ++n) {
        const wstring name = n == 0 ? base : base + u"_" + GUI::widen(std::to_string(n));
        if (!OS::fileExists(u8(dir + name)) && !OS::folderExists(u8(dir + name))) {
            // A failed creation is only printed, and `out` still receives the name, so a caller
            // that needs the folder should check folderExists.
            if (create && !OS::createFolder(u8(dir + name)))
                std::printf("winBase::getUniqueFoldername cannot create %s\n", u8(dir + name).c_str());
            out = (fullPath ? dir : wstring()) + name;
            return;
        }
    }
}
void winBase::getUniqueFoldername(std::string& out, const std::string& parent, const std::string& base,
                                  bool fullPath, bool create, bool alwaysNumber)
{
    narrowResult(out, [&](wstring& w) {
        getUniqueFoldername(w, IO::toUtf16(parent), IO::toUtf16(base), fullPath, create, alwaysNumber);
    });
}

bool winBase::folderExists(const wstring& path) { return OS::folderExists(u8(path)); }
bool winBase::folderExists(const std::string& path) { return folderExists(IO::toUtf16(path)); }
bool winBase::fileExists(const wstring& path) { return OS::fileExists(u8(path)); }
bool winBase::fileExists(const std::string& path) { return fileExists(IO::toUtf16(path)); }

bool winBase::executeProcess(const wstring& program, const wstring& arguments, const wstring& workingFolder,
                             ulong32 waitMs)
{
    const std::string exe = u8(program);
    std::vector<std::string> args = splitArguments(u8(arguments));
    // By convention argv[0] is the program itself. It must be inserted before the pointers below
    // are taken, since argv points into the strings of `args` and growing that vector would
    // invalidate them.
    args.insert(args.begin(), exe);
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    // posix_spawnp finds the end of the argument list by this null entry.
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string cwd = u8(workingFolder);
    // The folder change is an action run in the child, so the working folder of this process,
    // shared by all its threads, stays as it is.
    if (!cwd.empty())
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    // The p variant searches PATH when the name has no slash. The child inherits this process's
    // environment. Errors come back as the return value, not through errno.
    const int rc = posix_spawnp(&pid, exe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::printf("winBase::executeProcess cannot start %s\n", exe.c_str());
        return false;
    }
    if (waitMs == 0) {
        // Nobody waits: reap it in the background so no zombie stays.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
        return true;
    }
    // The steady clock keeps the timeout independent of changes to the system time. For 0xFFFFFFFF
    // the deadline is computed but never consulted.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        int status = 0;
        // With WNOHANG the call returns at once: 0 while the child runs, its pid once it has ended
        // and been reaped, -1 on error. A child ended by a signal fails WIFEXITED and so counts as
        // failure.
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (done < 0)
            return false;
        // Tested after waitpid, so a child that has already ended by the last poll still reports
        // its own result. With waitMs 12 the polls fall at about 0, 5, 10 and 15 ms, and the call
        // gives up at the last one. The child is not killed; a background thread reaps it when it
        // ends.
        if (waitMs != 0xFFFFFFFF && std::chrono::steady_clock::now() >= deadline) {
            std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
            std::printf("winBase::executeProcess %s still running after %u ms\n", exe.c_str(), waitMs);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}
bool winBase::executeProcess(const std::string& program, const std::string& arguments,
                             const std::string& workingFolder, ulong32 waitMs)
{
    return executeProcess(IO::toUtf16(program), IO::toUtf16(arguments), IO::toUtf16(workingFolder), waitMs);
}

// Nothing reaches a printer: the window is ignored, the length is printed as a diagnostic and the
// result is false on every call.
bool winBase::printOut(osHandle, const wstring& text)
{
    std::printf("winBase::printOut no printer is set up; %zu characters not printed\n", text.size());
    return false;
}
bool winBase::printOut(osHandle window, const std::string& text) { return printOut(window, IO::toUtf16(text)); }

void winBase::removeAllFilterFile(const wstring& folder, const wstring& filter)
{
    OS::deleteFiles(u8(folder), u8(filter));
}
void winBase::removeAllFilterFile(const std::string& folder, const std::string& filter)
{
    removeAllFilterFile(IO::toUtf16(folder), IO::toUtf16(filter));
}

// Always recursive and drops the result; deleteDirectory is the form that reports success.
void winBase::removeFolder(const wstring& folder) { OS::removeFolder(u8(folder), true); }
void winBase::removeFolder(const std::string& folder) { removeFolder(IO::toUtf16(folder)); }

bool winBase::deleteDirectory(const wstring& folder, bool recursive) { return OS::removeFolder(u8(folder), recursive); }
bool winBase::deleteDirectory(const std::string& folder, bool recursive)
{
    return deleteDirectory(IO::toUtf16(folder), recursive);
}

void winBase::getTempPath(wstring& out)
{
    std::error_code ec;
    // The error_code overload reports a missing or unusable temporary folder through `ec` rather
    // than by a filesystem_error, and /tmp then takes its place.
    const fs::path temp = fs::temp_directory_path(ec);
    out = withSeparator(GUI::widen(ec ? std::string("/tmp") : temp.string()));
}

void winBase::getApplicationPath(wstring& out) { out = withSeparator(GUI::widen(OS::executableFolder().string())); }
void winBase::getApplicationPath(std::string& out)
{
    narrowResult(out, [&](wstring& w) { getApplicationPath(w); });
}

void winBase::findAllFilterFile(const wstring& folder, const wstring& filter, std::vector<wstring>& out)
{
    // Earlier content of `out` is discarded, so no match leaves it empty. The names found are
    // joined to the folder as given: a relative folder yields relative paths.
    out.clear();
    const wstring dir = withSeparator(folder);
    for (const std::string& name : OS::findFiles(u8(folder), u8(filter)))
        out.push_back(dir + GUI::widen(name));
}

wstring winBase::floatToWstring(float value, int decimals)
{
    std::ostringstream text;
    // A negative digit count is treated as 0. Fixed notation keeps large values out of exponent
    // form; 3.14159 with 2 gives "3.14".
    text << std::fixed << std::setprecision(decimals < 0 ? 0 : decimals) << value;
    return GUI::widen(text.str());
}

void winBase::stringReplaceW(wstring& text, const wstring& from, const wstring& to)
{
    // An empty search text matches at every position, so the loop below would never end.
    if (from.empty())
        return;
    // The search resumes after the inserted text, so a replacement containing `from` is not
    // replaced again: "a" to "aa" in "aba" gives "aaba", continues at 2, and ends as "aabaa".
    for (std::size_t at = text.find(from); at != wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

namespace {
// Every dialog runs on the GUI thread, which owns the window and its GL
// context: a worker's request is handed over and the worker waits for the
// answer. A request the GUI thread drops unanswered (the loop ended and the
// queue was reset) comes back cancelled.
template <typename Result, typename Work>
Result onGuiThread(Work work, Result cancelled)
{
    // The GUI thread must run the work itself: posting to its own queue and then waiting would
    // block the only thread able to answer. Without a GUI thread there is nobody to hand it to, so
    // the caller runs it.
    if (!guiQueue::hasGuiThread() || guiQueue::isGuiThread())
        return work();
    // A promise can only be moved; holding it by shared_ptr keeps the posted lambda copyable.
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> answer = promise->get_future();
    guiQueue::post(nullptr, [promise, work]() mutable { promise->set_value(work()); });
    // Leaves the queued lambda as the promise's only holder. If the queue destroys that lambda
    // without running it, the promise breaks, the future becomes ready and get() throws the
    // future_error caught below.
    promise.reset();
    // Waits in slices of 100 ms so that a worker also notices a GUI thread that went away while
    // the request was still queued.
    while (answer.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (!guiQueue::hasGuiThread())
            return cancelled;
    try {
        return answer.get();
    } catch (const std::future_error&) {
        return cancelled;
    }
}

bool fileDialogOnGuiThread(const GUI::dialogRequest& request, wstring& out)
{
    struct answer {
        bool chosen = false;
        wstring path;
    };
    // The request is captured by value and the path travels inside the result, because the worker
    // may already have returned when the lambda runs; a reference to `out` would then dangle.
    const answer result = onGuiThread<answer>(
        [request] {
            answer a;
            a.chosen = GUI::dialogService::current().fileDialog(request, a.path);
            return a;
        },
        answer{});
    // On cancel `out` keeps what the caller had in it.
    if (result.chosen)
        out = result.path;
    return result.chosen;
}
} // namespace

bool winBase::browseFolders(wstring& out, const wstring& title, const wstring& initialFolder)
{
    GUI::dialogRequest request{GUI::DIALOG_KIND::BROWSE_FOLDER, title, initialFolder, {}, 0};
    return fileDialogOnGuiThread(request, out);
}

bool winBase::openDialog(wstring& out, const wstring& filter, const wstring& title, const wstring& initialPath)
{
    GUI::dialogRequest request{GUI::DIALOG_KIND::OPEN_FILE, title, initialPath, filter, 0};
    return fileDialogOnGuiThread(request, out);
}

bool winBase::saveDialog(wstring& out, const wstring& filter, const wstring& title, const wstring& initialPath)
{
    GUI::dialogRequest request{GUI::DIALOG_KIND::SAVE_FILE, title, initialPath, filter, 0};
    return fileDialogOnGuiThread(request, out);
}

int winBase::messageBox(const wstring& caption, const wstring& text, int style)
{
    GUI::dialogRequest request{GUI::DIALOG_KIND::MESSAGE_BOX, caption, text, {}, style};
    // A request that gets no answer yields IDCANCEL, so callers can receive it even for a style
    // without a Cancel button.
    return onGuiThread<int>([request] { return GUI::dialogService::current().messageBox(request); },
                            GUI::MB::IDCANCEL);
}
int winBase::messageBox(const std::string& caption, const std::string& text, int style)
{
    return messageBox(IO::toUtf16(caption), IO::toUtf16(text), style);
}

application* winBase::getApplication() const { return application::getInstance(); }

} // namespace NUX::SYSTEM
