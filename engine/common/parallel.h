#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <thread>
#include <vector>

class ImageRows;

// How many threads the work on an image may use: FLECKFIX_THREADS when it holds a number of 1 or
// more, else the number of cores. Results never depend on it; only the time does.
int sweepThreadCount();

// Overrides sweepThreadCount, so that tests can compare runs with one and with several threads.
// 0 returns to the default.
void setSweepThreadCount(int count);

// Rows firstRow .. endRow - 1 of an image.
struct RowBand {
    int firstRow = 0;
    int endRow = 0;
};

// Splits rows [firstRow, endRow) into `count` consecutive bands of nearly equal height, in order
// from the top; bands are empty when there are fewer rows than bands.
std::vector<RowBand> splitRows(int firstRow, int endRow, int count);

// Splits rows [0, rowCount) into bands for runTasksInParallel: several per thread, so that threads
// slowed down by other work on the machine leave their share to the others, and each at least a
// few dozen rows high, so that the work at the band edges stays small.
std::vector<RowBand> splitRowsForThreads(int rowCount);

// Runs task(0) .. task(count - 1) on up to sweepThreadCount() threads, the calling thread among
// them, and returns when all have ended. Each thread takes the next task that no thread has taken
// yet, so the tasks are started in order but may end in any order. An exception thrown by a task
// is rethrown here once all have ended. When no thread can be started, the calling thread runs
// every task itself.
void runTasksInParallel(int count, const std::function<void(int task)>& task);

// runTasksInParallel in two steps, so that helper threads can start on the tasks while the calling
// thread is still busy elsewhere: startHelpers() sets threads taking tasks, finish() has the calling
// thread take the rest, waits for all and rethrows the first failure. The destructor waits for the
// helpers too (without rethrowing), so tasks never outlive what they use.
class ParallelTasks {
public:
    ParallelTasks(int count, std::function<void(int task)> task);
    ~ParallelTasks();
    ParallelTasks(const ParallelTasks&) = delete;
    ParallelTasks& operator=(const ParallelTasks&) = delete;

    // Starts up to `helpers` threads (fewer when the system has no more to give); returns how many.
    int startHelpers(int helpers);
    void finish();

private:
    void takeTasks();
    void joinHelpers();

    int count_;
    std::function<void(int task)> task_;
    std::atomic<int> nextTask_{0};
    std::vector<std::exception_ptr> failures_;
    std::vector<std::thread> helpers_;
};

// copyImageRows with the rows shared out among threads: a fresh `to` takes its first touch of
// memory on all of them.
void copyImageRowsInParallel(const ImageRows& from, ImageRows& to);
