// The landing tally as a run fills it, the results window that follows it, and keeping the
// picture and the table: clipboard, files, and a save that fails.
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/records.h"
#include "engine/run.h"
#include "engine/tally.h"
#include "forms/results.h"
#include "gui_fixture.h"
#include "platform/files.h"
#include "report/report.h"

using namespace engine;

namespace {

class ResultsTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        platform::SetFileDialogFunctions(
            [this](const std::string&, const std::string&, const std::string&) { return answer; },
            {});
    }
    std::string Path(const char* name) const { return dir.filePath(name).toStdString(); }
    /// Ctrl+key in a window, which comes to the front first (shortcuts work in the active
    /// window; bringing the trajectory window up redraws it).
    static void Key(platform::TForm* w, int key) {
        if (!w->isActiveWindow()) {
            w->Activate();
            Settle();
        }
        QTest::keyClick(w, key, Qt::ControlModifier);
    }
    static std::string Summary() { return resultsForm->summaryLabel->text().toStdString(); }
    /// The results window's table as it shows it: the header and every row.
    static report::Table Shown() {
        const platform::TTextTable* table = resultsForm->resultsTable;
        const int columns = table->model()->columnCount();
        report::Table shown(1);
        for (int c = 0; c < columns; ++c)
            shown[0].push_back(
                table->model()->headerData(c, Qt::Horizontal).toString().toStdString());
        for (int r = 0; r < table->RowCount(); ++r) {
            shown.emplace_back();
            for (int c = 0; c < columns; ++c)
                shown.back().push_back(table->Cell(c, r));
        }
        return shown;
    }
    /// Plate pairs and electrons as typed in the parameter window, accepted.
    static void Setup(const char* pairs, const char* electrons) {
        SetRow(5, pairs);
        SetRow(10, electrons);
        Click(inputsForm->acceptButton);
    }

    QTemporaryDir dir;
    std::string answer;  ///< what the file dialog answers
};

/// The line each flight of a run from the present state ends on, by the plate rule itself
/// (every line from 0 up), and the final states: the run's electrons flown again by the
/// engine's run without a window, from the same seed.
struct Flight {
    std::int64_t line;
    TElectronState end;
};
std::vector<Flight> IndependentFlights(std::uint32_t seed) {
    randSeed = seed;
    struct Record : RunObserver {
        std::vector<Flight> flights;
        void Ended(std::int64_t, Fate, std::int64_t, std::int64_t) override {
            const std::int32_t n = collectorCount;
            const extended angle = VecAngle(electron.pos);
            std::int64_t line = -1;
            for (std::int64_t b = 0; b < 2 * static_cast<std::int64_t>(n) && line < 0; ++b)
                if (sensitivity > std::fabs(angle - (pi / n) * static_cast<extended>(b))) line = b;
            flights.push_back({line, electron});
        }
    } record;
    const Tally saved = tally;
    RunElectrons(record, WholeRun());
    tally = saved;
    return record.flights;
}

TEST_F(ResultsTest, TallyOfARunAgreesWithAnIndependentCount) {
    params::LoadDefaults();
    electronCount = 30;
    Click(drawForm->compButton);
    const std::vector<Flight> flights = IndependentFlights(0);

    std::map<std::int64_t, std::int64_t> electrons, inRing;
    for (const Flight& f : flights) {
        ++electrons[f.line];
        const double r = std::hypot(f.end.pos.x, f.end.pos.y);
        if (r >= 0.027 && r <= 0.048) ++inRing[f.line];
    }
    EXPECT_EQ(tally.emitted, 30);
    EXPECT_EQ(tally.stopped, 0);
    EXPECT_FALSE(tally.endedWithError);
    ASSERT_EQ(tally.lines.size(), electrons.size());
    for (const auto& [line, count] : tally.lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(count.electrons, electrons[line]);
        EXPECT_EQ(count.inRing, inRing[line]);
    }
    EXPECT_EQ(tally.other.electrons, 0);
}

TEST_F(ResultsTest, DefaultRunAddsUp) {
    params::LoadDefaults();
    Click(drawForm->compButton);
    EXPECT_EQ(tally.emitted, 100);
    EXPECT_EQ(LandedCount(tally), tally.emitted - tally.stopped);
    extended energy = 0;
    for (const auto& [line, count] : tally.lines) {
        EXPECT_GE(line, 0);
        EXPECT_LT(line, 20);
        energy += count.energySum.Value();
    }
    // Accelerated through 5 V from 0.5 eV, give or take what the deflection adds or takes.
    EXPECT_GT(energy / 100, 0.5L);
}

