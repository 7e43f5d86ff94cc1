// valtrune: electrons flying through a coaxial arrangement of emitter, accelerator and a ring
// of collector and deflector plates.
#include "forms/draw.h"
#include "forms/inputs.h"
#include "platform/application.h"

int main(int argc, char** argv) {
    platform::TApplication app(argc, argv);
    inputsForm = new TinputsForm();  // the first window: the main window
    drawForm = new TdrawForm();
    inputsForm->Show();
    inputsForm->Activate();
    const int code = app.exec();
    delete drawForm;
    delete inputsForm;
    return code;
}
