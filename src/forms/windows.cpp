// Creating and destroying the two windows in the program's order.
#include "forms/windows.h"

#include "forms/draw.h"
#include "forms/inputs.h"
#include "forms/results.h"

void OpenWindows() {
    inputsForm = new TinputsForm();
    drawForm = new TdrawForm();
    inputsForm->Show();
    inputsForm->Activate();
}

void CloseWindows() {
    delete resultsForm;
    resultsForm = nullptr;
    delete drawForm;
    drawForm = nullptr;
    delete inputsForm;
    inputsForm = nullptr;
}
