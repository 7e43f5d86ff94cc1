// Creating and destroying the windows in the program's order.
#include "forms/windows.h"

#include <QApplication>
#include <QIcon>

#include "engine/records.h"
#include "forms/draw.h"
#include "forms/inputs.h"
#include "forms/results.h"
#include "forms/stepcheck.h"
#include "forms/sweep.h"

void OpenWindows() {
    // Every window of the program shows its icon, the error box too.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/valtrune.svg")));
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
