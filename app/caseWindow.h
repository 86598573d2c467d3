// What the case readers and the open-case flow need of the main window:
// enabling it, its partner mode, the check of the aligner library's toolbar
// group. The main window implements it and hands itself to the work sheet;
// while none is set the readers work without a window.
//
// The readers run on worker threads; callOnGuiThread hands a call to the GUI
// thread and waits for it, so windows and widgets are only touched there.
// Dialogs need no hand-off: winBase runs every dialog on the GUI thread.
#pragma once

#include "engine_types/system/guiQueue.h"
#include "platform/os/osTypes.h"

#include <functional>
#include <future>
#include <memory>

class caseWindow {
public:
    virtual ~caseWindow() = default;
    // EnableWindow of the Windows build: a disabled window takes no input.
    virtual void enableWindow(bool enabled) = 0;
    // True when the partner flag is 0.
    virtual bool isPartnerMode() const = 0;
    // Checked state of the aligner library's toolbar button group.
    virtual void setAlignerGroupChecked(bool checked) = 0;
    // Flat shading of the displayed meshes (after a binary models file).
    virtual void changeMeshShadingToFlat() = 0;
    // An opening chosen in the file dialog ended: the case at path was
    // opened or not, with the closing message shown for it.
    virtual void caseOpened(const NUX::wstring& path, bool opened, const NUX::wstring& message)
    {
        (void)path, (void)opened, (void)message;
    }
};

// Runs work on the GUI thread and returns its result. On the GUI thread, or
// while no GUI thread is set, it runs at once. When the GUI queue drops the
// call (the main loop ended), fallback is returned instead of waiting forever.
template <typename R>
R callOnGuiThread(std::function<R()> work, R fallback)
{
    using NUX::SYSTEM::guiQueue;
    if (!guiQueue::hasGuiThread() || guiQueue::isGuiThread())
        return work();
    auto promise = std::make_shared<std::promise<R>>();
    std::future<R> result = promise->get_future();
    guiQueue::post(nullptr, [promise, work = std::move(work)] { promise->set_value(work()); });
    try {
        return result.get();
    } catch (const std::future_error&) {
        return fallback;
    }
}

inline void callOnGuiThread(std::function<void()> work)
{
    callOnGuiThread<bool>(
        [work = std::move(work)] {
            work();
            return true;
        },
        false);
}
