// The task pool: each task's result once, a worker that dies failing the task it flew and no
// other, and the tasks it had not started flown by another worker. The workers are copies of
// this test process.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "params/params.h"
#include "runs/fly.h"
#include "runs/workers.h"
#include "support/setups.h"

namespace {

/// The process ids of this process's children.
std::vector<long> Children() {
    std::vector<long> pids;
    std::ifstream children("/proc/self/task/" + std::to_string(getpid()) + "/children");
    for (long pid; children >> pid;)
        pids.push_back(pid);
    return pids;
}

const parts::Frame kFrame{540, 359, 2000};

TEST(TaskPool, ADeadWorkerFailsItsOwnTaskAndAnotherFliesTheRestOfItsList) {
    // Quick tasks, but one that never ends (at a sensitivity of 0 nothing lands): the worker
    // that flies it has been found quick by then, so it has quick ones of its own queued
    // behind it when it is killed.
    const parts::Setup quick = SetupWith({{"electrons", "1"}}, 20000);
    const parts::Setup endless =
        SetupWith({{"electrons", "1"}, {"sensitivity_rad", "0"}}, 1LL << 40);
    constexpr std::size_t kEndless = 6;
    std::vector<parts::Task> tasks;
    for (std::size_t i = 0; i < 16; ++i)
        tasks.push_back({i == kEndless ? endless : quick, {0, 1}});
    parts::TaskPool pool(tasks, kFrame, 2, "test");

    std::vector<parts::TaskResult> results(tasks.size());
    std::vector<int> calls(tasks.size(), 0);
    const auto take = [&](std::size_t i, const parts::TaskResult& r) {
        ++calls[i];
        results[i] = r;
    };
    const auto start = std::chrono::steady_clock::now();
    const auto late = [&] {
        return std::chrono::steady_clock::now() - start > std::chrono::minutes(2);
    };
    // The other worker ends once its tasks are done; then the one left flies the endless
    // task, quick ones queued behind it.
    std::vector<long> children;
    while ((children = Children()).size() != 1 || pool.Finished() < kEndless) {
        ASSERT_FALSE(late());
        pool.Poll(100, take);
    }
    const long flier = children.front();
    ASSERT_EQ(calls[kEndless], 0);
    ASSERT_LT(pool.Finished(), tasks.size() - 1) << "tasks wait behind the endless one";
    ASSERT_EQ(kill(static_cast<pid_t>(flier), SIGTERM), 0);
    while (pool.Poll(100, take))
        ASSERT_FALSE(late());
    EXPECT_TRUE(Children().empty());

    for (std::size_t i = 0; i < tasks.size(); ++i) {
        SCOPED_TRACE("task " + std::to_string(i));
        EXPECT_EQ(calls[i], 1);
        if (i == kEndless) {
            EXPECT_EQ(results[i].failure.Text(), "was killed by signal 15 (Terminated)");
            EXPECT_EQ(results[i].process, flier);
            continue;
        }
        EXPECT_TRUE(results[i].failure.empty());
        // Exactly the part this process flies.
        EXPECT_EQ(parts::WritePart(results[i].part),
                  parts::WritePart(parts::FlyBlock(quick, {0, 1}, kFrame, "test")));
    }
    std::set<long> processes;
    for (const parts::TaskResult& r : results)
        processes.insert(r.process);
    EXPECT_GT(processes.size(), 2u) << "new workers flew what the dead one had not started";
    EXPECT_EQ(pool.Finished(), tasks.size());
}

TEST(TaskPool, TheCostliestTaskWaitingGoesFirstAndTasksAddedLaterRunToo) {
    // One worker takes the tasks in the order it is given them: the costliest first, of
    // equal costs the first. Tasks added once the pool had ended start a worker again; each
    // result says how long its flight took.
    const parts::Setup quick = SetupWith({{"electrons", "1"}}, 20000);
    const auto task = [&](double cost) { return parts::Task{quick, {0, 1}, false, cost}; };
    parts::TaskPool pool({task(0), task(2), task(1), task(2)}, kFrame, 1, "test");
    std::vector<std::size_t> order;
    std::vector<double> seconds;
    const auto take = [&](std::size_t i, const parts::TaskResult& r) {
        EXPECT_TRUE(r.failure.empty()) << r.failure.Text();
        order.push_back(i);
        seconds.push_back(r.seconds);
    };
    while (pool.Poll(-1, take)) {
    }
    EXPECT_EQ(order, (std::vector<std::size_t>{1, 3, 2, 0}));
    pool.Add({task(0), task(1)});
    while (pool.Poll(-1, take)) {
    }
    EXPECT_EQ(order, (std::vector<std::size_t>{1, 3, 2, 0, 5, 4}));
    EXPECT_EQ(pool.Finished(), 6u);
    for (double s : seconds)
        EXPECT_GT(s, 0);
    EXPECT_TRUE(Children().empty());
}

TEST(TaskPool, PoolsAliveTogetherKeepEveryWorkerListedAndEndThemAll) {
    // More workers alive at once, in several pools, than the program's list of live workers
    // first has room for: each starts, a second run of the three pools too (their slots
    // reused), and every one ends with its pool.
    const parts::Setup endless =
        SetupWith({{"electrons", "1"}, {"sensitivity_rad", "0"}}, 1LL << 40);
    constexpr std::size_t kPools = 3, kJobs = 25;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::unique_ptr<parts::TaskPool>> pools;
        for (std::size_t p = 0; p < kPools; ++p) {
            pools.push_back(std::make_unique<parts::TaskPool>(
                std::vector<parts::Task>(kJobs, {endless, {0, 1}}), kFrame, kJobs, "test"));
            pools.back()->Poll(0, {});
        }
        EXPECT_EQ(Children().size(), kPools * kJobs);
        for (auto& pool : pools) {
            pool->Stop();
            EXPECT_EQ(pool->Finished(), 0u);
        }
        EXPECT_TRUE(Children().empty());
    }
}

}  // namespace

