// SPDX-License-Identifier: GPL-3.0-or-later
#include "parallel/ParallelFor.h"

#include "memory/MemoryPolicy.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

namespace brovik {

// Settles how many threads a batch may use and runs the batch on them. Workers draw ascending
// indices from one shared counter and count finished items in another, while a mutex guards the
// recorded failure and a flag stops further drawing. The calling thread works as well or, when
// there is progress to report, waits and reports instead. It joins the threads before it rethrows
// anything, because they use its local variables by reference.
std::size_t workerCount() {
    if (const char* env = std::getenv("BROVIK_THREADS")) {
        char* end = nullptr;
        const long n = std::strtol(env, &end, 10);
        // The whole text must be a number: "8" is taken, "8x" and "0" fall through to the
        // processor count, and "1000" is cut to 256.
        if (end != env && *end == '\0' && n >= 1) return static_cast<std::size_t>(std::min(n, 256L));
    }
#if defined(__linux__)
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n >= 1) return static_cast<std::size_t>(n);
    }
#endif
    // hardware_concurrency may return 0 when the count is unknown; callers still get at least 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

void parallelFor(std::size_t count, const std::function<void(std::size_t)>& body,
                 const std::function<void(std::size_t, std::size_t)>& progress, std::size_t maxThreads) {
    if (count == 0) return;
    // A maxThreads of 0 is replaced by count, which leaves the minimum unchanged. With 8 workers
    // and 3 items, 3 threads result.
    const std::size_t threads = std::min({workerCount(), count, maxThreads == 0 ? count : maxThreads});
    useLargeBlockPolicy();
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i) {
            body(i);
            if (progress) progress(i + 1, count);
        }
        return;
    }

    std::atomic<std::size_t> next{0}, done{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::condition_variable changed;
    // Above every valid index, so the first failure is always recorded.
    std::size_t failedAt = count;
    std::exception_ptr failure;

    // Workers wake the reporting thread only for a failure and for the last
    // item: waking it for every item cost each item a thread switch on a
    // machine whose cores were all busy. It looks in between on its own.
    auto work = [&] {
        for (;;) {
            // Checked only before an index is drawn. A drawn index always runs, so every index
            // below a failing one has run by the join.
            if (stop.load(std::memory_order_relaxed)) break;
            const std::size_t i = next.fetch_add(1);
            if (i >= count) break;
            std::exception_ptr error;
            try {
                body(i);
            } catch (...) {
                error = std::current_exception();
            }
            const std::size_t finished = done.fetch_add(1) + 1;
            if (!error && finished < count) continue;
            std::lock_guard<std::mutex> guard(lock);
            if (error) {
                stop = true;
                // If item 7 fails first and item 4 after it, the failure of item 4 is kept.
                if (i < failedAt) {
                    failedAt = i;
                    failure = error;
                }
            }
            changed.notify_one();
        }
    };

    // Without progress to report, the calling thread is one of the workers.
    const std::size_t started = progress ? threads : threads - 1;
    std::vector<std::thread> pool;
    pool.reserve(started);
    std::exception_ptr progressFailure;
    try {
        for (std::size_t t = 0; t < started; ++t) pool.emplace_back(work);
        if (!progress) {
            work();
        } else {
            // One call per finished item, as a loop in order would make.
            constexpr auto kLook = std::chrono::milliseconds(2);
            std::size_t reported = 0;
            std::unique_lock<std::mutex> guard(lock);
            while (reported < count && !stop) {
                changed.wait_for(guard, kLook, [&] { return done.load() == count || stop.load(); });
                if (stop) break;
                const std::size_t now = done.load();
                // Released during the callbacks, so that a worker with a failure or the last item
                // need not wait for them.
                guard.unlock();
                // Catches up on items finished since the last look: from 3 reported to 6 done, it
                // calls progress with 4, 5 and 6.
                for (std::size_t n = reported + 1; n <= now; ++n) progress(n, count);
                guard.lock();
                reported = now;
            }
        }
    } catch (...) {
        // Also reached when a thread cannot be started; those already running are then stopped and
        // joined below.
        progressFailure = std::current_exception();
        stop = true;
    }
    for (std::thread& t : pool) t.join();
    if (progressFailure) std::rethrow_exception(progressFailure);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace brovik
