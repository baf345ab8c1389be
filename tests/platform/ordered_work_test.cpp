#include "platform/ordered_work.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace orvalia {
namespace {

// Jobs that end out of order (the early ones sleep longest) come back in the order submitted,
// never more than `ahead` of them outstanding; on threads and inline alike.
TEST(OrderedWork, ResultsComeInSubmittedOrderWithinTheBound) {
    for (const std::size_t threads : {0u, 1u, 4u}) {
        SCOPED_TRACE(threads);
        constexpr int kJobs = 200;
        constexpr std::size_t kAhead = 8;
        std::atomic<int> outstanding{0}, most{0};
        OrderedWork<int> work(threads, kAhead);
        int next = 0;
        auto take = [&] {
            EXPECT_EQ(work.Take(), std::optional(next));
            ++next;
            --outstanding;
        };
        for (int i = 0; i < kJobs; ++i) {
            if (work.Full()) take();
            const int now = ++outstanding;
            most = std::max(most.load(), now);
            work.Submit([i] {
                std::this_thread::sleep_for(std::chrono::microseconds((7 - i % 8) * 50));
                return i;
            });
        }
        while (work.Pending()) take();
        EXPECT_EQ(next, kJobs);
        EXPECT_LE(most.load(), static_cast<int>(kAhead) + 1);
    }
}

// A failing job's exception comes out at its place; the results around it are kept.
TEST(OrderedWork, AFailureIsRethrownInItsPlace) {
    OrderedWork<std::string> work(3, 16);
    for (int i = 0; i < 6; ++i) {
        work.Submit([i]() -> std::string {
            if (i == 3) throw std::runtime_error("job 3 failed");
            return std::to_string(i);
        });
    }
    for (int i = 0; i < 6; ++i) {
        if (i == 3) {
            EXPECT_THROW(
                {
                    try {
                        work.Take();
                    } catch (const std::runtime_error& e) {
                        EXPECT_STREQ(e.what(), "job 3 failed");
                        throw;
                    }
                },
                std::runtime_error);
        } else {
            EXPECT_EQ(work.Take(), std::optional(std::to_string(i)));
        }
    }
    EXPECT_FALSE(work.Pending());
}

// With one thread (or none) jobs run one after another in the order submitted: they may share
// state without a lock, as the stage of a pipeline does.
TEST(OrderedWork, OneThreadRunsTheJobsOneAtATimeInOrder) {
    for (const std::size_t threads : {0u, 1u}) {
        SCOPED_TRACE(threads);
        OrderedWork<int> work(threads, 4);
        int shared = 0;  // the jobs' own: no lock, no atomic
        int taken = 0;
        for (int i = 0; i < 300; ++i) {
            while (work.Full()) EXPECT_EQ(work.Take(), std::optional(taken++));
            work.Submit([&shared, i] {
                const int seen = shared;
                if (i % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
                shared = seen + 1;
                return seen == i ? i : -1;
            });
        }
        while (work.Pending()) EXPECT_EQ(work.Take(), std::optional(taken++));
        EXPECT_EQ(shared, 300);
    }
}

// Narrowed, the pool starts no job while as many as it is told run; the results stay in order.
// Only jobs started once Narrow has returned are counted: those before it may still run. Those
// (but the first, taken before the narrowing) wait for it, so that the rest start after it
// however late this thread gets to it on a loaded machine.
TEST(OrderedWork, NarrowedRunsNoMoreJobsAtOnce) {
    constexpr int kJobs = 60;
    OrderedWork<int> work(6, kJobs);
    std::atomic<int> runningAfter{0}, mostAfter{0};
    std::atomic<bool> narrowed{false};
    for (int i = 0; i < kJobs; ++i) {
        work.Submit([&, i] {
            const bool counted = narrowed;
            while (i > 0 && !narrowed) std::this_thread::sleep_for(std::chrono::microseconds(50));
            if (counted) mostAfter = std::max(mostAfter.load(), ++runningAfter);
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            if (counted) --runningAfter;
            return i;
        });
    }
    work.Close();
    EXPECT_EQ(work.Take(), std::optional(0));
    work.Narrow(2);
    narrowed = true;
    for (int i = 1; i < kJobs; ++i) EXPECT_EQ(work.Take(), std::optional(i));
    EXPECT_EQ(work.Take(), std::nullopt);
    EXPECT_GE(mostAfter.load(), 1);
    EXPECT_LE(mostAfter.load(), 2);
}

// Another thread may submit while this one takes; ending with jobs untaken neither hangs nor
// runs them all.
TEST(OrderedWork, SubmitterAndTakerOnTwoThreadsAndAnEarlyEnd) {
    {
        OrderedWork<long> work(4, 4);
        std::thread submitter([&] {
            for (long i = 0; i < 1000; ++i) work.Submit([i] { return i * i; });
            work.Close();
        });
        long i = 0;
        while (const std::optional<long> square = work.Take()) {
            ASSERT_EQ(*square, i * i);
            ++i;
        }
        EXPECT_EQ(i, 1000);
        submitter.join();
    }
    std::atomic<int> ran{0};
    {
        OrderedWork<int> work(1, 64);
        for (int i = 0; i < 64; ++i) {
            work.Submit([&ran] {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                return ++ran;
            });
        }
    }
    EXPECT_LT(ran.load(), 64);
}

}  // namespace
}  // namespace orvalia