TEST_F(ResultsTest, StopAndErrorsAreCounted) {
    params::LoadDefaults();
    DuringRun([] { Click(drawForm->StopButton); }, 50);
    Click(drawForm->compButton);
    EXPECT_EQ(tally.emitted, 1);
    EXPECT_EQ(tally.stopped, 1);
    EXPECT_EQ(LandedCount(tally), 0);

    collectorCount = 0;  // the first step divides by zero
    Click(drawForm->compButton);
    EXPECT_TRUE(tally.endedWithError);
    EXPECT_EQ(tally.emitted, 1);
    EXPECT_EQ(tally.stopped, 0) << "cleared by the new run";
}

TEST_F(ResultsTest, WindowIsNoPartOfStartUpAndOpensWithCtrlR) {
    EXPECT_EQ(resultsForm, nullptr);
    Key(drawForm, Qt::Key_R);
    ASSERT_NE(resultsForm, nullptr);
    EXPECT_TRUE(resultsForm->isVisible());
    EXPECT_EQ(resultsForm->windowTitle(), "results");
    resultsForm->close();
    EXPECT_FALSE(resultsForm->isVisible());
    TresultsForm* const first = resultsForm;
    Key(drawForm, Qt::Key_R);
    EXPECT_EQ(resultsForm, first) << "closing only hid it";
    EXPECT_TRUE(resultsForm->isVisible());
}

TEST_F(ResultsTest, WindowFollowsARunAndKeepsItUntilTheNextComp) {
    params::LoadDefaults();
    OpenResults();
    std::string midRun;
    // A pause mid-run lets the screen's update interval pass; the next pump brings the window
    // up to date, and a few pumps on it shows the run so far.
    DuringRun([] { QThread::msleep(40); }, 3000);
    DuringRun([&] { midRun = Summary(); }, 3010);
    Click(drawForm->compButton);
    EXPECT_NE(midRun.find(" emitted"), std::string::npos) << midRun;
    EXPECT_NE(midRun.rfind("100 emitted", 0), 0u) << "mid-run, not all emitted yet: " << midRun;
    EXPECT_EQ(Summary(), report::Summary(tally)) << "up to date when the run ends";
    const platform::TTextTable* table = resultsForm->resultsTable;
    EXPECT_EQ(table->RowCount(), 21) << "20 lines and the totals";
    EXPECT_EQ(table->Cell(1, 20), "total");
    EXPECT_EQ(table->Cell(4, 20), std::to_string(LandedCount(tally)));

    const std::string afterFirst = Summary();
    Click(inputsForm->acceptButton);
    Settle();
    EXPECT_EQ(Summary(), afterFirst) << "a redraw keeps the figures";

    electronCount = 1;
    std::string atStart;
    DuringRun([] { QThread::msleep(40); }, 1);
    DuringRun([&] { atStart = Summary(); }, 3);
    Click(drawForm->compButton);
    EXPECT_EQ(atStart.rfind("1 emitted", 0), 0u) << "COMP cleared the figures: " << atStart;
}

