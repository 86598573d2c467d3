// The one place message boxes and file and folder dialogs go through. The
// desktop back end answers them with modal windows drawn in the main window;
// the headless back end (and tests) answer them from a script of prepared
// answers. The service in use is process-wide; winBase's static operations
// call it.
#pragma once

#include "platform/os/osTypes.h"

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace NUX::GUI {

// Message box styles and results, with the values of the Windows build.
namespace MB {
inline constexpr int OK = 0x0, OKCANCEL = 0x1, YESNOCANCEL = 0x3, YESNO = 0x4;
inline constexpr int ICONERROR = 0x10, ICONQUESTION = 0x20, ICONWARNING = 0x30, ICONINFORMATION = 0x40;
inline constexpr int IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7;
} // namespace MB

enum class DIALOG_KIND { MESSAGE_BOX, OPEN_FILE, SAVE_FILE, BROWSE_FOLDER };

// One request as the caller made it.
struct dialogRequest {
    DIALOG_KIND kind = DIALOG_KIND::MESSAGE_BOX;
    wstring caption;
    wstring text;     // message text, or the initial path of a file dialog
    wstring filter;   // "Description|*.ext;*.ext2|..." for file dialogs
    int style = 0;    // message box style
};

class dialogService {
public:
    virtual ~dialogService() = default;
    // Returns one of the MB::ID values.
    virtual int messageBox(const dialogRequest& request) = 0;
    // The chosen path, or false when the user cancelled.
    virtual bool fileDialog(const dialogRequest& request, wstring& path) = 0;

    // The process-wide service; a scripted one answering "cancel" when none
    // was installed.
    static dialogService& current();
    // Installs `service` (not owned; null restores the default).
    static void install(dialogService* service);
};

// Answers from a prepared script, in order. A request with no answer left is
// cancelled (IDCANCEL / no path) and reported on standard output. Every
// request is recorded so a test can check what was asked.
class scriptedDialogs : public dialogService {
public:
    void answerMessageBox(int result);
    void answerFile(const wstring& path);      // a chosen path
    void answerFile(const std::string& path);
    void answerCancel();                       // cancels the next file dialog

    int messageBox(const dialogRequest& request) override;
    bool fileDialog(const dialogRequest& request, wstring& path) override;

    std::vector<dialogRequest> requests() const;
    std::size_t pendingAnswers() const;

private:
    struct answer {
        bool isFile = false;
        int result = 0;
        bool cancelled = false;
        wstring path;
    };
    bool next(answer& out);
    mutable std::mutex mutex_;
    std::deque<answer> answers_;
    std::vector<dialogRequest> requests_;
};

} // namespace NUX::GUI
