// The parameter window: the grid filled with the parameter rows, Accept, Graph Out, resizing
// and closing.
#include "forms/inputs.h"

#include <string>

#include "engine/engine.h"
#include "forms/draw.h"
#include "forms/inputs_layout.h"
#include "numtext/numtext.h"
#include "params/paramfile.h"
#include "params/params.h"
#include "platform/application.h"
#include "platform/files.h"

TinputsForm* inputsForm = nullptr;

TinputsForm::TinputsForm() {
    using namespace inputslayout;
    setObjectName("inputsForm");
    SetDesign(kForm);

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
    AddCommand("Open parameters…", QKeySequence::Open, [this] { openParametersClick(); });
    AddCommand("Save parameters…", QKeySequence::Save, [this] { saveParametersClick(); });
    AddCommand("Restore defaults", QKeySequence(), [this] { restoreDefaultsClick(); });

    FormCreate();
}

void TinputsForm::FormCreate() {
    inputGrid->SetDefaultColumnWidth(inputGrid->width() / 2 - 2);
    inputGrid->SetEditorMode(true);
    for (int row = 0; row < params::kRowCount; ++row)
        inputGrid->SetCell(0, row, params::kRows[row].label);
    ShowValueTexts(params::DefaultTexts());
}

void TinputsForm::acceptButtonClick() {
    ShowingTheCulprit([this] { params::Accept(ValueTexts()); });
    drawForm->Refresh();
}

void TinputsForm::ShowingTheCulprit(const std::function<void()>& conversion) {
    try {
        conversion();
    } catch (const params::RowError& e) {
        // The culprit's value cell becomes current, so that the user sees which row it is.
        inputGrid->setCurrentCell(e.row(), 1);
        throw;
    }
}

params::Texts TinputsForm::ValueTexts() const {
    params::Texts texts;
    for (int row = 0; row < params::kRowCount; ++row)
        texts[row] = inputGrid->Cell(1, row);
    return texts;
}

void TinputsForm::ShowValueTexts(const params::Texts& texts) {
    for (int row = 1; row < params::kRowCount; ++row)
        inputGrid->SetCell(1, row, texts[row]);
}

void TinputsForm::OpenParameters(const std::string& path) {
    const params::Texts texts =
        params::ParseParameterFile(platform::ReadText(path, params::kMaxFileBytes), path);
    ShowValueTexts(params::WithSeparator(texts, numtext::DecimalSeparator()));
    acceptButtonClick();
}

void TinputsForm::openParametersClick() {
    const std::string path =
        platform::AskOpenFileName("Open parameters", "Parameter files (*.valtrune);;All files (*)");
    if (!path.empty()) OpenParameters(path);
}

void TinputsForm::saveParametersClick() {
    std::string file;
    ShowingTheCulprit([&] { file = params::WriteParameterFile(ValueTexts()); });
    const std::string path = platform::AskSaveFileName(
        "Save parameters", "Parameter files (*.valtrune);;All files (*)", "setup.valtrune");
    if (!path.empty()) platform::SaveText(path, file);
}

void TinputsForm::restoreDefaultsClick() {
    ShowValueTexts(params::DefaultTexts());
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
