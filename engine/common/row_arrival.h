#pragma once

#include <algorithm>
#include <condition_variable>
#include <mutex>

// How many rows of an image have been read so far, for work on other threads that may begin on
// the top rows while the decoder is still reading the rest. Rows arrive in order from the top.
class RowArrival {
public:
    // Rows 0 .. rows - 1 are complete; the writes to them happen before any waitFor that sees them.
    void arrived(int rows)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            rows_ = std::max(rows_, rows);
        }
        changed_.notify_all();
    }
    // No more rows will come: the image is complete, or reading it failed.
    void stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stopped_ = true;
        }
        changed_.notify_all();
    }
    // Waits until rows 0 .. rows - 1 have arrived; false when reading stopped before they did.
    bool waitFor(int rows)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return rows_ >= rows || stopped_; });
        return rows_ >= rows;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int rows_ = 0;
    bool stopped_ = false;
};
