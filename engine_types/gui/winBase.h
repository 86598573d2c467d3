// winBase: the base of everything that is a window of the system, the main
// window (winMain) and the GUI window (NUX::GUI::window). It declares the
// window-level operations (close, resize, cursor, input registration) and the
// static file, folder, process and dialog operations the whole system uses.
// Every static operation has a wide form and a narrow (UTF-8) overload that
// converts its texts with utf8ToUtf16 and its text result back with
// utf16ToUtf8, replacing what the output string held.
#pragma once

#include "engine_types/system/inputEvent.h"
#include "engine_types/math/point.h"
#include "engine_types/system/delegate.h"
#include "engine_types/system/fieldBase.h"
#include "platform/os/osTypes.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace NUX::RENDERING {
class renderingContext;
}
namespace NUX::GUI {
class guiController;
}

namespace NUX::SYSTEM {

class application;

// A 2D point of the window API (pixels): the math layer's point.
using point2f = MATH::point2<float>;

// Icon and cursor handle (opaque; null is the default arrow).
using iconHandle = void*;

class winBase : public INPUT::inputEventSource {
public:
    enum WINDOW_SHOW_MODE : std::int32_t { SHOW_NORMAL = 1, SHOW_MINIMIZED = 2, SHOW_MAXIMIZED = 3, HIDE = 0 };

    winBase();
    winBase(const winBase& other);
    winBase& operator=(const winBase& other);

    // Asks windowIsClosing; when it allows, the window is marked closed.
    virtual void closeWindow();
    virtual void showButtonClose(bool show) = 0;
    virtual bool isButtonClose() const = 0;
    virtual void showButtonRestore(bool show) = 0;
    virtual bool isButtonRestore() const = 0;
    virtual void showButtonMinimized(bool show) = 0;
    virtual bool isButtonMinimized() const = 0;
    virtual void setResizable(bool resizable) = 0;
    virtual bool isResizable() const;
    virtual point2f getAbsoluteBaricenter() = 0;
    virtual void setMousePosition(const point2f& position) = 0;
    virtual void setMousePosition(float x, float y) = 0;
    ~winBase() override;
    void registerAbsoluteInputEventCallBack(INPUT::EVENT_TYPE type, INPUT::inputEventDelegate& callback) override = 0;
    void unRegisterAbsoluteInputEventCallBack(INPUT::EVENT_TYPE type, INPUT::inputEventDelegate& callback) override = 0;
    void registerInputEventCallBack(INPUT::EVENT_TYPE type, INPUT::inputEventDelegate& callback) override = 0;
    void unRegisterInputEventCallBack(INPUT::EVENT_TYPE type, INPUT::inputEventDelegate& callback) override = 0;
    void registerDropFileEventCallBack(INPUT::dropFileEventDelegate& callback) override = 0;
    void unRegisterDropFileEventCallBack(INPUT::dropFileEventDelegate& callback) override = 0;
    virtual void refresh();
    virtual void resize(int width, int height);
    virtual void minimized();
    virtual void maximized();
    virtual void restored();
    virtual bool init();
    virtual bool update();
    virtual void draw();
    // Sets `cancel` to true to keep the window open.
    virtual void windowIsClosing(bool& cancel);
    virtual void setMouseCursor(iconHandle cursor) = 0;
    virtual void setPreviousMouseCursor() = 0;
    virtual const iconHandle& getMouseCursor() const = 0;
    virtual const iconHandle& getPreviousMouseCursor() const = 0;

