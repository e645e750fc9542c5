// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <memory>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "parallel/InOrder.h"
#include "parallel/ParallelFor.h"

using namespace brovik;

namespace {

// Runs the test body with BROVIK_THREADS set, restoring it afterwards.
struct Threads {
    explicit Threads(const char* n) { setenv("BROVIK_THREADS", n, 1); }
    ~Threads() { unsetenv("BROVIK_THREADS"); }
};

}  // namespace

TEST(ParallelFor, RunsEveryItemOnceAndReportsProgressInOrder) {
    for (const char* threads : {"1", "3", "8"}) {
        for (std::size_t count : {0u, 1u, 2u, 97u}) {
            Threads t(threads);
            std::vector<std::atomic<int>> runs(count);
            std::vector<std::size_t> reported;
            parallelFor(count, [&](std::size_t i) { ++runs[i]; },
                        [&](std::size_t done, std::size_t total) {
                            EXPECT_EQ(total, count);
                            reported.push_back(done);
                        });
            for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << threads << " threads, item " << i;
            ASSERT_EQ(reported.size(), count) << threads << " threads";
            for (std::size_t r = 0; r < count; ++r) EXPECT_EQ(reported[r], r + 1);
        }
    }
}

TEST(ParallelFor, TheFirstFailingItemInOrderIsReported) {
    for (const char* threads : {"1", "4"}) {
        Threads t(threads);
        std::atomic<std::size_t> ran{0};
        try {
            parallelFor(200, [&](std::size_t i) {
                ++ran;
                if (i == 150 || i == 31) throw std::runtime_error("item " + std::to_string(i));
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "item 31") << threads << " threads";
        }
        // Items after a failure are not started (a few may be under way already).
        EXPECT_LT(ran.load(), 200u) << threads << " threads";
    }
}

TEST(ParallelFor, AnExceptionFromProgressStopsTheBatch) {
    struct Cancelled {};
    for (const char* threads : {"1", "4"}) {
        Threads t(threads);
        std::atomic<std::size_t> ran{0};
        std::atomic<bool> asked{false};
        // Later items wait until progress was asked, so the batch is surely
        // still running when it is cancelled.
        EXPECT_THROW(parallelFor(
                         10000,
                         [&](std::size_t i) {
                             while (i > 0 && !asked) std::this_thread::yield();
                             ++ran;
                         },
                         [&](std::size_t, std::size_t) {
                             asked = true;
                             throw Cancelled{};
                         }),
                     Cancelled);
        // The reporting thread sets the stop after progress threw; on a
        // loaded machine it may wait for a core meanwhile while the workers
        // race on (1430 items were seen at a load of 15 on two cores). Half
        // the batch still tells a cancelled batch from one that ran out.
        EXPECT_LT(ran.load(), 5000u) << threads << " threads";
    }
}

TEST(ParallelFor, WorkerCountFollowsTheSetting) {
    {
        Threads t("3");
        EXPECT_EQ(workerCount(), 3u);
    }
    for (const char* ignored : {"0", "-2", "many", ""}) {
        Threads t(ignored);
        EXPECT_GE(workerCount(), 1u) << ignored;
    }
}

// The threads a batch runs on: never more than BROVIK_THREADS (which the
// catalog export's batches honour as the rest do) nor than the caller's cap.
TEST(ParallelFor, RunsOnNoMoreThreadsThanTheSettingAndTheCapAllow) {
    const struct {
        const char* setting;
        std::size_t cap;
        std::size_t most;
    } cases[] = {{"1", 0, 1}, {"1", 4, 1}, {"4", 2, 2}, {"3", 0, 3}};
    for (const auto& c : cases) {
        Threads t(c.setting);
        std::mutex lock;
        std::set<std::thread::id> seen;
        parallelFor(
            64,
            [&](std::size_t) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::lock_guard<std::mutex> guard(lock);
                seen.insert(std::this_thread::get_id());
            },
            {}, c.cap);
        EXPECT_LE(seen.size(), c.most) << "BROVIK_THREADS=" << c.setting << ", cap " << c.cap;
        EXPECT_GE(seen.size(), 1u);
    }
}

// Items are taken in order, never more than `ahead` made and not yet handed over;
// the first failing item in order, or a failing take, ends the run with
// its exception and no item after it starts much later.
TEST(MakeInOrder, TakesInOrderWithFewMadeAheadAndStopsAtTheFirstFailure) {
    for (const char* threads : {"1", "3"}) {
        Threads t(threads);
        for (std::size_t count : {0u, 1u, 50u}) {
            std::atomic<std::size_t> made{0}, taken{0}, mostAhead{0};
            std::vector<std::size_t> order;
            makeInOrder(
                count, 4,
                [&](std::size_t i) {
                    const std::size_t ahead = ++made - taken.load();
                    for (std::size_t m = mostAhead; ahead > m && !mostAhead.compare_exchange_weak(m, ahead);) {
                    }
                    return std::make_unique<std::size_t>(i);  // a result that can only move
                },
                [&](std::size_t i, std::unique_ptr<std::size_t>&& r) {
                    EXPECT_EQ(*r, i);
                    order.push_back(i);
                    ++taken;
                });
            ASSERT_EQ(order.size(), count) << threads;
            for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(order[i], i);
            EXPECT_LE(mostAhead.load(), 4u + 1) << threads << " threads";  // the one being taken too
        }
        std::atomic<std::size_t> started{0};
        std::vector<std::size_t> before;
        try {
            makeInOrder(
                200, 4,
                [&](std::size_t i) {
                    ++started;
                    if (i == 40 || i == 17) throw std::runtime_error("item " + std::to_string(i));
                    return i;
                },
                [&](std::size_t i, std::size_t&&) { before.push_back(i); });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "item 17") << threads << " threads";
        }
        EXPECT_EQ(before.size(), 17u);
        EXPECT_LE(started.load(), 17u + 1 + 4) << threads << " threads";
        struct Full {};
        started = 0;
        EXPECT_THROW(makeInOrder(
                         200, 4, [&](std::size_t i) { return ++started, i; },
                         [&](std::size_t i, std::size_t&&) {
                             if (i == 5) throw Full{};
                         }),
                     Full);
        EXPECT_LE(started.load(), 5u + 1 + 4) << threads << " threads";
    }
}
