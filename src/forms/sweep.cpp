// The sweep window: its fields, Start and Stop, the workers polled from the event loop, the
// chart, and the copies and saves of what it shows.
#include "forms/sweep.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGridLayout>
#include <QToolTip>

#include <cmath>
#include <utility>

#include "charts/chart_file.h"
#include "charts/from_run.h"
#include "forms/chart_module.h"
#include "forms/sweep_layout.h"
#include "numtext/numtext.h"
#include "params/params.h"
#include "picture/picture.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/guard.h"

namespace {

/// How often the workers are asked for what they finished.
constexpr int kPollMilliseconds = 25;

/// The parameter rows a sweep may take, in the grid's order.
std::vector<int> SweptRows() {
    // A row the parameter set does not read would change nothing in a run, so it is not offered.
    std::vector<int> rows;
    for (int row = 0; row < params::kRowCount; ++row)
        if (params::kRows[row].IsRead()) rows.push_back(row);
    return rows;
}

/// A field's text with the locale's decimal separator written as a point, as sweeps take it.
std::string PointText(const QLineEdit* field) {
    // With a comma as the separator, "1,5" becomes "1.5". Where the separator is already a point,
    // the text comes back unchanged.
    std::string text = field->text().toStdString();
    const char separator = numtext::DecimalSeparator();
    for (char& c : text)
        if (c == separator) c = '.';
    return text;
}

QLineEdit* Field(const char* name, const char* tip, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setToolTip(tip);
    return field;
}

}  // namespace