TEST_F(ResultsTest, TableShowsTheTallyMidRunAndAfter) {
    struct Case {
        const char* name;
        const char* pairs;
        const char* electrons;
        std::vector<int> checksAfterPumps;
        std::function<void()> midRun = {};
        int midRunAfterPumps = 0;
    };
    const Case cases[] = {
        {"every line listed", "10", "100", {500, 3000, 9000}},
        // 120000 lines: only those that caught an electron are listed, each as it catches one.
        {"only the lines with electrons listed", "60000", "300", {50, 150, 250}},
        {"flights beyond the run's lines",
         "10",
         "100",
         {3000, 9000},
         [] {
             SetRow(5, "20");
             Click(inputsForm->acceptButton);
         },
         2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Setup(c.pairs, c.electrons);
        OpenResults();
        int midRunChecks = 0;
        for (const int pumps : c.checksAfterPumps) {
            DuringRun(
                [&, pumps] {
                    if (drawForm->compButton->isEnabled()) return;  // the run has ended
                    ++midRunChecks;
                    platform::FlushSurfaces();
                    EXPECT_EQ(Shown(), report::ResultsTable(tally, '.')) << pumps << " pumps in";
                },
                pumps);
        }
        if (c.midRun) DuringRun(c.midRun, c.midRunAfterPumps);
        Click(drawForm->compButton);
        Settle();
        EXPECT_EQ(midRunChecks, static_cast<int>(c.checksAfterPumps.size()));

        // Every text in view whole: the view's own measure asks no more room of any column.
        platform::TTextTable* table = resultsForm->resultsTable;
        std::vector<int> widths;
        for (int col = 0; col < table->model()->columnCount(); ++col)
            widths.push_back(table->columnWidth(col));
        table->resizeColumnsToContents();
        for (int col = 0; col < table->model()->columnCount(); ++col)
            EXPECT_LE(table->columnWidth(col), widths[static_cast<std::size_t>(col)]) << col;

        EXPECT_EQ(Shown(), report::ResultsTable(tally, '.')) << "after the run";
    }
    EXPECT_GT(tally.other.electrons, 0) << "the last case ends flights beyond its lines";
}

TEST_F(ResultsTest, ARunWritesOnlyTheRowsInViewAndCopiesAndSavesThemAll) {
    // Every electron lands on its first step, on one of 4000 lines.
    Setup("2000", "3000");
    OpenResults();
    Settle();
    platform::TTextTable* table = resultsForm->resultsTable;
    int written = 0;
    std::vector<int> outOfView;
    table->WatchWrites([&](int row) {
        ++written;
        const int top = table->rowViewportPosition(row);
        if (top + table->rowHeight(row) <= 0 || top >= table->viewport()->height())
            outOfView.push_back(row);
    });
    // Pauses longer than the screen's update interval: the window follows the run each time.
    for (const int pumps : {500, 1000, 1500, 2000, 2500})
        DuringRun([] { QThread::msleep(20); }, pumps);
    Click(drawForm->compButton);
    Settle();
    table->WatchWrites({});
    EXPECT_EQ(tally.emitted, 3000);
    EXPECT_GT(written, 0);
    EXPECT_TRUE(outOfView.empty()) << outOfView.size() << " of " << written
                                   << " rows written out of view, the first " << outOfView[0];
    EXPECT_EQ(Summary(), report::Summary(tally));
    EXPECT_EQ(table->RowCount(), 4001);

    Key(resultsForm, Qt::Key_C);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              report::TabSeparated(report::ResultsTable(tally, '.')));
    answer = Path("run.csv");
    Key(resultsForm, Qt::Key_S);
    QFile csv(QString::fromStdString(answer));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().toStdString(), report::Csv(tally));
    EXPECT_EQ(Shown(), report::ResultsTable(tally, '.'));
}

TEST_F(ResultsTest, CopiesThePictureAndTheTable) {
    params::LoadDefaults();
    electronCount = 3;
    Click(drawForm->compButton);
    Key(drawForm, Qt::Key_C);
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.convertToFormat(QImage::Format_RGB32), drawForm->Surface().Image());

    OpenResults();
    Key(resultsForm, Qt::Key_C);
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(),
              report::TabSeparated(report::ResultsTable(tally, '.')));
}

TEST_F(ResultsTest, SavesThePictureAndTheTable) {
    params::LoadDefaults();
    electronCount = 3;
    Click(drawForm->compButton);
    answer = Path("run.png");
    Key(drawForm, Qt::Key_S);
    QImage saved(QString::fromStdString(answer));
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.convertToFormat(QImage::Format_RGB32), drawForm->Surface().Image());
    EXPECT_EQ(saved.size(), QSize(drawForm->width(), drawForm->height()));

    OpenResults();
    answer = Path("run.csv");
    Key(resultsForm, Qt::Key_S);
    QFile csv(QString::fromStdString(answer));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    EXPECT_EQ(csv.readAll().toStdString(), report::Csv(tally));
    EXPECT_TRUE(boxes.empty());

    answer = "";  // cancelled: nothing happens
    Key(drawForm, Qt::Key_S);
    EXPECT_TRUE(boxes.empty());
}

// An Accept of 15 pairs in the middle of a run of 10: every electron counted under a line
// ended at that line's angle for 10 pairs; those that landed under 15 are "other".
TEST_F(ResultsTest, ALandingIsNeverShownUnderAnAngleItDidNotLandAt) {
    Setup("10", "100");
    DuringRun(
        [] {
            SetRow(5, "15");
            Click(inputsForm->acceptButton);
        },
        3000);
    Click(drawForm->compButton);
    ASSERT_EQ(records.list.size(), 100u);
    std::map<std::int64_t, std::int64_t> atTenPairs;
    std::int64_t elsewhere = 0;
    for (const ElectronRecord& r : records.list) {
        ASSERT_EQ(r.fate(), Fate::Landed);
        const extended angle = VecAngle(r.end);
        std::int64_t line = -1;
        for (std::int64_t b = 0; b < 20 && line < 0; ++b)
            if (0.01L > std::fabs(angle - (pi / 10) * static_cast<extended>(b))) line = b;
        if (line >= 0 && static_cast<std::int64_t>(r.line) == line)
            ++atTenPairs[line];
        else
            ++elsewhere;
    }
    EXPECT_GT(tally.other.electrons, 0) << "some landed under 15 pairs";
    std::int64_t listed = 0;
    for (const auto& [line, count] : tally.lines) {
        EXPECT_LE(count.electrons, atTenPairs[line]) << line;
        listed += count.electrons;
    }
    EXPECT_EQ(listed + tally.other.electrons, 100);
    EXPECT_GE(tally.other.electrons, elsewhere);
}

