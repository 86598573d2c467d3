// One run of per-tooth framework computations (the crown adaption or the
// reduction of the design steps): every computation is started before any is
// waited for, so the framework works on the teeth in parallel; the wait for
// all of them is bounded, and a tooth whose computation did not end in time,
// or ended without a mesh, is named in the run's report. Each computation
// works on copies of its input meshes held by the run, so one that is still
// running when the wait gives up never reads a mesh the page has changed
// since.
#pragma once

#include "engine_types/mesh/editMeshNode.h"
#include "platform/os/osEvent.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace NUX::PONTICA {

struct toothKey {
    std::uint64_t jaw = 0;
    std::uint64_t position = 0;
    bool operator==(const toothKey&) const = default;
};

// What a run gave, tooth by tooth.
struct toothRunReport {
    std::vector<toothKey> done;        // a result with faces was taken
    std::vector<toothKey> emptyResult; // the computation ended without a mesh
    std::vector<toothKey> unfinished;  // the computation had not ended when the wait gave up
    bool ok() const { return emptyResult.empty() && unfinished.empty(); }
    // One line per failed tooth, by FDI number: "16: no result", "21: did not finish".
    std::string describe() const;
};

// The FDI number of a tooth position (jaw 0 upper, 1 lower; position 0..15).
unsigned fdiNumber(const toothKey& tooth);

// Computation: a framework computation with setComputationDoneEvent(void*)
// (an OS::event*), exec(), get() (the result mesh) and render-ready state.
template <class Computation>
class toothComputationRun {
public:
    struct entry {
        toothKey tooth;
        std::list<MESH::EDITING::editMeshNode> inputs; // stable addresses
        std::unique_ptr<Computation> computation = std::make_unique<Computation>();
        std::unique_ptr<OS::event> done = std::make_unique<OS::event>(false, true);
        bool started = false;

        // Keeps a copy of `mesh` for the computation and returns it.
        const MESH::EDITING::editMeshNode* keep(const MESH::EDITING::editMeshNode& mesh)
        {
            inputs.push_back(mesh);
            return &inputs.back();
        }
    };

    toothComputationRun() = default;
    toothComputationRun(const toothComputationRun&) = delete;
    toothComputationRun& operator=(const toothComputationRun&) = delete;
    ~toothComputationRun() { abandonUnfinished(); }

    // A new computation for the tooth; the caller sets it up (keeping its
    // inputs in the entry) before startAll.
    entry& add(const toothKey& tooth)
    {
        std::lock_guard<std::mutex> lock(previewMutex);
        entries_.push_back(std::make_unique<entry>());
        entries_.back()->tooth = tooth;
        return *entries_.back();
    }

    // Starts every computation in the order added; `computing` is true from
    // here until collect has taken the results.
    void startAll()
    {
        std::lock_guard<std::mutex> lock(previewMutex);
        for (auto& e : entries_) {
            e->done->reset();
            e->computation->setComputationDoneEvent(e->done.get());
            e->started = true;
            e->computation->exec();
        }
        computing = true;
    }

    // Waits up to `timeout` for every computation, then hands each result
    // with faces to `take` (in the order added) and names the others in the
    // report. Computations that had not ended are abandoned: they end on
    // their own with the copies they work on.
    toothRunReport collect(std::chrono::milliseconds timeout,
                           const std::function<void(const toothKey&, const MESH::EDITING::editMeshNode&)>& take)
    {
        std::vector<OS::event*> events;
        for (auto& e : entries_) events.push_back(e->done.get());
        const auto until = std::chrono::steady_clock::now() + timeout;
        for (OS::event* ev : events) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            ev->waitOne(left.count() > 0 ? left : std::chrono::milliseconds(0));
        }
        toothRunReport report;
        {
            std::lock_guard<std::mutex> lock(previewMutex);
            computing = false;
            for (auto& e : entries_) {
                if (!e->done->isSet()) {
                    report.unfinished.push_back(e->tooth);
                    continue;
                }
                const MESH::EDITING::editMeshNode& result = e->computation->get();
                if (result.getEditMesh()->liveFn() == 0) {
                    report.emptyResult.push_back(e->tooth);
                    continue;
                }
                take(e->tooth, result);
                report.done.push_back(e->tooth);
            }
        }
        abandonUnfinished();
        std::lock_guard<std::mutex> lock(previewMutex);
        entries_.clear();
        return report;
    }

    // Calls f(tooth, computation) for every started computation while the
    // run is computing (the previews), under the preview lock.
    template <class F>
    void forEachRunning(F&& f)
    {
        if (!computing) return;
        std::lock_guard<std::mutex> lock(previewMutex);
        if (!computing) return;
        for (auto& e : entries_)
            if (e->started) f(e->tooth, *e->computation);
    }

    std::size_t size() const { return entries_.size(); }

    // Read by the render on the GUI thread, written by the worker.
    std::atomic<bool> computing{false};
    std::mutex previewMutex;

private:
    // Entries still running move to a thread of their own that waits for
    // them and frees them, so neither the worker nor the window waits.
    void abandonUnfinished()
    {
        std::vector<std::unique_ptr<entry>> running;
        {
            std::lock_guard<std::mutex> lock(previewMutex);
            for (auto& e : entries_)
                if (e && e->started && !e->done->isSet()) running.push_back(std::move(e));
            std::erase_if(entries_, [](const auto& e) { return !e; });
        }
        if (running.empty()) return;
        std::thread([left = std::move(running)]() mutable {
            for (auto& e : left) e->done->waitOne();
            left.clear();
        }).detach();
    }

    std::vector<std::unique_ptr<entry>> entries_;
};

} // namespace NUX::PONTICA
