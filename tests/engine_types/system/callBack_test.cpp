/*
 * Tests how callBack reports progress through its delegate: directly on the calling thread, or
 * through guiQueue once a GUI thread has been named. mainWindow is the receiver and notes the
 * value and the thread of each report. The tests also cover loop fractions and the sharing of the
 * delegate between copies. A test that names the GUI thread must reset it at the end, or later
 * tests in the process would have their reports queued.
 */
#include "engine_types/system/callBack.h"
#include "engine_types/system/delegateStub.h"
#include "engine_types/system/guiQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>
#include <utility>

using namespace NUX::SYSTEM;

namespace {

struct mainWindow {
    // Both vectors grow together, so entry i of each belongs to the same report.
    void onCallBack(callBack* source)
    {
        values.push_back(source->value.cV());
        threads.push_back(std::this_thread::get_id());
    }
    std::vector<float> values;
    std::vector<std::thread::id> threads;
};

} // namespace

TEST(callBack, reportsReachTheProgressDelegate)
{
    mainWindow w;
    callBack progress;
    progress.progressDelegate = sharedPointer<delegate>(new delegate(&w, stubOf<&mainWindow::onCallBack>));
    EXPECT_TRUE(progress.setValue(10.0f));
    EXPECT_TRUE(progress.incrementOf(5.0f));
    EXPECT_EQ(w.values, (std::vector<float>{10.0f, 15.0f}));

    // Four steps are announced starting from the current 15, so two increments give 2 / 4 = 0.5.
    // Stopping sets the value to 100 and the fraction to 1, whatever steps were left.
    progress.startLoopValue(4);
    EXPECT_FLOAT_EQ(progress.loopStart.cV(), 15.0f);
    progress.incrementOf(1.0f);
    progress.incrementOf(1.0f);
    EXPECT_FLOAT_EQ(progress.loopFraction.cV(), 0.5f);
    progress.stopLoopValue(100.0f);
    EXPECT_FLOAT_EQ(progress.value.cV(), 100.0f);
    EXPECT_FLOAT_EQ(progress.loopFraction.cV(), 1.0f);

    progress.setAccessMode(callBack::ACCESS_SYNCHRONISED);
    EXPECT_TRUE(progress.setValue(1.0f));
}

TEST(callBack, copiesShareTheDelegateAndTheMutex)
{
    mainWindow w;
    callBack progress;
    progress.progressDelegate = sharedPointer<delegate>(new delegate(&w, stubOf<&mainWindow::onCallBack>));
    progress.setValue(3.0f);
    {
        callBack copy(progress);
        EXPECT_EQ(progress.progressDelegate.getReferenceCount(), 2);
        EXPECT_FLOAT_EQ(copy.currentValue(), 3.0f);
        // Self-assignment must not drop the shared delegate or count it twice.
        copy = std::as_const(copy);
        EXPECT_EQ(progress.progressDelegate.getReferenceCount(), 2);
    }
    EXPECT_EQ(progress.progressDelegate.getReferenceCount(), 1);
    progress = std::as_const(progress);
    EXPECT_FALSE(progress.progressDelegate.isNull());
}

TEST(callBack, workerReportsAreDeliveredOnTheGuiThread)
{
    guiQueue::setGuiThread();
    mainWindow w;
    callBack progress;
    progress.progressDelegate = sharedPointer<delegate>(new delegate(&w, stubOf<&mainWindow::onCallBack>));
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i)
            progress.incrementOf(1.0f);
    });
    // Joining first makes the checks below free of races and shows that the worker's 100 reports
    // are all still queued, none delivered on its own thread.
    worker.join();
    EXPECT_TRUE(w.values.empty());
    EXPECT_FLOAT_EQ(progress.currentValue(), 100.0f);
    guiQueue::deliver();
    ASSERT_EQ(w.values.size(), 1u); // coalesced: the latest state once
    EXPECT_FLOAT_EQ(w.values.front(), 100.0f);
    EXPECT_EQ(w.threads.front(), std::this_thread::get_id());
    guiQueue::resetGuiThread();
}
