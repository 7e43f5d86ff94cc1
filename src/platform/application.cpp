#include "platform/application.h"

#include "platform/guard.h"

namespace platform {

namespace {

// The run pumps the event loop after every step. Qt's own Unix event dispatcher serves a pass
// with nothing pending in less than half the time of the GLib one, so it is the default.
int& PrepareEnvironment(int& argc) {
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
    return argc;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv) : QApplication(PrepareEnvironment(argc), argv) {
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
