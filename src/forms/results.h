// The results window: where the electrons of the current run (or the last one) landed, plate
// line by plate line, followed live while a run goes on. Its table can be copied and saved.
#pragma once

#include <QLabel>

#include <cstdint>

#include "platform/controls.h"
#include "platform/form.h"

class TresultsForm : public platform::TForm {
  public:
    TresultsForm();

    platform::TTextTable* resultsTable;
    QLabel* summaryLabel;

    /// Shows the window, up to date, in front.
    void Open();
    void copyTableClick();
    void saveTableClick();

    void FormFollow() override;

  private:
    /// Shows the tally's present state.
    void ShowTally();

    std::uint64_t shownChanges_ = ~std::uint64_t{0};
};

/// Created when it is first opened.
extern TresultsForm* resultsForm;

/// Opens the results window, creating it the first time.
void OpenResults();
