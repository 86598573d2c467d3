// The GUI thread and the queue of work handed to it. Observable fields that
// change on another thread post their notification here; the main loop calls
// deliver() on every pass and the notifications run on the GUI thread, in the
// order they were posted. The GUI thread is the one that registered the
// engine application, or the one set explicitly with setGuiThread(). While no
// GUI thread is set, nothing is queued: changes notify on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <thread>

namespace NUX::SYSTEM {

class guiQueue {
public:
    // Makes the calling thread (or `id`) the GUI thread.
    static void setGuiThread();
    static void setGuiThread(std::thread::id id);
    // Forgets the GUI thread and drops every pending item.
    static void resetGuiThread();
    static bool hasGuiThread();
    // True on the GUI thread, and on every thread while none is set.
    static bool isGuiThread();

    // Queues `work` for the GUI thread. With a non-null `key`, a second post
    // under a key that is still pending is dropped (the pending one will see
    // the latest state), so a field changed a thousand times on a worker
    // notifies once per pass. Safe from any thread.
    static void post(const void* key, std::function<void()> work);
    // Removes the pending items posted under `key` (an object being destroyed).
    static void cancel(const void* key);
    // Runs the pending items on the calling thread, which must be the GUI
    // thread; items posted meanwhile run in the same call, up to `maxRounds`
    // rounds, so a notification loop cannot stall the main loop. Returns the
    // number of items run.
    static std::size_t deliver(int maxRounds = 8);
    static std::size_t pendingCount();

    // What the GUI shows may have changed (a field changed, a worker let go
    // of the GUI lock): the count goes up, and a change on another thread
    // also wakes the GUI thread. The main loop sleeps while the count stands
    // still and nothing else happens, and redraws once it moved.
    static void noteChange();
    static std::uint64_t changeCount();
    // Ends a wait of the GUI thread for events (from any thread); post()
    // and a change on another thread call it.
    static void wake();
    // The back end's way to end its wait for events (thread-safe); null
    // while no back end waits.
    static void setWakeUp(void (*wakeUp)());
};

} // namespace NUX::SYSTEM
