// Background batches: a job is the record of one task (a derived class adds
// its input and output); a threadJob runs its worker delegate once for every
// job on worker threads. The threadJob owns the job records it was given and
// deletes them when it is destroyed, so the results they point to can be read
// after execute(true) returns.
#pragma once

#include "engine_types/system/delegate.h"
#include "engine_types/system/sharedPointer.h"

#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

namespace NUX::SYSTEM {

class job {
public:
    job() = default;
    job(const job&) = default;
    job& operator=(const job&) = delete;
    virtual ~job() = default;

    std::uint64_t index = 0; // position in its batch, set when added
};

class threadJob {
public:
    threadJob();
    // A copy refers to the same job pointers; only the original owns them.
    threadJob(const threadJob& other);
    threadJob& operator=(const threadJob& other);
    virtual ~threadJob();

    // Takes ownership of `record`.
    void addJob(job* record);
    // Runs the worker delegate for every job (the job as its argument) on up
    // to hardware-concurrency threads. With `waitForEnd` returns after every
    // job has run; otherwise returns at once and wait() joins. False when a
    // batch is already running.
    virtual bool execute(bool waitForEnd);
    virtual void wait();
    std::size_t getJobCount() const { return jobs.size(); }
    // Worker threads to use (0: hardware concurrency).
    void setThreadCount(unsigned count) { threadCount_ = count; }

    std::vector<job*> jobs;
    sharedPointer<delegate> worker;

private:
    std::uint64_t next_ = 0;
    unsigned threadCount_ = 0;
    bool owner_ = true;
    std::vector<std::thread> threads_;
};

} // namespace NUX::SYSTEM
