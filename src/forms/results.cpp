// The results window: the landing tally as a table, copied as tab-separated text and saved
// as CSV.
#include "forms/results.h"

#include <algorithm>
#include <vector>

#include "charts/chart_file.h"
#include "engine/records.h"
#include "engine/tally.h"
#include "forms/chart_module.h"
#include "forms/results_layout.h"
#include "forms/windows.h"
#include "numtext/numtext.h"
#include "params/diagnosis.h"
#include "platform/files.h"
#include "report/electrons.h"
#include "report/report.h"

TresultsForm::TresultsForm() {
    using namespace resultslayout;
    setObjectName("resultsForm");
    SetDesign(kForm);

    // The view has no menu of its own: the window's is shown.
    chart_.reset(Charts().newLandingChart());
    chartView = Charts().newView(chart_->Chart(), this);
    chartView->setObjectName(kChart);
    AlignTop(chartView, kChartHeight);
    summaryLabel = AddLabel({kSummary, 0, 0, 0, 0, ""});
    AlignBottom(summaryLabel, kSummaryHeight);
    // The table writes a row when it shows it, from the tally as the rows last followed it.
    resultsTable = new platform::TTextTable(
        report::HeaderRow(),
        [this](int row) { return rows_.Cells(row, numtext::DecimalSeparator()); }, this);
    resultsTable->setObjectName(kTable);
    AlignClient(resultsTable);

    AddCommand("Copy table", QKeySequence::Copy, [this] { copyTableClick(); });
    AddCommand("Save table…", QKeySequence::Save, [this] { saveTableClick(); });
    AddCommand("Copy chart", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C),
               [this] { copyChartClick(); });
    AddCommand("Save chart…", QKeySequence(), [this] { saveChartClick(); });
    AddCommand("Save electrons…", QKeySequence(), [this] { saveElectronsClick(); });
    AddCommand("Check the time step", QKeySequence(), [this] { checkStepClick(); });
    ShowTally();
}

void TresultsForm::Open() {
    show();
    ShowTally();
    resultsTable->FitColumns();
    Activate();
}

void TresultsForm::FormCatchUp() {
    if (!isVisible()) return;
    if (shownChanges_ != engine::tally.changes || shownSeparator_ != numtext::DecimalSeparator())
        ShowTally();
    else if (runInProgress.running)
        ShowSummary();  // the steps of the flight in progress
}

void TresultsForm::ShowSummary() {
    std::string text = report::Summary(engine::tally);
    if (engine::tally.endedWithError && !runInProgress.error.empty())
        text += ": " + params::WithCause(runInProgress.error.Text(), runInProgress.errorValues,
                                         runInProgress.errorAt, numtext::DecimalSeparator());
    // During a run, the electron in flight: a flight that never reaches a plate shows as one.
    if (runInProgress.running && runInProgress.electron >= 0)
        text += "; electron " + std::to_string(runInProgress.electron) + " in flight, " +
                std::to_string(runInProgress.steps) + " steps so far";
    if (runInProgress.started) text += report::IntegratorNote(runInProgress.integrator);
    for (const std::string& w : runInProgress.warnings)
        text += "; warning: " + w;
    if (text == shownSummary_) return;
    shownSummary_ = text;
    summaryLabel->setText(QString::fromStdString(text));
    // The whole line where it is wider than the window: a part a line.
    QString tip = QString::fromStdString(text);
    tip.replace(QStringLiteral("; "), QStringLiteral(";\n"));
    summaryLabel->setToolTip(tip);
}

void TresultsForm::ShowTally() {
    shownChanges_ = engine::tally.changes;
    if (shownSeparator_ != numtext::DecimalSeparator()) {
        // Every number is written anew (the rows kept were written with the old separator).
        shownSeparator_ = numtext::DecimalSeparator();
        resultsTable->ResetRows(static_cast<int>(rows_.Rows()));
    }
    using Kind = report::RowChange::Kind;
    for (const auto& [kind, first, count] : rows_.Follow(engine::tally)) {
        switch (kind) {
            case Kind::Reset:
                resultsTable->ResetRows(static_cast<int>(rows_.Rows()));
                break;
            case Kind::Inserted:
                resultsTable->InsertRows(static_cast<int>(first), static_cast<int>(count));
                break;
            case Kind::Changed:
                resultsTable->ChangeRows(static_cast<int>(first), static_cast<int>(count));
                break;
        }
    }
    chart_->Follow(engine::tally);
    ShowSummary();
}

void TresultsForm::saveElectronsClick() {
    const std::string path =
        platform::AskSaveFileName("Save electrons", "CSV tables (*.csv)", "electrons.csv");
    if (path.empty()) return;
    // The flights that have ended: during a run, the one in flight is not yet a record. The
    // rows are made as they are written, from memory and the records' file a block at a time.
    const engine::Records& r = engine::records;
    if (!r.failure.empty())
        throw core::SystemError("The run's records are not whole: " + r.failure.Text());
    platform::SaveTextPieces(path, [&](const platform::PutText& put) {
        put(report::ElectronsHeader(r.HitColumns()) + '\n');
        std::vector<engine::ElectronRecord> batch(8192);
        std::string piece;
        for (std::int64_t at = 0; at < r.Count();) {
            const auto n =
                static_cast<std::size_t>(std::min<std::int64_t>(r.Count() - at, std::ssize(batch)));
            r.Read(at, batch.data(), n);
            for (std::size_t i = 0; i < n; ++i)
                if (batch[i].ended)
                    piece +=
                        report::ElectronRow(batch[i], r.first + at + static_cast<std::int64_t>(i),
                                            r.timeStep, r.HitColumns()) +
                        '\n';
            put(piece);
            piece.clear();
            at += static_cast<std::int64_t>(n);
        }
    });
}

void TresultsForm::checkStepClick() {
    if (!runInProgress.started)
        throw core::SystemError("There is no run to check yet: COMP runs one");
    OpenStepCheck(runInProgress.texts, runInProgress.integrator);
}

void TresultsForm::copyChartClick() {
    platform::CopyToClipboard(chartView->grab().toImage());
}

void TresultsForm::saveChartClick() {
    const platform::SaveChoice choice =
        platform::AskSaveFileChoice("Save chart", charts::kChartFilters, "landings.png");
    if (choice.path.empty()) return;
    Charts().saveChart(choice.path, Charts().formatOf(choice.path, choice.filter), *chartView);
}

void TresultsForm::copyTableClick() {
    platform::CopyToClipboard(
        report::TabSeparated(report::ResultsTable(engine::tally, numtext::DecimalSeparator())));
}

void TresultsForm::saveTableClick() {
    const std::string path =
        platform::AskSaveFileName("Save table", "CSV tables (*.csv)", "results.csv");
    if (path.empty()) return;
    platform::SaveText(path, report::Csv(engine::tally, runInProgress.integrator));
}