// Builds the fields, a first chart and the commands. The default range is written before the combo
// boxes are connected: the other way round, choosing the default parameter would call FillRange,
// which writes the grid's value into both ends.
TsweepForm::TsweepForm(Setup setup) : setup_(std::move(setup)) {
    using namespace sweeplayout;
    setObjectName("sweepForm");
    SetDesign(kForm);

    auto* fields = new QWidget(this);
    fields->setObjectName(kFields);
    auto* grid = new QGridLayout(fields);
    firstParameter = new QComboBox(fields);
    firstParameter->setObjectName("firstParameter");
    secondParameter = new QComboBox(fields);
    secondParameter->setObjectName("secondParameter");
    // The item data is a row number, and -1 stands for no second parameter. Being the first item
    // added, it is the one selected at the start.
    secondParameter->addItem(QStringLiteral("(none)"), -1);
    // The row travels as item data because rows that are not read are skipped: an item's index in
    // the list need not be its row.
    for (int row : SweptRows()) {
        firstParameter->addItem(QString::fromUtf8(params::kRows[row].label), row);
        secondParameter->addItem(QString::fromUtf8(params::kRows[row].label), row);
    }
    firstFrom = Field("firstFrom", "The first value of the sweep.", fields);
    firstTo = Field("firstTo", "The last value of the sweep.", fields);
    firstCount = Field("firstCount", "How many values, evenly spaced, both ends included.", fields);
    secondFrom = Field("secondFrom", "The first value of the second parameter.", fields);
    secondTo = Field("secondTo", "The last value of the second parameter.", fields);
    secondCount =
        Field("secondCount", "How many values of the second parameter: a curve each.", fields);
    stepLimit =
        Field("stepLimit",
              "A flight that has not reached a plate after this many steps is given up.", fields);
    stepLimit->setText(QString::number(parts::kDefaultMaxSteps));
    startButton = new QPushButton(QStringLiteral("Start"), fields);
    startButton->setObjectName("startButton");
    startButton->setToolTip(
        "Runs every case of the parameter window's values on worker processes.\n"
        "The simulation's parameters and the trajectory window stay as they are.");
    stopButton = new QPushButton(QStringLiteral("Stop"), fields);
    stopButton->setObjectName("stopButton");
    stopButton->setToolTip("Ends the cases still running; the finished ones stay.");
    stopButton->setEnabled(false);
    progressBar = new QProgressBar(fields);
    progressBar->setObjectName("progressBar");
    // A placeholder range, empty until ShowProgress sets its own scale.
    progressBar->setRange(0, 1);
    progressBar->setValue(0);
    progressLabel = new QLabel(QStringLiteral("no sweep yet"), fields);
    progressLabel->setObjectName("progressLabel");
    // However long its text, the label takes the width of its place only.
    progressLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    int column = 0;
    for (const char* heading : {"parameter", "from", "to", "count"})
        grid->addWidget(new QLabel(QString::fromUtf8(heading), fields), 0, column++);
    grid->addWidget(firstParameter, 1, 0);
    grid->addWidget(firstFrom, 1, 1);
    grid->addWidget(firstTo, 1, 2);
    grid->addWidget(firstCount, 1, 3);
    grid->addWidget(secondParameter, 2, 0);
    grid->addWidget(secondFrom, 2, 1);
    grid->addWidget(secondTo, 2, 2);
    grid->addWidget(secondCount, 2, 3);
    grid->addWidget(startButton, 1, 4);
    grid->addWidget(stopButton, 2, 4);
    grid->addWidget(progressBar, 3, 0);
    grid->addWidget(progressLabel, 3, 1, 1, 2);
    auto* limitLabel = new QLabel(QStringLiteral("step limit"), fields);
    limitLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(limitLabel, 3, 3);
    grid->addWidget(stepLimit, 3, 4);
    grid->setColumnStretch(0, 3);
    for (int c = 1; c <= 3; ++c)
        grid->setColumnStretch(c, 1);
    AlignTop(fields, kFieldsHeight);

    // A chart without points, so that the view has something to show before the first sweep.
    // startButtonClick replaces it with one made for the axes chosen.
    chart_.reset(Charts().newSweepChart(
        charts::ParametersOf({{params::kRows[params::RowOfKey("deflection_voltage_v")].key,
                               params::RowOfKey("deflection_voltage_v"),
                               {"0", "20"}}})));
    // Right-clicking the chart opens the window's menu: the view has none of its own.
    chartView = Charts().newView(chart_->Chart(), this);
    chartView->setObjectName(kChart);
    AlignClient(chartView);

    // The default: the deflection voltage from 0 to 20 V in 21 cases.
    firstParameter->setCurrentIndex(
        firstParameter->findData(params::RowOfKey("deflection_voltage_v")));
    firstFrom->setText(QStringLiteral("0"));
    firstTo->setText(QStringLiteral("20"));
    firstCount->setText(QStringLiteral("21"));
    // They match the initial "(none)"; FillRange enables them when a second parameter is chosen.
    for (QLineEdit* f : {secondFrom, secondTo, secondCount})
        f->setEnabled(false);
    QObject::connect(secondParameter, &QComboBox::currentIndexChanged, this, [this] {
        platform::Guard([this] { FillRange(secondParameter, secondFrom, secondTo); }, this);
    });
    QObject::connect(firstParameter, &QComboBox::currentIndexChanged, this, [this] {
        platform::Guard([this] { FillRange(firstParameter, firstFrom, firstTo); }, this);
    });
    platform::OnClick(startButton, [this] { startButtonClick(); });
    platform::OnClick(stopButton, [this] { stopButtonClick(); });
    AddCommand("Copy chart", QKeySequence::Copy, [this] { copyChartClick(); });
    AddCommand("Save chart…", QKeySequence(), [this] { saveChartClick(); });
    AddCommand("Save table…", QKeySequence::Save, [this] { saveTableClick(); });
    AddCommand("Save summary…", QKeySequence(), [this] { saveSummaryClick(); });
    AddCommand("Run failed cases again", QKeySequence(), [this] { runFailedClick(); });

    // RunCases starts the timer and End stops it, so it ticks while a sweep is going on.
    pollTimer_.setInterval(kPollMilliseconds);
    QObject::connect(&pollTimer_, &QTimer::timeout, this,
                     [this] { platform::Guard([this] { Poll(); }, this); });
}

TsweepForm::~TsweepForm() {
    pollTimer_.stop();
    study_.Stop();  // no worker outlives the window
}

// Serves both parameters, telling them apart by which combo box it was given. Both ends get the
// same value, so a grid value of 5 gives 5 to 5 until one end is edited.
void TsweepForm::FillRange(QComboBox* parameter, QLineEdit* from, QLineEdit* to) {
    // A parameter chosen starts from the grid's value; a second parameter of none has no range.
    const int row = parameter->currentData().toInt();
    const bool any = row >= 0;
    for (QLineEdit* f : {from, to, parameter == secondParameter ? secondCount : firstCount})
        f->setEnabled(any);
    // The texts of the disabled fields stay; startButtonClick does not read them while the second
    // parameter is none.
    if (!any) return;
    const QString value = QString::fromStdString(setup_.value(row));
    from->setText(value);
    to->setText(value);
    // A count already typed is kept when another second parameter is chosen; the 3 fills in for an
    // empty field.
    if (parameter == secondParameter && secondCount->text().isEmpty())
        secondCount->setText(QStringLiteral("3"));
}