    // ---- static file and folder operations
    // Folder part of a path, with its trailing separator ("a/b/c.txt" -> "a/b/").
    static void getPathFromFilename(const wstring& path, wstring& out);
    static void getPathFromFilename(const std::string& path, std::string& out);
    // File name without folder and extension ("a/b/c.txt" -> "c").
    static void getFileName(const wstring& path, wstring& out);
    static void getFileName(const std::string& path, std::string& out);
    // File name with its extension ("a/b/c.txt" -> "c.txt").
    static void getFileNameExtension(const wstring& path, wstring& out);
    static void getFileNameExtension(const std::string& path, std::string& out);
    // Extension without the dot ("a/b/c.txt" -> "txt"), empty when none.
    static void getExtension(const wstring& path, wstring& out);
    static void getExtension(const std::string& path, std::string& out);
    // "YYYY-MM-DD HH:MM:SS" in local time; empty when the file is missing.
    static void getFileCreationDate(const wstring& path, wstring& out);
    static void getFileCreationDate(const std::string& path, std::string& out);
    static void getFileLastWritedDate(const wstring& path, wstring& out);
    static void getFileLastWritedDate(const std::string& path, std::string& out);
    // A file name in `folder` that does not exist yet: base, base_1, base_2...
    // `fullPath` returns folder + name, `withExtension` appends "." + extension,
    // `alwaysNumber` starts at base_1.
    static void getUniqueFilename(wstring& out, const wstring& folder, const wstring& base, const wstring& extension,
                                  bool fullPath, bool withExtension, bool alwaysNumber);
    static void getUniqueFilename(std::string& out, const std::string& folder, const std::string& base,
                                  const std::string& extension, bool fullPath, bool withExtension, bool alwaysNumber);
    // The same for a folder; `create` makes the folder.
    static void getUniqueFoldername(wstring& out, const wstring& parent, const wstring& base, bool fullPath,
                                    bool create, bool alwaysNumber);
    static void getUniqueFoldername(std::string& out, const std::string& parent, const std::string& base,
                                    bool fullPath, bool create, bool alwaysNumber);
    static bool folderExists(const wstring& path);
    static bool folderExists(const std::string& path);
    static bool fileExists(const wstring& path);
    static bool fileExists(const std::string& path);
    // Starts `program` with `arguments` (split at blanks, "quoted" parts kept
    // whole; no shell is involved) in `workingFolder` (empty: current). With a
    // non-zero `waitMs` waits that long (0xFFFFFFFF: forever) and is true only
    // when the process ended with code 0 in time; with 0 true once started.
    static bool executeProcess(const wstring& program, const wstring& arguments, const wstring& workingFolder,
                               ulong32 waitMs);
    static bool executeProcess(const std::string& program, const std::string& arguments,
                               const std::string& workingFolder, ulong32 waitMs);
    // Sends text to the printer; false (with a diagnostic) when none is set up.
    static bool printOut(osHandle window, const wstring& text);
    static bool printOut(osHandle window, const std::string& text);
    // Deletes the files of `folder` matching `filter` ("*.tmp").
    static void removeAllFilterFile(const wstring& folder, const wstring& filter);
    static void removeAllFilterFile(const std::string& folder, const std::string& filter);
    // Deletes the folder and everything in it.
    static void removeFolder(const wstring& folder);
    static void removeFolder(const std::string& folder);
    // Deletes the folder: with `recursive` with its content, else only when empty.
    static bool deleteDirectory(const wstring& folder, bool recursive);
    static bool deleteDirectory(const std::string& folder, bool recursive);
    // The system temporary folder, with a trailing separator.
    static void getTempPath(wstring& out);
    // The executable's folder, with a trailing separator.
    static void getApplicationPath(wstring& out);
    static void getApplicationPath(std::string& out);
    // Full paths of the files of `folder` matching `filter`, sorted.
    static void findAllFilterFile(const wstring& folder, const wstring& filter, std::vector<wstring>& out);
    // `value` with `decimals` digits after the point.
    static wstring floatToWstring(float value, int decimals);
    // Replaces every occurrence of `from` in `text` by `to`.
    static void stringReplaceW(wstring& text, const wstring& from, const wstring& to);

    // ---- dialogs, through the process-wide dialog service
    static bool browseFolders(wstring& out, const wstring& title, const wstring& initialFolder);
    // `filter` is "Description|*.a;*.b|Description|*.c".
    static bool openDialog(wstring& out, const wstring& filter, const wstring& title, const wstring& initialPath);
    static bool saveDialog(wstring& out, const wstring& filter, const wstring& title, const wstring& initialPath);
    // A message box with MB style bits; returns the MB::ID of the answer.
    static int messageBox(const wstring& caption, const wstring& text, int style);
    static int messageBox(const std::string& caption, const std::string& text, int style);

    // The application object of the process (null before it exists).
    application* getApplication() const;

    RENDERING::renderingContext* getRenderingContext() const { return renderingContext_; }
    void setRenderingContext(RENDERING::renderingContext* context) { renderingContext_ = context; }
    GUI::guiController* getGuiController() const { return guiController_; }
    void setGuiController(GUI::guiController* controller) { guiController_ = controller; }
    bool isClosed() const { return closed_; }
    int getClientWidth() const { return clientWidth_; }
    int getClientHeight() const { return clientHeight_; }

protected:
    std::uint64_t windowHandle_ = 0;
    RENDERING::renderingContext* renderingContext_ = nullptr; // not owned
    std::uint64_t deviceContext_ = 0;
    GUI::guiController* guiController_ = nullptr; // not owned
    fieldBase<bool, dummyLinkerType, mtLinker> active_;
    fieldBase<bool, dummyLinkerType, mtLinker> minimizedState_;
    bool closed_ = false;
    std::array<wstring, 9> texts_;
    std::uint64_t showMode_ = SHOW_NORMAL;
    std::int32_t clientWidth_ = 0;
    std::int32_t clientHeight_ = 0;
    bool resizable_ = true;
};

} // namespace NUX::SYSTEM
