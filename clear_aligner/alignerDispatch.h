// The aligner page's computation of several aligner jobs. A dispatcher
// thread runs the jobs on worker threads, at most one per slot (the
// hardware-concurrency count by default), always in the lowest free slot.
// Each job's inputs are filled on its worker, so the window is not blocked
// while many stages are prepared. The dispatcher only computes: the caller
// polls `finished()` on the GUI thread and there reads the failures and
// stores the results (`storeInto`), after the dispatcher thread has ended.
//
// Progress: 1 at the start; with more than one job every job (skipped ones
// too) advances it by 90 / jobs before it runs; a single job reports its own
// stages; 100 at the end.
#pragma once

#include "clear_aligner/alignerJobRecords.h"
#include "clear_aligner/clearAlignerDescriptor.h"
#include "framework_types/modelDataBase.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace NUX::SYSTEM {
class callBack;
}

namespace NUX::CLEAR_ALIGNER {

// Fewest trim-line control points from which an aligner is computed.
inline constexpr std::size_t minimumTrimLinePoints = 8;
// The message shown when the trim line has fewer points.
inline constexpr int shortTrimLineText = 321;

// Whether the descriptor's trim line can bound an aligner.
bool trimLineComputable(const clearAlignerDescriptorInterface& descriptor);

// One job of a computation: the position of its model in the jaw's model
// list, and whether it is left out (it keeps its number in the report).
struct alignerJobPlan {
    std::int64_t modelIndex = 0;
    bool skip = false;
    bool operator==(const alignerJobPlan&) const = default;
};

// The shown model alone, or every model of the jaw where positions 0 (the
// jaw's own model) and 1 (the first stage) are skipped unless included.
std::vector<alignerJobPlan> planAlignerJobs(std::size_t modelCount, std::size_t shownModel, bool allModels,
                                            bool includeFirst, bool includeSecond);

// Moves every control point of line to the nearest point of model's surface
// and gives it that face (mesh index 0): a line drawn on one model of a jaw
// carried onto another (a stage, another mesh with the teeth moved).
void updateOntoModel(MESH::EDITING::MODIFIER::polylineDescriptor& line, const MESH::editMesh& model);

// Fills one job for a model from the descriptor's parameters and lines: a
// copy of the model (owned by the job) as the first input (type 1) with the
// descriptor's Direction; the trim line updated onto that copy; the seed face
// from the seed line's first control point updated onto it (INT_MAX without
// one); the page's aligner type. Runs on the job's worker.
void fillAlignerJob(alignerConstructionType& job, const MESH::EDITING::editMeshNode& model,
                    const clearAlignerDescriptorInterface& descriptor, std::uint32_t alignerType,
                    SYSTEM::callBack* progress);

// The language-table entry that reports a job's result code; 0 for a job
// that did not fail.
int failureTextOf(std::int32_t resultCode);

// A failed job: its number in the job list and the entry of its code.
struct alignerFailure {
    std::size_t job = 0;
    int text = 0;
    std::string reason;
};

class alignerDispatch {
public:
    // Fills one job's inputs (its record and owned meshes); runs on the job's
    // worker. The progress sink is given to single jobs only.
    using filler = std::function<void(alignerConstructionType& job, SYSTEM::callBack* progress)>;

    // slots 0: the hardware-concurrency count.
    explicit alignerDispatch(unsigned slots = 0);
    // Waits for a running computation.
    ~alignerDispatch();
    alignerDispatch(const alignerDispatch&) = delete;
    alignerDispatch& operator=(const alignerDispatch&) = delete;

    // Starts the jobs of plan; modelCount sizes the result list. Returns at
    // once; false (nothing started) while a computation is running.
    bool start(const std::vector<alignerJobPlan>& plan, std::size_t modelCount, filler fill,
               SYSTEM::callBack* progress);
    bool running() const { return started_ && !finished(); }
    // Every job has ended (the dispatcher is about to end or has ended).
    bool finished() const { return done_.load(); }
    // Waits until the dispatcher thread has ended.
    void wait();

    // After the end: the non-skipped jobs whose code is 1 to 4, in job order.
    std::vector<alignerFailure> failures() const;
    // After the end, with no failure: the results go into target's model
    // list, handed over and not copied (its replaced files into files);
    // true. Nothing changes otherwise.
    bool storeInto(clearAlignerDescriptor& target, std::vector<wstring>& files);
    // The report of the failures: per line the job number, " - ", the
    // entry's text; text gives an entry's text.
    static wstring report(const std::vector<alignerFailure>& failures, const std::function<wstring(int)>& text);

    unsigned slotCount() const { return slots_; }
    const std::vector<alignerConstructionType>& jobs() const { return jobs_; }
    // The slot each job ran in, and the most jobs that ran at once.
    const std::vector<unsigned>& slotOfJob() const { return slotOfJob_; }
    unsigned peakRunning() const { return peak_; }
    // The computed shells by model position (empty where none was made).
    const modelDataBase& results() const { return results_; }

private:
    void dispatch();
    void work(std::size_t job, unsigned slot);

    unsigned slots_;
    std::vector<alignerConstructionType> jobs_;
    std::vector<unsigned> slotOfJob_;
    modelDataBase results_;
    filler fill_;
    SYSTEM::callBack* progress_ = nullptr;
    std::thread dispatcher_;
    std::vector<std::thread> workers_;
    std::mutex lock_;
    std::condition_variable slotFreed_;
    std::vector<bool> busySlots_;
    unsigned runningNow_ = 0, peak_ = 0;
    bool started_ = false;
    std::atomic<bool> done_{false};
};

} // namespace NUX::CLEAR_ALIGNER
