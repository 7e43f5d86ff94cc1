// The sweep study over an executor that fails tasks on demand: a case refused never flies, a
// task that fails fails its case only, the lean mode keeps no setup it need not, and a cancel
// ends the study with what ended before.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "params/params.h"
#include "report/cases.h"
#include "studies/fake_executor.h"
#include "studies/sweep_study.h"

namespace {

using testing_support::FailedTask;
using testing_support::FakeExecutor;
using testing_support::RanTask;

/// The electron counts as an axis, unchecked (a case's value may not convert).
studies::SweepStudy StudyOf(std::vector<std::string> electrons) {
    parts::Setup base{params::DefaultTexts('.'), 1000};
    const int row = params::RowOfKey("electrons");
    return studies::SweepStudy(base, {{"electrons", row, std::move(electrons)}});
}

std::string ElectronsOf(const parts::Task& t) {
    return t.setup.texts[params::RowOfKey("electrons")];
}

TEST(SweepStudy, AFailedTaskFailsItsCaseOnlyAndARefusedCaseNeverFlies) {
    studies::SweepStudy study = StudyOf({"1", "x", "2", "3"});
    FakeExecutor executor([](std::size_t, const parts::Task& t) {
        return ElectronsOf(t) == "2" ? FailedTask("was killed by signal 9 (Killed)") : RanTask(t);
    });
    std::vector<std::size_t> heard;
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    const parts::Frame frame{0, 0, 2000};
    study.Run(
        executor, studies::SweepStudy::CasesOf({0, 4}), frame, false,
        [&](std::size_t i, const parts::CaseResult&) { heard.push_back(i); },
        [&](std::size_t done, std::size_t all) {
            progress.push_back({done, all});
        });

    ASSERT_EQ(executor.given.size(), 3u);  // the refused case is no task
    EXPECT_EQ(ElectronsOf(executor.given[0]), "1");
    EXPECT_EQ(ElectronsOf(executor.given[1]), "2");
    EXPECT_EQ(ElectronsOf(executor.given[2]), "3");
    EXPECT_EQ(executor.given[2].block.count, 3);
    EXPECT_EQ(executor.frames, std::vector<parts::Frame>{frame});
    EXPECT_EQ(heard, (std::vector<std::size_t>{1, 0, 2, 3}));  // the refusal at once
    EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}, {3, 3}}));

    const parts::Sweep& s = study.Result();
    ASSERT_EQ(s.results.size(), 4u);
    EXPECT_TRUE(s.results[0].ran);
    EXPECT_EQ(s.results[0].run.tally.emitted, 1);
    EXPECT_FALSE(s.results[1].ran);
    EXPECT_TRUE(s.results[1].failure.empty());
    EXPECT_EQ(s.results[1].error.Text().rfind("electrons = x: ", 0), 0u)
        << s.results[1].error.Text();
    EXPECT_FALSE(s.results[2].ran);
    EXPECT_EQ(s.results[2].failure.Text(), "the worker was killed by signal 9 (Killed)");
    EXPECT_TRUE(s.results[2].error.empty());
    EXPECT_TRUE(s.results[3].ran);
    EXPECT_FALSE(study.Running());
}

TEST(SweepStudy, LeanCasesGiveTheirSetupsAndKeepOnlyAnErrorsSetup) {
    for (const bool lean : {false, true}) {
        SCOPED_TRACE(lean ? "lean" : "whole");
        studies::SweepStudy study = StudyOf({"1", "2"});
        FakeExecutor executor([](std::size_t i, const parts::Task& t) {
            return RanTask(t, i == 1 ? "division by zero" : "");
        });
        study.Run(executor, studies::SweepStudy::CasesOf({0, 2}), {}, lean);
        const parts::Sweep& s = study.Result();
        ASSERT_EQ(executor.given.size(), 2u);
        EXPECT_EQ(ElectronsOf(executor.given[1]), "2");  // the task has its setup either way
        EXPECT_EQ(s.cases[0].setup == parts::Setup{}, lean);
        EXPECT_EQ(s.results[0].run.setup == parts::Setup{}, lean);
        EXPECT_EQ(s.results[1].run.setup, executor.given[1].setup);  // its error's cause needs it
        EXPECT_EQ(s.results[1].error.Text(), "division by zero");
    }
}

TEST(SweepStudy, ALeanCaseStillNamesItsIntegratorInTheTables) {
    parts::Setup base{params::DefaultTexts('.'), 1000};
    base.integrator = engine::Integrator::Rk4;
    studies::SweepStudy study(base, {parts::ReadSweep("electrons=1,2")});
    FakeExecutor executor([](std::size_t, const parts::Task& t) { return RanTask(t); });
    study.Run(executor, studies::SweepStudy::CasesOf({0, 2}), {}, true);
    const parts::Sweep& s = study.Result();
    EXPECT_EQ(executor.given[0].setup.integrator, engine::Integrator::Rk4);
    const auto table = parts::CaseTable(s.axes, s.cases, s.results);
    EXPECT_EQ(table[0].back(), "integrator");
    EXPECT_EQ(table[1].back(), "rk4");
    EXPECT_EQ(table[2].back(), "rk4");
}

