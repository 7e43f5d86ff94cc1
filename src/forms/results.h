// The results window: where the electrons of the current run (or the last one) landed, plate
// line by plate line, followed live while a run goes on. Its table can be copied and saved.
#pragma once

#include <QGraphicsView>
#include <QLabel>

#include <cstdint>
#include <memory>

#include "charts/landing_chart.h"
#include "platform/form.h"
#include "platform/table.h"
#include "report/live_table.h"

class TresultsForm : public platform::TForm {
  public:
    TresultsForm();

    platform::TTextTable* resultsTable;
    QLabel* summaryLabel;
    /// The electrons per plate line as bars, above the table.
    QGraphicsView* chartView;

    /// Shows the window, up to date, in front.
    void Open();
    void copyTableClick();
    void saveTableClick();
    void copyChartClick();
    void saveElectronsClick();
    void checkStepClick();
    void saveChartClick();
    const charts::LandingChart& Chart() const { return *chart_; }

    void FormCatchUp() override;

  private:
    /// Brings the table's rows that the tally changed, and the summary, up to date.
    void ShowTally();

    /// The rows the table shows, as of the tally it last followed.
    report::LiveTable rows_;
    std::unique_ptr<charts::LandingChart> chart_;
    /// The summary line as last written.
    std::string shownSummary_;
    void ShowSummary();
    std::uint64_t shownChanges_ = ~std::uint64_t{0};
    char shownSeparator_ = 0;
};
