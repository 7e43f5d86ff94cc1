// The application object, its last guard, the event dispatcher it runs on and quitting.
#include "platform/application.h"

#include "platform/guard.h"

namespace platform {

void UseUnixEventDispatcher() {
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
}

void QuitApplication() {
    QCoreApplication::exit(0);
}

namespace {

/// What must be decided before the application object is made; returns `argc` for it.
int& BeforeTheApplication(int& argc) {
    // The program restores no session. Connecting to the desktop's session manager would only
    // register a socket notifier, and with one registered the pump makes a full dispatcher pass
    // after every step of a run for the whole of the program.
    QCoreApplication::setAttribute(Qt::AA_DisableSessionManager);
    return argc;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(BeforeTheApplication(argc), argv) {
    setStyle("Fusion");
    // The main window's close ends the program; other windows only hide.
    setQuitOnLastWindowClosed(false);
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

}  // namespace platform
