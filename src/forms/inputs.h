// The parameter window, the application's main window: a grid of labelled values, Accept,
// which loads them into the simulation, and Graph Out, which brings up the trajectory window.
#pragma once

#include <QPushButton>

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

    void FormShow() override;
    void FormResize() override;
    void FormClose() override;
};

extern TinputsForm* inputsForm;
