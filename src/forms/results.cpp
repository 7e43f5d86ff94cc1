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

    summaryLabel = AddLabel({kSummary, 0, 0, 0, 0, ""});
    AlignBottom(summaryLabel, kSummaryHeight);
    resultsTable = new platform::TTextTable(this);
    resultsTable->setObjectName(kTable);
    AlignClient(resultsTable);

    AddCommand("Copy table", QKeySequence::Copy, [this] { copyTableClick(); });
    AddCommand("Save table…", QKeySequence::Save, [this] { saveTableClick(); });
    ShowTally();
}

void TresultsForm::Open() {
    ShowTally();
    show();
    raise();
    activateWindow();
}

void TresultsForm::FormFollow() {
    if (isVisible() && shownChanges_ != engine::tally.changes) ShowTally();
}

void TresultsForm::ShowTally() {
    shownChanges_ = engine::tally.changes;
    resultsTable->SetTable(report::ResultsTable(engine::tally, numtext::DecimalSeparator()));
    summaryLabel->setText(QString::fromStdString(report::Summary(engine::tally)));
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