// Reads and checks all the fields before touching the last sweep. Whatever throws up to the
// building of the new study leaves the earlier results, their counts and their chart as they were.
void TsweepForm::startButtonClick() {
    if (Running()) return;
    // The parameter window's texts as Accept converts them: a cell that does not convert is
    // shown there, and nothing starts.
    parts::Setup base{setup_.checkedTexts(), 0,
                      setup_.integrator ? setup_.integrator() : engine::Integrator::Model};
    {
        // A text that does not convert is turned into 0, so "abc", "0" and "-5" are all refused by
        // the one test below, with the same message.
        long long limit = 0;
        try {
            limit = numtext::TextToInt(stepLimit->text().toStdString());
        } catch (const core::ConvertError&) {
            limit = 0;
        }
        if (limit < 1)
            throw parts::SweepError("step limit: \"" + stepLimit->text().toStdString() +
                                    "\" is not a whole number of at least 1");
        base.maxSteps = limit;
    }
    std::vector<parts::SweepAxis> axes;
    // Reads one parameter's fields into an axis. The row's label is put before the range's own
    // error, since the message has to tell which of the two parameters is meant.
    auto axis = [&](QComboBox* parameter, QLineEdit* from, QLineEdit* to, QLineEdit* count) {
        const int row = parameter->currentData().toInt();
        try {
            axes.push_back(
                parts::SweepRange(row, PointText(from), PointText(to), PointText(count)));
        } catch (const parts::SweepError& e) {
            throw parts::SweepError(std::string(params::kRows[row].label) + ": " + e.what());
        }
    };
    // The first parameter's list has no "(none)" item, so its row needs no test. The order of the
    // axes is the order of the parameters: first, then second.
    axis(firstParameter, firstFrom, firstTo, firstCount);
    if (secondParameter->currentData().toInt() >= 0) {
        // Two axes on one row would each set the same value in a case, so the pair is refused.
        if (secondParameter->currentData() == firstParameter->currentData())
            throw parts::SweepError("the second parameter is the first: choose another, or none");
        axis(secondParameter, secondFrom, secondTo, secondCount);
    }
    studies::SweepStudy study(base, axes);
    // From here on the new sweep replaces the old one. The old study is ended before its place is
    // taken.
    study_.Stop();
    study_ = std::move(study);
    // One flag a case, under the index the study gives to Take. Flags and counts have to be reset
    // before RunCases, whose results update them.
    finished_.assign(study_.Result().cases.size(), false);
    done_ = 0;
    failed_ = 0;

    // A new chart for the new sweep; the view lets the old one go, and it goes.
    std::unique_ptr<charts::SweepChart> chart(
        Charts().newSweepChart(charts::ParametersOf(study_.Result().axes)));
    // An empty text means that the pointer is over nothing to describe, so the tip is taken away.
    chart->OnHover([this](const std::string& text) {
        if (text.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(QCursor::pos(), QString::fromStdString(text), chartView);
    });
    Charts().setChart(*chartView, chart->Chart());
    chart_ = std::move(chart);

    // A case whose values cannot be accepted does not run: its row says why.
    std::vector<std::size_t> all(study_.Result().cases.size());
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = i;
    RunCases(all);
}

// Flies again the finished cases that have a failure text, and leaves the results of the others
// alone. With 19 of 21 cases done and 2 failed, both are flown again and the count can go on from
// 19 to 21.
void TsweepForm::runFailedClick() {
    if (Running()) return;
    std::vector<std::size_t> failed;
    for (std::size_t i = 0; i < study_.Result().cases.size(); ++i)
        if (finished_[i] && !study_.Result().results[i].failure.empty()) {
            failed.push_back(i);
            // Cleared so that Take counts the case anew; a case still marked as finished would
            // change neither count.
            finished_[i] = false;
        }
    if (failed.empty()) return;
    // Zero is right because each failed case was just put back among the unfinished; done_ keeps
    // the successes.
    failed_ = 0;
    RunCases(failed);
}

// Shared by a new sweep and a rerun of failed cases; finished_, done_ and failed_ must already be
// set for the cases given. The clock restarts here, so the times shown are those of this start
// alone.
void TsweepForm::RunCases(const std::vector<std::size_t>& cases) {
    started_ = std::chrono::steady_clock::now();
    runs::WorkerExecutor workers(parts::ProcessorCount(),
                                 QCoreApplication::applicationVersion().toStdString());
    // The study hands each result to Take with the case's index in the whole sweep, not its place
    // in the list given, so a rerun lands in the right row.
    study_.Start(workers, cases, StoredFrame(), false,
                 [this](std::size_t i, const parts::CaseResult& r) { Take(i, r); });
    startButton->setEnabled(false);
    stopButton->setEnabled(true);
    ShowProgress();
    pollTimer_.start();
    // A first look at once, without waiting for the timer's first tick.
    Poll();
}

// Results reach Take from within the study's Poll. The label and bar are written again when the
// number of electrons flown has moved, so an idle tick costs no update.
void TsweepForm::Poll() {
    if (!Running()) return;
    bool more = true;
    try {
        // Everything that is ready now, without waiting.
        const std::int64_t before = study_.ElectronsFinished();
        more = study_.Poll(0);
        if (study_.ElectronsFinished() != before) ShowProgress();
    } catch (...) {
        // The sweep is closed properly before the error goes on: otherwise the timer would keep
        // ticking and Start would stay disabled.
        End("ended by an error");
        throw;
    }
    if (!more) End("done");
}

// The counts move the first time a case is finished, so done_ + failed_ stays equal to the number
// of flags set. A result without a failure text counts as done. The chart is given failed cases as
// well.
void TsweepForm::Take(std::size_t caseIndex, const parts::CaseResult& result) {
    if (!finished_[caseIndex]) ++(result.failure.empty() ? done_ : failed_);
    finished_[caseIndex] = true;
    chart_->Add(study_.Result().cases[caseIndex], result);
}

// Rewrites the bar, the label and its tip from the study and the flags. The ending is empty while
// the sweep goes on; End passes the closing words, which take the place of the time left.
void TsweepForm::ShowProgress(const std::string& ending) {
    const parts::Sweep& sweep = study_.Result();
    const std::size_t all = sweep.cases.size();
    // The bar and the time left count the electrons of the cases flying, so that they move
    // while a slow case flies; the label counts the cases.
    const std::int64_t electrons = study_.Electrons();
    const std::int64_t flown = study_.ElectronsFinished();
    constexpr int kBarSteps = 1000;
    progressBar->setRange(0, kBarSteps);
    // With 2100 electrons and 525 flown the bar stands at 525 * 1000 / 2100 = 250. With none to
    // fly the division is avoided: the bar is full if some case has finished, empty if not.
    progressBar->setValue(electrons == 0 ? (done_ + failed_ > 0 ? kBarSteps : 0)
                                         : static_cast<int>(flown * kBarSteps / electrons));
    std::string text = std::to_string(done_) + " of " + std::to_string(all) + " cases done";
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // The time left assumes that the rest fly at the pace so far: 500 of 2000 electrons in 10 s
    // leave 10 / 500 * 1500 = 30 s. Nothing is estimated before the first electron has flown, nor
    // once the study has stopped.
    const std::int64_t ran = Running() ? flown : 0, tasks = electrons;
    // The failed cases counted apart, the flights given up, and why the first case failed
    // (the others' reasons are in their rows), after the times: the label is as wide as its
    // place, its tip shows it whole.
    if (failed_ > 0) text += ", " + std::to_string(failed_) + " failed";
    if (!ending.empty())
        text += (failed_ > 0 ? "," : "") + ending;
    else if (Running() && ran > 0 && ran < tasks)
        text += ", about " +
                std::to_string(static_cast<long long>(std::ceil(
                    seconds / static_cast<double>(ran) * static_cast<double>(tasks - ran)))) +
                " s left";
    std::string tip;
    if (failed_ > 0) {
        std::string why;
        // Goes in case order, not in the order of finishing. A successful case has an empty
        // failure text, so the search passes over it and ends at the first failed one.
        for (std::size_t i = 0; i < all && why.empty(); ++i)
            if (finished_[i]) why = sweep.results[i].failure.Text();
        text += ": " + why;
        tip +=
            "\nThe saved summary marks the failed cases; \"Run failed cases again\" in the "
            "menu runs them again.";
    }
    // Unfinished cases are left out, so the number grows as cases come in.
    std::int64_t givenUp = 0;
    for (std::size_t i = 0; i < all; ++i)
        if (finished_[i]) givenUp += sweep.results[i].run.tally.notLanded;
    if (givenUp > 0) {
        text += "; " + std::to_string(givenUp) + " flights given up";
        tip += "\nA flight given up had not reached a plate after the step limit's steps.";
    }
    progressLabel->setText(QString::fromStdString(text));
    // Each explanation begins with a line break, so the full label text becomes the first line.
    // Without any explanation the tip stays empty, which also clears the one from an earlier
    // sweep.
    if (!tip.empty()) tip = text + '.' + tip;
    progressLabel->setToolTip(QString::fromStdString(tip));
}

// The one way out of a running sweep, whether it finished, failed, was stopped or its window was
// closed. The results of the finished cases stay and can still be saved.
void TsweepForm::End(const char* how) {
    pollTimer_.stop();
    study_.Stop();  // ends every worker still running
    startButton->setEnabled(true);
    stopButton->setEnabled(false);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    // Rounded to a tenth of a second: 12.34 becomes 123.4, then 123, then 12.3.
    const std::string time =
        numtext::RealToText(std::round(seconds * 10) / 10, numtext::DecimalSeparator()) + " s";
    // Compared as a string, because == on two char pointers would compare addresses. A sweep that
    // ran to its end reads "in 12.3 s", one cut short "stopped after 12.3 s".
    ShowProgress(how == std::string("done") ? " in " + time
                                            : "; " + std::string(how) + " after " + time);
}

// Without a running sweep this does nothing, so the closing line of a finished one is not
// overwritten.
void TsweepForm::stopButtonClick() {
    if (Running()) End("stopped");
}

void TsweepForm::FormClose() {
    if (Running()) End("stopped");
}

// A copy of the sweep with the finished cases alone, for saving while others still fly or after a
// stop. The axes are copied whole, even if some of their values have no case yet.
parts::Sweep TsweepForm::Finished() const {
    parts::Sweep finished;
    const parts::Sweep& sweep = study_.Result();
    finished.axes = sweep.axes;
    for (std::size_t i = 0; i < sweep.cases.size(); ++i)
        if (finished_[i]) {
            // Case and result are added together, so that equal indexes still belong together
            // after the gaps close: with cases 0 and 2 finished, case 2 moves to place 1 in both
            // lists.
            finished.cases.push_back(sweep.cases[i]);
            finished.results.push_back(sweep.results[i]);
        }
    return finished;
}

// The view is grabbed as it stands, so the picture has the size the chart has in the window.
void TsweepForm::copyChartClick() {
    platform::CopyToClipboard(chartView->grab().toImage());
}

void TsweepForm::saveChartClick() {
    const platform::SaveChoice choice =
        platform::AskSaveFileChoice("Save chart", charts::kChartFilters, "sweep.png");
    if (choice.path.empty()) return;
    // The format is worked out from both the path and the filter chosen in the dialog.
    Charts().saveChart(choice.path, Charts().formatOf(choice.path, choice.filter), *chartView);
}

void TsweepForm::saveTableClick() {
    const std::string path =
        platform::AskSaveFileName("Save table", "CSV tables (*.csv)", "sweep.csv");
    if (path.empty()) return;
    // Taken once there is a path, so a save without one copies nothing.
    const parts::Sweep s = Finished();
    platform::SaveText(path, parts::LongCsv(s.axes, s.cases, s.results));
}

void TsweepForm::saveSummaryClick() {
    const std::string path =
        platform::AskSaveFileName("Save summary", "CSV tables (*.csv)", "sweep-cases.csv");
    if (path.empty()) return;
    // The same finished cases as the table, written through CaseTable instead of LongCsv; failed
    // cases are among them.
    const parts::Sweep s = Finished();
    platform::SaveText(path, parts::TableCsv(parts::CaseTable(s.axes, s.cases, s.results)));
}

// Brings the window to the front and starts nothing: a sweep going on continues, and earlier
// results stay on show.
void TsweepForm::Open() {
    show();
    raise();
    activateWindow();
}
