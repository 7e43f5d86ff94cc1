// The parameter window, the application's main window: a grid of labelled values, Accept,
// which loads them into the simulation, and Graph Out, which brings up the trajectory window.
#pragma once

#include <QPushButton>

#include <functional>
#include <string>

#include "params/params.h"
#include "platform/controls.h"
#include "platform/form.h"

class TinputsForm : public platform::TForm {
  public:
    TinputsForm();

    platform::TStringGrid* inputGrid;
    QPushButton* acceptButton;
    QPushButton* GraphOutBtn;

    void FormCreate();
    void acceptButtonClick();
    void GraphOutBtnClick();
    void openParametersClick();
    void saveParametersClick();
    void restoreDefaultsClick();

    /// Fills the value cells from a parameter file, written with the locale's decimal
    /// separator, and accepts them. A file that cannot be read or used raises, and nothing
    /// changes.
    void OpenParameters(const std::string& path);

    void sweepClick();

    /// The grid's texts, written with a point as parameter files write them, once they convert
    /// as Accept converts them; nothing is stored. A cell that does not convert raises
    /// RowError with the row's label before its message, and is shown as Accept shows it.
    params::Texts CheckedTexts();

    void FormShow() override;
    void FormResize() override;
    void FormClose() override;

  private:
    /// The label and value columns at half the grid's width each.
    void FitGridColumns();
    /// The value column's texts, by row.
    params::Texts ValueTexts() const;
    void ShowValueTexts(const params::Texts& texts);
    /// The parameter file last opened, saved or given at start: the dialogs start there.
    std::string lastParameterFile_;
    /// Runs a conversion of the value cells; a row that does not convert becomes the current
    /// cell before its error goes on.
    void ConvertMarkingTheFailingRow(const std::function<void()>& conversion);
};
