// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Items made on all cores and taken one by one in their order, with only a
// few made ahead of the one taken: a long run of large results (the fans of
// an interpolation run written to a file) then needs memory for a few of
// them, not for all, and the taking overlaps the making.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "memory/MemoryPolicy.h"
#include "parallel/ParallelFor.h"

namespace brovik {

// Calls make(i) for every i in [0, count) on workerCount() threads and
// take(i, result) on the calling thread for i = 0, 1, ... in order; item i
// starts only once item i - ahead has been taken. An exception of make(i)
// is rethrown when i's turn to be taken comes (so it is the first failing
// item in order, every earlier one taken); an exception of take ends the run
// too. Either way no further items start, and the exception leaves only once
// every thread has ended.
template <class Make, class Take>
void makeInOrder(std::size_t count, std::size_t ahead, Make make, Take take) {
    using Result = decltype(make(std::size_t{0}));
    if (count == 0) return;
    useLargeBlockPolicy();
    struct Slot {
        std::optional<Result> result;
        std::exception_ptr error;
        bool ready = false;
    };
    std::vector<Slot> slots(count);
    std::mutex lock;
    std::condition_variable changed;
    std::size_t started = 0, taken = 0;
    bool stop = false;
    ahead = std::max<std::size_t>(ahead, 1);

    auto work = [&] {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            changed.wait(guard, [&] { return stop || started == count || started < taken + ahead; });
            if (stop || started == count) return;
            const std::size_t i = started++;
            guard.unlock();
            Slot made;
            try {
                made.result.emplace(make(i));
            } catch (...) {
                made.error = std::current_exception();
            }
            guard.lock();
            slots[i].result = std::move(made.result);
            slots[i].error = made.error;
            slots[i].ready = true;
            changed.notify_all();
        }
    };
    std::vector<std::thread> pool;
    auto finish = [&] {
        {
            std::lock_guard<std::mutex> guard(lock);
            stop = true;
        }
        changed.notify_all();
        for (std::thread& t : pool) t.join();
    };
    try {
        const std::size_t threads = std::min(workerCount(), count);
        pool.reserve(threads);
        for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
        for (std::size_t i = 0; i < count; ++i) {
            std::optional<Result> result;
            {
                std::unique_lock<std::mutex> guard(lock);
                changed.wait(guard, [&] { return slots[i].ready; });
                if (slots[i].error) std::rethrow_exception(slots[i].error);
                result = std::move(slots[i].result);
                slots[i].result.reset();
                taken = i + 1;
            }
            changed.notify_all();
            take(i, std::move(*result));
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

}  // namespace brovik
