// valtrune: electrons flying through a coaxial arrangement of emitter, accelerator and a ring
// of collector and deflector plates.
#include "forms/windows.h"
#include "platform/application.h"

int main(int argc, char** argv) {
    platform::UseUnixEventDispatcher();
    platform::TApplication app(argc, argv);
    OpenWindows();
    const int code = app.exec();
    CloseWindows();
    return code;
}