// The bar chart: a bar per plate line holding the line's electrons by its kind, or with many
// lines a bar per group of neighbouring lines; a follow without a change writes no bar.
TEST_F(ResultsTest, TheChartsBarsAreTheLinesCounts) {
    struct Case {
        const char* pairs;
        int bars, linesPerBar;
    };
    for (const Case& c : {Case{"10", 20, 1}, Case{"90", 180, 1}, Case{"1000", 167, 12}}) {
        SCOPED_TRACE(c.pairs);
        Start('.');
        Setup(c.pairs, "200");
        OpenResults();
        Click(drawForm->compButton);
        Settle();
        const charts::LandingChart& chart = resultsForm->Chart();
        ASSERT_EQ(chart.Bars(), c.bars);
        EXPECT_EQ(chart.LinesPerBar(), c.linesPerBar);
        std::vector<std::int64_t> collectors(static_cast<std::size_t>(c.bars)),
            deflectors(static_cast<std::size_t>(c.bars));
        for (const auto& [line, count] : tally.lines)
            (line % 2 == 0 ? collectors
                           : deflectors)[static_cast<std::size_t>(line / c.linesPerBar)] +=
                count.electrons;
        std::int64_t shown = 0;
        for (int bar = 0; bar < c.bars; ++bar) {
            EXPECT_EQ(chart.CollectorsAt(bar), collectors[static_cast<std::size_t>(bar)]) << bar;
            EXPECT_EQ(chart.DeflectorsAt(bar), deflectors[static_cast<std::size_t>(bar)]) << bar;
            shown += chart.CollectorsAt(bar) + chart.DeflectorsAt(bar);
        }
        EXPECT_EQ(shown, LandedCount(tally) - tally.other.electrons);
        const std::int64_t writes = chart.Writes();
        ++tally.changes;  // stale, but nothing changed
        resultsForm->FlushSurface();
        EXPECT_EQ(chart.Writes(), writes);
    }
}

TEST_F(ResultsTest, CopiesAndSavesTheChart) {
    params::LoadDefaults();
    electronCount = 20;
    OpenResults();
    Click(drawForm->compButton);
    Settle();
    resultsForm->copyChartClick();
    const QImage copied = QGuiApplication::clipboard()->image();
    EXPECT_EQ(copied.size(), resultsForm->chartView->size());
    answer = Path("landings.png");
    resultsForm->saveChartClick();
    EXPECT_FALSE(QImage(QString::fromStdString(answer)).isNull());
    EXPECT_TRUE(boxes.empty());
}

// A save to a named pipe writes through it, as the command line's outputs do: the pipe stays a
// pipe and its reader gets the table. The reader is open before the save, and the table fits
// in the pipe, so the test reads it afterwards.
TEST_F(ResultsTest, ASaveToANamedPipeWritesThroughIt) {
    params::LoadDefaults();
    electronCount = 3;
    Click(drawForm->compButton);
    OpenResults();
    answer = Path("pipe.csv");
    ASSERT_EQ(mkfifo(answer.c_str(), 0600), 0);
    const int reader = open(answer.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    Key(resultsForm, Qt::Key_S);
    std::string got;
    char buffer[4096];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;)
        got.append(buffer, static_cast<std::size_t>(n));
    close(reader);
    EXPECT_EQ(got, report::Csv(tally));
    struct stat st {};
    ASSERT_EQ(stat(answer.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "still a named pipe";
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ResultsTest, AFailedSaveShowsTheReasonAndLeavesNothingHalfWritten) {
    params::LoadDefaults();
    Click(drawForm->compButton);

    answer = Path("missing/run.png");
    Key(drawForm, Qt::Key_S);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.rfind("Cannot write \"" + answer + "\": ", 0), 0u) << boxes[0].text;

    // A disk that fills up: the file size limit stops the write part-way.
    answer = Path("old.png");
    {
        QFile old(QString::fromStdString(answer));
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("the old picture");
    }
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 100;
    setrlimit(RLIMIT_FSIZE, &small);
    Key(drawForm, Qt::Key_S);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].text.rfind("Cannot write \"" + answer + "\": ", 0), 0u) << boxes[1].text;
    QFile old(QString::fromStdString(answer));
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "the old picture") << "the old file stays whole";
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.png"})
        << "no temporary file is left behind";
}

}  // namespace
