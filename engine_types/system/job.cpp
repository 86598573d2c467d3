/*
 * Hands out job pointers to a group of threads through one shared counter. addJob fills the list,
 * execute gives each thread its own copy of the list and the delegate pointer, and wait joins the
 * threads and empties threads_. Assignment and destruction wait first, because running threads
 * still use the records about to be deleted.
 */
#include "engine_types/system/job.h"

#include "engine_types/system/delegateStub.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace NUX::SYSTEM {

threadJob::threadJob() = default;

threadJob::threadJob(const threadJob& other)
    : jobs(other.jobs), worker(other.worker), next_(other.next_), threadCount_(other.threadCount_), owner_(false)
{
}

threadJob& threadJob::operator=(const threadJob& other)
{
    if (this == &other)
        return *this;
    wait();
    if (owner_)
        for (job* record : jobs)
            delete record;
    jobs = other.jobs;
    next_ = other.next_;
    worker = other.worker;
    threadCount_ = other.threadCount_;
    owner_ = false;
    return *this;
}

threadJob::~threadJob()
{
    wait();
    if (owner_)
        for (job* record : jobs)
            delete record;
}

void threadJob::addJob(job* record)
{
    if (record == nullptr)
        return;
    record->index = jobs.size();
    jobs.push_back(record);
}

bool threadJob::execute(bool waitForEnd)
{
    // threads_ is emptied only by wait(), so after execute(false) a second batch is refused until
    // wait() has been called, even if every job is done.
    if (!threads_.empty()) {
        std::printf("threadJob::execute a batch is already running\n");
        return false;
    }
    if (jobs.empty() || worker.get() == nullptr)
        return true;
    unsigned count = threadCount_ != 0 ? threadCount_ : std::max(1u, std::thread::hardware_concurrency());
    // No more threads than jobs: 3 jobs with 8 hardware threads start 3.
    count = std::min<unsigned>(count, static_cast<unsigned>(jobs.size()));
    auto cursor = std::make_shared<std::atomic<std::size_t>>(0);
    const std::vector<job*> batch = jobs;
    const sharedPointer<delegate> body = worker;
    for (unsigned t = 0; t < count; ++t)
        threads_.emplace_back([cursor, batch, body] {
            // The atomic increment gives each index to one thread. With 3 jobs and 2 threads, the
            // draws 3 and 4 end the two loops.
            for (std::size_t i = (*cursor)++; i < batch.size(); i = (*cursor)++)
                body->invoke(toArgument(batch[i]));
        });
    if (waitForEnd)
        wait();
    return true;
}

void threadJob::wait()
{
    for (std::thread& t : threads_)
        if (t.joinable())
            t.join();
    threads_.clear();
}

} // namespace NUX::SYSTEM
