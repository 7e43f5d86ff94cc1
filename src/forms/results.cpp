// The results window: the landing tally as a table, copied as tab-separated text and saved
// as CSV.
#include "forms/results.h"

#include "engine/tally.h"
#include "forms/results_layout.h"
#include "numtext/numtext.h"
#include "platform/files.h"
#include "report/report.h"

TresultsForm* resultsForm = nullptr;

TresultsForm::TresultsForm() {
    using namespace resultslayout;
    setObjectName("resultsForm");
    SetDesign(kForm);

    chart_ = std::make_unique<charts::LandingChart>();
    chartView = new QChartView(chart_->Chart(), this);
    chartView->setObjectName(kChart);
    chartView->setRenderHint(QPainter::Antialiasing);
    chartView->setContextMenuPolicy(Qt::NoContextMenu);  // the window's menu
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
    ShowTally();
}

void TresultsForm::Open() {
    show();
    ShowTally();
    resultsTable->FitColumns();
    raise();
    activateWindow();
}

void TresultsForm::FormFollow() {
    if (isVisible() &&
        (shownChanges_ != engine::tally.changes || shownSeparator_ != numtext::DecimalSeparator()))
        ShowTally();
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
    summaryLabel->setText(QString::fromStdString(report::Summary(engine::tally)));
}

void TresultsForm::copyChartClick() {
    platform::CopyToClipboard(chartView->grab().toImage());
}

void TresultsForm::saveChartClick() {
    const std::string path =
        platform::AskSaveFileName("Save chart", "PNG pictures (*.png)", "landings.png");
    if (path.empty()) return;
    platform::SavePicture(path, chartView->grab().toImage());
}

void TresultsForm::copyTableClick() {
    platform::CopyToClipboard(
        report::TabSeparated(report::ResultsTable(engine::tally, numtext::DecimalSeparator())));
}

void TresultsForm::saveTableClick() {
    const std::string path =
        platform::AskSaveFileName("Save table", "CSV tables (*.csv)", "results.csv");
    if (path.empty()) return;
    platform::SaveText(path, report::Csv(engine::tally));
}

void OpenResults() {
    if (!resultsForm) resultsForm = new TresultsForm();
    resultsForm->Open();
}