TEST(SweepStudy, ACancelEndsTheStudyWithTheCasesThatEnded) {
    studies::SweepStudy study = StudyOf({"1", "2", "3"});
    studies::Cancel cancel{false};
    FakeExecutor executor([&](std::size_t, const parts::Task& t) {
        cancel = true;
        return RanTask(t);
    });
    study.Run(executor, studies::SweepStudy::CasesOf({0, 3}), {}, false, {}, {}, &cancel);
    EXPECT_TRUE(study.Result().results[0].ran);
    EXPECT_FALSE(study.Result().results[1].ran);
    EXPECT_FALSE(study.Result().results[2].ran);
    EXPECT_EQ(executor.stops, 1);
    EXPECT_FALSE(study.Running());
}

TEST(SweepStudy, OnlyTheCasesAskedForRun) {
    studies::SweepStudy study = StudyOf({"1", "2", "3", "4"});
    FakeExecutor executor([](std::size_t, const parts::Task& t) { return RanTask(t); });
    study.Run(executor, studies::SweepStudy::CasesOf({1, 2}), {}, false);
    const parts::Sweep& s = study.Result();
    EXPECT_EQ(
        std::vector<bool>({s.results[0].ran, s.results[1].ran, s.results[2].ran, s.results[3].ran}),
        std::vector<bool>({false, true, true, false}));
}

/// The long table of cases whose tasks end out of order: each case's rows come once it and
/// every earlier case have ended, in case order, and a study cancelled midway gives the long
/// table of the cases that ended (the refused case 1 ends first and has no rows).
TEST(SweepStudy, TheLongCsvComesInCaseOrderAsTheCasesEnd) {
    struct Row {
        std::vector<std::size_t> order;    ///< the tasks' order of ending (cases 0, 2, 3, 4)
        std::size_t cancelAfter;           ///< the tasks that end before the cancel
        std::vector<std::size_t> written;  ///< after each case's end: the cases written
    };
    const Row rows[] = {
        {{3, 1, 0, 2}, 0, {0, 0, 0, 3, 5}},
        {{0, 1, 2, 3}, 0, {0, 2, 3, 4, 5}},
        {{2, 3, 1, 0}, 0, {0, 0, 0, 0, 5}},
        {{3, 1, 2, 0}, 2, {0, 0, 0}},  // cancelled with cases 2 and 4 ended, 0 and 3 not
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.order) + " " + std::to_string(row.cancelAfter));
        studies::SweepStudy study = StudyOf({"1", "x", "2", "3", "4"});
        const parts::Sweep& s = study.Result();
        studies::Cancel cancel{false};
        std::size_t answered = 0;
        FakeExecutor executor([&](std::size_t, const parts::Task& t) {
            if (++answered == row.cancelAfter) cancel = true;
            return RanTask(t);
        });
        executor.order = row.order;
        std::string text;
        parts::LongCsvInOrder csv(s, 0, 5, [&](std::string_view t) { text += t; });
        // The long table of the cases before `end` (no case: not even the header).
        const auto through = [&](std::size_t end) {
            std::string t = end == 0 ? "" : parts::LongCsvHeader(s.axes, false);
            for (std::size_t i = 0; i < end; ++i)
                if (s.results[i].ran)
                    t += parts::LongCsvRows(s.cases[i], s.results[i].run.tally, false);
            return t;
        };
        std::vector<std::size_t> written;
        std::vector<bool> hasEnded(5, false);
        study.Run(
            executor, studies::SweepStudy::CasesOf({0, 5}), {}, true,
            [&](std::size_t i, const parts::CaseResult&) {
                csv.Ended(i);
                hasEnded[i] = true;
                // The most cases, all ended, whose long table is the text so far.
                std::size_t end = 0;
                while (end < 5 && hasEnded[end])
                    ++end;
                while (end > 0 && through(end) != text)
                    --end;
                EXPECT_EQ(through(end), text);
                written.push_back(end);
            },
            {}, &cancel);
        csv.Finish();
        EXPECT_EQ(written, row.written);

        parts::Sweep ended{s.axes, {}, {}};
        for (std::size_t i = 0; i < 5; ++i)
            if (i == 1 || s.results[i].ran) {
                ended.cases.push_back(s.cases[i]);
                ended.results.push_back(s.results[i]);
            }
        EXPECT_EQ(ended.cases.size(), row.cancelAfter == 0 ? 5u : 3u);
        EXPECT_EQ(text, parts::LongCsv(ended.axes, ended.cases, ended.results));
    }
}

}  // namespace
