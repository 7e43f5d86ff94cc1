// The parameter window: the grid filled with the parameter rows, Accept, Graph Out, resizing
// and closing.
#include "forms/inputs.h"

#include <string>

#include "engine/engine.h"
#include "forms/draw.h"
#include "forms/inputs_layout.h"
#include "params/params.h"
#include "platform/application.h"

TinputsForm* inputsForm = nullptr;

TinputsForm::TinputsForm() {
    using namespace inputslayout;
    setObjectName("inputsForm");
    SetDesign(kLeft, kTop, kOuterWidth, kOuterHeight, kCaption, kFont, kFontHeight);

    inputGrid = new platform::TStringGrid(kGridColumns, kGridRows, kGridFixedColumns, this);
    inputGrid->setObjectName(kGrid);
    inputGrid->SetDefaultRowHeight(Scaled(kGridRowHeight));
    AlignClient(inputGrid);

    acceptButton = AddButton(kAcceptButton);
    GraphOutBtn = AddButton(kGraphOutBtn);
    setTabOrder(inputGrid, acceptButton);
    setTabOrder(acceptButton, GraphOutBtn);

    platform::OnClick(acceptButton, [this] { acceptButtonClick(); });
    platform::OnClick(GraphOutBtn, [this] { GraphOutBtnClick(); });

    FormCreate();
}

void TinputsForm::FormCreate() {
    inputGrid->SetDefaultColumnWidth(inputGrid->width() / 2 - 2);
    inputGrid->SetEditorMode(true);
    for (int row = 0; row < params::kRowCount; ++row)
        inputGrid->SetCell(0, row, params::kRows[row].label);
    const params::Texts defaults = params::DefaultTexts();
    for (int row = 1; row < params::kRowCount; ++row)
        inputGrid->SetCell(1, row, defaults[row]);
}

void TinputsForm::acceptButtonClick() {
    params::Texts texts;
    for (int row = 0; row < params::kRowCount; ++row)
        texts[row] = inputGrid->Cell(1, row);
    try {
        params::Accept(texts);
    } catch (const params::RowError& e) {
        // The culprit's value cell becomes current, so that the user sees which row it is.
        inputGrid->setCurrentCell(e.row(), 1);
        throw;
    }
    drawForm->Refresh();
}

void TinputsForm::GraphOutBtnClick() {
    drawForm->Activate();
}

void TinputsForm::FormShow() {
    drawForm->Activate();
}

void TinputsForm::FormResize() {
    using namespace inputslayout;
    const int w = Width(), h = Height();
    acceptButton->move(w - kButtonsRight, h - kAcceptBottom);
    GraphOutBtn->move(w - kButtonsRight, h - kGraphOutBottom);
    inputGrid->SetDefaultColumnWidth(inputGrid->width() / 2 - 2);
}

void TinputsForm::FormClose() {
    // The main window's close ends the program once control is back in the message loop;
    // a run going on is asked to stop, so that happens after its current step.
    engine::stopRequested = true;
    platform::QuitApplication();
}
