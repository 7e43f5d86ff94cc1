// Creating and destroying the windows in the program's order, and the ties between them.
#include "forms/windows.h"

#include <QApplication>

#include "engine/records.h"
#include "forms/chart_module.h"
#include "forms/draw.h"
#include "forms/icon.h"
#include "forms/inputs.h"
#include "forms/results.h"
#include "forms/stepcheck.h"
#include "forms/sweep.h"

TinputsForm* inputsForm = nullptr;
TdrawForm* drawForm = nullptr;
TresultsForm* resultsForm = nullptr;
TsweepForm* sweepForm = nullptr;
TstepCheckForm* stepCheckForm = nullptr;
RunInProgress runInProgress;

void OpenWindows() {
    // Every window of the program shows its icon, the error box too.
    QApplication::setWindowIcon(ProgramIcon());
    // The windows' runs keep every electron's record, for the results window to save.
    engine::records = {};
    engine::records.keep = true;
    runInProgress = {};
    inputsForm = new TinputsForm();
    drawForm = new TdrawForm();
    inputsForm->Show();
    inputsForm->Activate();
}

void CloseWindows() {
    delete stepCheckForm;
    stepCheckForm = nullptr;
    delete sweepForm;
    sweepForm = nullptr;
    delete resultsForm;
    resultsForm = nullptr;
    delete drawForm;
    drawForm = nullptr;
    delete inputsForm;
    inputsForm = nullptr;
}

engine::Integrator ChosenIntegrator() {
    return drawForm->integratorChoice;
}

void ChooseIntegrator(engine::Integrator integrator) {
    drawForm->ChooseIntegrator(integrator);
}

platform::TForm& TrajectoryWindow() {
    return *drawForm;
}

void OpenResults() {
    // Without its chart there is no window: the charts are loaded before it is made.
    if (!resultsForm) {
        Charts();
        resultsForm = new TresultsForm();
    }
    resultsForm->Open();
}

void OpenSweep() {
    // The sweep reads the parameter window's grid as it is when it asks, and changes nothing.
    if (!sweepForm) {
        Charts();
        sweepForm = new TsweepForm({[](int row) { return inputsForm->inputGrid->Cell(1, row); },
                                    [] { return inputsForm->CheckedTexts(); },
                                    [] { return ChosenIntegrator(); }});
    }
    sweepForm->Open();
}

void OpenStepCheck(const params::Texts& texts, engine::Integrator integrator) {
    if (!stepCheckForm) stepCheckForm = new TstepCheckForm();
    stepCheckForm->Open(texts, integrator);
}
