#include "forms/inputs.h"

#include <QCoreApplication>

#include <string>

#include "engine/engine.h"
#include "forms/draw.h"
#include "forms/inputs_layout.h"
#include "numtext/numtext.h"

using namespace engine;
using inputslayout::Kind;

TinputsForm* inputsForm = nullptr;

namespace {

// The default texts are written with the locale's decimal separator, so the program's own
// defaults are accepted whatever the locale.
std::string LocalText(const char* text) {
    std::string s = text;
    if (s.find_first_not_of("0123456789.") == std::string::npos)
        for (char& c : s)
            if (c == '.') c = numtext::DecimalSeparator();
    return s;
}

}  // namespace

TinputsForm::TinputsForm() {
    using namespace inputslayout;
    setObjectName("inputsForm");
    SetDesign(kLeft, kTop, kOuterWidth, kOuterHeight, kCaption, kFont, kFontHeight);

    inputGrid = new platform::TStringGrid(kGridColumns, kGridRows, kGridFixedColumns, this);
    inputGrid->setObjectName("inputGrid");
    inputGrid->SetDefaultRowHeight(Scaled(kGridRowHeight));
    AlignClient(inputGrid);

    for (auto [button, b] :
         {std::pair{&acceptButton, kAcceptButton}, std::pair{&GraphOutBtn, kGraphOutBtn}})
        *button = AddButton(b.name, b.caption, b.left, b.top, b.width, b.height);
    setTabOrder(inputGrid, acceptButton);
    setTabOrder(acceptButton, GraphOutBtn);

    platform::OnClick(acceptButton, [this] { acceptButtonClick(); });
    platform::OnClick(GraphOutBtn, [this] { GraphOutBtnClick(); });

    FormCreate();
}

void TinputsForm::FormCreate() {
    using namespace inputslayout;
    inputGrid->SetDefaultColumnWidth(inputGrid->width() / 2 - 2);
    inputGrid->SetEditorMode(true);
    int row = 0;
    for (const Row& r : kRows)
        inputGrid->SetCell(0, row++, r.label);
    row = 0;
    for (const Row& r : kRows) {
        if (row > 0) inputGrid->SetCell(1, row, LocalText(r.value));
        ++row;
    }
}

void TinputsForm::acceptButtonClick() {
    using namespace inputslayout;
    // All or nothing: every row is converted and the emission speed derived before anything
    // is stored, so a failing row leaves the whole parameter set as it was.
    extended real[std::size(kRows)] = {};
    std::int32_t integer[std::size(kRows)] = {};
    for (int row = 0; row < static_cast<int>(std::size(kRows)); ++row) {
        const std::string text = inputGrid->Cell(1, row);
        switch (kRows[row].kind) {
            case Kind::Real:
                real[row] = numtext::TextToReal(text) / kRows[row].divisor;
                break;
            case Kind::Integer:
                integer[row] = numtext::TextToInt(text);
                break;
            case Kind::None:
                break;
        }
    }
    const extended speed = EmissionSpeedOf(real[11]);

    emitterRadius = real[1];
    acceleratorRadius = real[2];
    collectorStart = real[3];
    collectorEnd = real[4];
    collectorCount = integer[5];
    accelerationVoltage = real[6];
    deflectionVoltage = real[7];
    timeStep = real[9];
    electronCount = integer[10];
    emissionEnergy = real[11];
    sensitivity = real[12];
    emissionSpeed = speed;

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
    acceptButton->move(w - kAcceptButton.rightMargin, h - kAcceptButton.bottomMargin);
    GraphOutBtn->move(w - kGraphOutBtn.rightMargin, h - kGraphOutBtn.bottomMargin);
    inputGrid->SetDefaultColumnWidth(inputGrid->width() / 2 - 2);
}

void TinputsForm::FormClose() {
    // The main window's close ends the program once control is back in the message loop;
    // a run going on is asked to stop, so that happens after its current step.
    stopRequested = true;
    QCoreApplication::exit(0);
}