namespace {

TEST(JobsFor, AWorkerOnlyWhereItSavesMoreThanItsStartCosts) {
    struct Row {
        const char* name;
        std::int64_t electrons;
        double secondsPerElectron;
        int processors;
        int jobs;
    };
    const Row rows[] = {
        {"a few quick electrons: this process alone", 100, 50e-6, 8, 1},
        {"a second of work: every processor", 40000, 50e-6, 8, 8},
        {"no more workers than processors", 400000, 50e-6, 4, 4},
        {"no more workers than electrons", 3, 10.0, 8, 3},
        {"one processor: this process", 400000, 50e-6, 1, 1},
        {"a twentieth of a second: a few workers, not every processor", 1000, 50e-6, 8, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(parts::JobsFor(r.electrons, r.secondsPerElectron, r.processors), r.jobs);
    }
}

TEST(RunBlocks, TheRunCutWholeInOrderIntoBlocksThatShrinkTowardsItsEnd) {
    struct Row {
        const char* name;
        std::int64_t count;
        int jobs;
        bool equal;  // too short to shrink, or blocks too few allowed: one block a worker
        std::size_t most = static_cast<std::size_t>(-1);
    };
    const Row rows[] = {
        {"too few electrons for a least block each: one a worker", 60, 4, true},
        {"fewer electrons than workers: empty blocks", 3, 5, true},
        {"no electron", 0, 2, true},
        {"just enough for a least block each", 64, 4, false},
        {"a short run on two workers", 4000, 2, false},
        {"a long run on every processor", 400000, 8, false},
        {"a run that does not divide evenly", 100003, 7, false},
        {"a big picture's parts: no more blocks than may be held", 400000, 8, false, 40},
        {"no more blocks allowed than workers: one a worker", 4000, 4, true, 4},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::vector<engine::RunBlock> blocks = parts::RunBlocks(r.count, r.jobs, r.most);
        EXPECT_LE(blocks.size(), std::max<std::size_t>(r.most, r.jobs));
        std::int64_t next = 0;
        for (std::size_t k = 0; k < blocks.size(); ++k) {
            EXPECT_EQ(blocks[k].first, next) << "block " << k << " starts where the last ended";
            next += blocks[k].count;
            if (r.equal) continue;
            EXPECT_GE(blocks[k].count, 16) << "block " << k << " is not below the least";
            if (k > 0 && k + 1 < blocks.size()) {
                EXPECT_LE(blocks[k].count, blocks[k - 1].count);
            }
        }
        EXPECT_EQ(next, r.count) << "every electron in one block";
        if (r.equal) {
            EXPECT_EQ(blocks.size(), static_cast<std::size_t>(r.jobs));
            continue;
        }
        // Each worker's first block is at most a half of its share, and the last ones are
        // small: what a worker still flies when the others are done is a small part of the run.
        EXPECT_GE(blocks.size(), std::min<std::size_t>(2 * r.jobs, r.count / 16));
        EXPECT_LE(blocks.front().count, std::max<std::int64_t>(16, r.count / (2 * r.jobs) + 1));
        const bool capped = r.most != static_cast<std::size_t>(-1);
        const std::int64_t small =
            capped ? 2 * std::max<std::int64_t>(16, r.count / static_cast<std::int64_t>(r.most))
                   : std::max<std::int64_t>(32, r.count / 100);
        EXPECT_LT(blocks.back().count, small);
    }
}

TEST(FlyOnWorkers, ChosenWorkersGiveTheBlocksPartAndReportItsElectrons) {
    // The error setup's run ends with an arithmetic error at electron 27: after the electrons
    // timed in this process, or, for a block from electron 20, among them.
    const parts::Setup error = SetupWith({{"electrons", "60"},
                                          {"acceleration_voltage_v", "0"},
                                          {"deflection_voltage_v", "0"},
                                          {"time_step_ns", "1e15"},
                                          {"sensitivity_rad", "0.155"}},
                                         1000000);
    const parts::Setup many = SetupWith({{"electrons", "3000"}}, 1000000);
    struct Row {
        const char* name;
        parts::Setup setup;
        engine::RunBlock block;
        int jobs;
        bool electrons;
    };
    const Row rows[] = {
        {"chosen, with the records", many, {0, 3000}, 0, true},
        {"chosen, a block", many, {1000, 1500}, 0, false},
        {"chosen, fewer electrons than are timed", many, {7, 5}, 0, true},
        {"chosen, the error after the timed electrons", error, {0, 60}, 0, true},
        {"chosen, the error among the timed electrons", error, {20, 40}, 0, true},
        {"three workers", many, {0, 3000}, 3, false},
        {"this process", many, {0, 300}, 1, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string alone =
            parts::WritePart(parts::FlyBlock(r.setup, r.block, kFrame, "test", r.electrons));
        std::vector<std::int64_t> said;
        const parts::Part part =
            parts::FlyOnWorkers(r.setup, r.block, kFrame, r.jobs, "test", r.electrons,
                                [&](std::int64_t flown) { said.push_back(flown); });
        EXPECT_EQ(parts::WritePart(part), alone);
        ASSERT_FALSE(said.empty());
        EXPECT_TRUE(std::is_sorted(said.begin(), said.end()));
        EXPECT_GT(said.front(), 0);
        // A run that ends with an error reports the electrons up to it.
        if (part.error.empty()) {
            EXPECT_EQ(said.back(), r.block.count);
        }
        EXPECT_LE(said.back(), r.block.count);
        EXPECT_TRUE(Children().empty());
    }
}

}  // namespace
