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

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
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
