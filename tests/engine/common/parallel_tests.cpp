#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/parallel.h"
#include "common/row_arrival.h"

namespace {

// Helper threads started before any row has arrived take the tasks as their rows come, and the
// calling thread joins in once it has delivered the last row.
TEST(ParallelTasks, HelpersStartedBeforeTheRowsTakeEachTaskOnceItsRowsHaveArrived)
{
    constexpr int kTasks = 12;
    constexpr int kRowsPerTask = 10;
    RowArrival arrival;
    std::atomic<int> rowsDelivered{0};
    std::vector<int> rowsSeen(kTasks, -1);
    ParallelTasks tasks(kTasks, [&](int task) {
        if (!arrival.waitFor((task + 1) * kRowsPerTask))
            return;
        rowsSeen[static_cast<std::size_t>(task)] = rowsDelivered.load();
    });
    tasks.startHelpers(2);
    for (int row = 1; row <= kTasks * kRowsPerTask; ++row) {
        rowsDelivered.store(row);
        arrival.arrived(row);
    }
    arrival.stop();
    tasks.finish();
    for (int task = 0; task < kTasks; ++task)
        EXPECT_GE(rowsSeen[static_cast<std::size_t>(task)], (task + 1) * kRowsPerTask) << "task " << task;
}

// A reading that fails leaves the waiting tasks unrun, and nothing hangs.
TEST(ParallelTasks, StoppedReadingReleasesTheWaitingHelpers)
{
    RowArrival arrival;
    std::atomic<int> ran{0};
    {
        ParallelTasks tasks(8, [&](int task) {
            if (arrival.waitFor(100 * (task + 1)))
                ++ran;
        });
        tasks.startHelpers(3);
        arrival.arrived(250);
        arrival.stop();
        tasks.finish();
    }
    EXPECT_EQ(ran.load(), 2);
    // Destroyed without finish(): the destructor waits for its helpers.
    RowArrival never;
    {
        ParallelTasks tasks(4, [&](int) { never.waitFor(1); });
        tasks.startHelpers(2);
        never.stop();
    }
}

TEST(ParallelTasks, AFailedTaskIsRethrownAfterAllHaveEnded)
{
    std::atomic<int> ended{0};
    ParallelTasks tasks(6, [&](int task) {
        ++ended;
        if (task == 2)
            throw std::runtime_error("task 2");
    });
    tasks.startHelpers(2);
    EXPECT_THROW(tasks.finish(), std::runtime_error);
    EXPECT_EQ(ended.load(), 6);
}

}  // namespace
