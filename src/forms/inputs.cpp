// The parameter window: the grid filled with the parameter rows, Accept, Graph Out, resizing
// and closing.
#include "forms/inputs.h"

#include <string>

#include "engine/engine.h"
#include "forms/inputs_layout.h"
#include "forms/windows.h"
#include "numtext/numtext.h"
#include "params/paramfile.h"
#include "params/params.h"
#include "platform/application.h"
#include "platform/files.h"
#include "platform/guard.h"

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

    acceptButton->setToolTip(
        "Loads every value into the simulation and redraws the trajectory window.\n"
        "Right-click the grid to open or save parameter files, or to restore the defaults.");
    GraphOutBtn->setToolTip("Brings the trajectory window back and to the front.");
    platform::OnClick(acceptButton, [this] { acceptButtonClick(); });
    platform::OnClick(GraphOutBtn, [this] { GraphOutBtnClick(); });
    AddCommand("Open parameters…", QKeySequence::Open, [this] { openParametersClick(); });
    AddCommand("Save parameters…", QKeySequence::Save, [this] { saveParametersClick(); });
    AddCommand("Restore defaults", QKeySequence(), [this] { restoreDefaultsClick(); });
    AddCommand("Sweep…", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), [this] { sweepClick(); });

    FormCreate();
}

void TinputsForm::FormCreate() {
    FitGridColumns();
    inputGrid->SetEditorMode(true);
    for (int row = 0; row < params::kRowCount; ++row)
        inputGrid->SetCell(0, row, params::kRows[row].label);
    ShowValueTexts(params::DefaultTexts());
}

void TinputsForm::acceptButtonClick() {
    ConvertMarkingTheFailingRow([this] { params::Accept(ValueTexts()); });
    TrajectoryWindow().Refresh();
}

void TinputsForm::ConvertMarkingTheFailingRow(const std::function<void()>& conversion) {
    try {
        conversion();
    } catch (const params::RowError& e) {
        // The culprit's value cell becomes current, so that the user sees which row it is, and
        // once the box is closed the editor is open on it, so that what is typed corrects it.
        inputGrid->setCurrentCell(e.row(), 1);
        const int row = e.row();
        platform::AfterErrorBox([this, row] { inputGrid->EditCell(1, row); });
        throw;
    }
}

params::Texts TinputsForm::CheckedTexts() {
    const params::Texts texts = ValueTexts();
    const char separator = numtext::DecimalSeparator();
    try {
        ConvertMarkingTheFailingRow([&] { params::Check(texts, separator); });
    } catch (const params::RowError& e) {
        throw params::RowError(e.row(),
                               std::string(params::kRows[e.row()].label) + ": " + e.what());
    }
    return params::WithPoint(texts, separator);
}

void TinputsForm::sweepClick() {
    OpenSweep();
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
    lastParameterFile_ = path;  // where the next dialog starts, even when this one fails
    // Accepted as Accept does; a file that cannot be accepted leaves the grid as it was, and
    // once the box is closed the editor is open on the row whose value the file got wrong.
    const params::Texts before = ValueTexts();
    try {
        const params::ParameterFile file =
            params::ReadParameterFile(platform::ReadText(path, params::kMaxFileBytes), path);
        ShowValueTexts(params::WithSeparator(file.texts, numtext::DecimalSeparator()));
        params::AcceptParameterFile(file, path);
        ChooseIntegrator(file.integrator);
    } catch (const params::FileError& e) {
        ShowValueTexts(before);
        const int row = e.row();
        if (row >= 0) platform::AfterErrorBox([this, row] { inputGrid->EditCell(1, row); });
        throw;
    } catch (...) {
        ShowValueTexts(before);
        throw;
    }
    TrajectoryWindow().Refresh();
}

void TinputsForm::openParametersClick() {
    const std::string path = platform::AskOpenFileName(
        "Open parameters", "Parameter files (*.valtrune);;All files (*)", lastParameterFile_);
    if (!path.empty()) OpenParameters(path);
}

void TinputsForm::saveParametersClick() {
    std::string file;
    ConvertMarkingTheFailingRow(
        [&] { file = params::WriteParameterFile(ValueTexts(), ChosenIntegrator()); });
    const std::string path = platform::AskSaveFileName(
        "Save parameters", "Parameter files (*.valtrune);;All files (*)",
        lastParameterFile_.empty() ? "setup.valtrune" : lastParameterFile_);
    if (path.empty()) return;
    platform::SaveText(path, file);
    lastParameterFile_ = path;
}

void TinputsForm::restoreDefaultsClick() {
    // Every cell of the value column, the heading's, the separator's and the blank rows'
    // below the parameters too.
    const params::Texts texts = params::DefaultTexts();
    for (int row = 0; row < inputslayout::kGridRows; ++row)
        inputGrid->SetCell(1, row, row < params::kRowCount ? texts[row] : std::string());
}

void TinputsForm::GraphOutBtnClick() {
    TrajectoryWindow().Activate();
}

void TinputsForm::FormShow() {
    TrajectoryWindow().Activate();
}

void TinputsForm::FormResize() {
    using namespace inputslayout;
    const int w = Width(), h = Height();
    acceptButton->move(w - Scaled(kButtonsRight), h - Scaled(kAcceptBottom));
    GraphOutBtn->move(w - Scaled(kButtonsRight), h - Scaled(kGraphOutBottom));
    FitGridColumns();
}

void TinputsForm::FitGridColumns() {
    // The label and the value column share the grid's width, less its lines.
    inputGrid->SetDefaultColumnWidth(inputGrid->width() / 2 - 2);
}

void TinputsForm::FormClose() {
    // The main window's close ends the program once control is back in the message loop;
    // a run going on is asked to stop, so that happens after its current step.
    engine::stopRequested = true;
    platform::QuitApplication();
}
