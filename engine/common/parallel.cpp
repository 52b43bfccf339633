/*
 * Shares image work among threads. The thread count comes from a test override when one is set,
 * else from FLECKFIX_THREADS, read once, else from the core count. splitRowsForThreads cuts an
 * image's rows into bands by that count. ParallelTasks hands out task indices through one atomic
 * counter to helper threads and the calling thread alike. Failures are kept by task index, and the
 * first one in index order is rethrown only after every helper has been joined.
 */
#include "common/parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <system_error>
#include <thread>
#include <utility>

#include "common/image_rows.h"

namespace {

std::atomic<int> threadCountOverride{0};

int threadCountFromEnvironment()
{
    const char* text = std::getenv("FLECKFIX_THREADS");
    if (text != nullptr) {
        char* end = nullptr;
        const long value = std::strtol(text, &end, 10);
        // Only a whole decimal number counts: an empty string or one with trailing characters
        // leaves `end` short of the terminator, and 0 or negatives fall back to the core count.
        // hardware_concurrency may report 0, hence the floor of 1.
        if (end != text && *end == '\0' && value >= 1)
            return static_cast<int>(std::min(value, 256L));
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

}  // namespace

int sweepThreadCount()
{
    const int forced = threadCountOverride.load();
    if (forced > 0)
        return forced;
    // The environment is read once per process. The override is checked first on every call, so
    // tests can change it between runs.
    static const int fromEnvironment = threadCountFromEnvironment();
    return fromEnvironment;
}

void setSweepThreadCount(int count)
{
    threadCountOverride.store(std::max(0, count));
}

std::vector<RowBand> splitRows(int firstRow, int endRow, int count)
{
    std::vector<RowBand> bands;
    const long long rows = std::max(0, endRow - firstRow);
    for (int band = 0; band < count; ++band) {
        // The products are taken in long long so they cannot overflow int. For example, rows 0..10
        // in 4 bands give 0-2, 2-5, 5-7 and 7-10. When endRow is not above firstRow, every band is
        // empty.
        const int begin = firstRow + static_cast<int>(rows * band / count);
        const int end = firstRow + static_cast<int>(rows * (band + 1) / count);
        bands.push_back({begin, end});
    }
    return bands;
}

std::vector<RowBand> splitRowsForThreads(int rowCount)
{
    constexpr int kBandsPerThread = 8;
    constexpr int kLeastRowsPerBand = 32;
    const int threads = sweepThreadCount();
    // There is at least one band per thread. With 8 threads, 4000 rows give min(64, 125) = 64
    // bands, and 100 rows give min(64, 3) = 3, raised to 8 bands of 12 or 13 rows.
    const int count = std::max(threads, std::min(threads * kBandsPerThread, rowCount / kLeastRowsPerBand));
    return splitRows(0, rowCount, count);
}

ParallelTasks::ParallelTasks(int count, std::function<void(int task)> task)
    : count_(std::max(count, 0)), task_(std::move(task)), failures_(static_cast<std::size_t>(count_))
{
}

ParallelTasks::~ParallelTasks()
{
    joinHelpers();
}

void ParallelTasks::takeTasks()
{
    // The atomic post-increment gives each index to exactly one thread. A thread stops at the
    // first index past count_.
    for (int index = nextTask_++; index < count_; index = nextTask_++) {
        try {
            task_(index);
        } catch (...) {
            // Each task writes only its own slot, so the vector needs no lock.
            failures_[static_cast<std::size_t>(index)] = std::current_exception();
        }
    }
}

int ParallelTasks::startHelpers(int helpers)
{
    int started = 0;
    for (; started < helpers; ++started) {
        try {
            // The thread holds `this`, so the object must stay in place until joinHelpers has run.
            helpers_.emplace_back([this] { takeTasks(); });
        } catch (const std::system_error&) {
            break;  // no more threads to be had: those running take all the tasks
        }
    }
    return started;
}

void ParallelTasks::joinHelpers()
{
    for (std::thread& thread : helpers_)
        thread.join();
    helpers_.clear();
}

void ParallelTasks::finish()
{
    takeTasks();
    joinHelpers();
    for (const std::exception_ptr& failure : failures_)
        if (failure)
            std::rethrow_exception(failure);
}

void runTasksInParallel(int count, const std::function<void(int task)>& task)
{
    ParallelTasks tasks(count, task);
    // One fewer helper than threads, since the calling thread takes tasks too. A count of 0 or 1
    // starts no helper.
    tasks.startHelpers(std::min(count, sweepThreadCount()) - 1);
    tasks.finish();
}

void copyImageRowsInParallel(const ImageRows& from, ImageRows& to)
{
    const std::vector<RowBand> bands = splitRowsForThreads(from.height());
    runTasksInParallel(static_cast<int>(bands.size()), [&](int band) {
        const RowBand rows = bands[static_cast<std::size_t>(band)];
        // Bands from splitRows may be empty. One memcpy covers the band's rows, because the rows
        // lie back to back in one block.
        if (rows.endRow > rows.firstRow)
            std::memcpy(to.row(rows.firstRow), from.row(rows.firstRow),
                        from.rowSize() * static_cast<std::size_t>(rows.endRow - rows.firstRow));
    });
}
