// The application object, its last guard, the event dispatcher it runs on and quitting.
#include "platform/application.h"

#include <system_error>
#include <thread>

#if VALTRUNE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

#include "platform/guard.h"

namespace platform {

void UseUnixEventDispatcher() {
    if (qEnvironmentVariableIsEmpty("QT_NO_GLIB")) qputenv("QT_NO_GLIB", "1");
}

void QuitApplication() {
    QCoreApplication::exit(0);
}

namespace {

/// Reads the fontconfig configuration on a thread of its own while the application object
/// connects to the display. Parsing its files takes some milliseconds that the first window's
/// font would otherwise wait for: Qt's font database, made then, finds the configuration read
/// (fontconfig keeps one for the process, and is safe to start from any thread). What the
/// configuration says, and how a failure to read it shows, stay Qt's.
class FontConfigReader {
  public:
    void Start() {
#if VALTRUNE_FONTCONFIG
        try {
            thread_ = std::thread([] { FcInit(); });
        } catch (const std::system_error&) {
            // No thread: Qt reads the configuration itself when the first font is needed.
        }
#endif
    }
    void Finish() {
        if (thread_.joinable()) thread_.join();
    }
    ~FontConfigReader() {
        Finish();
    }

  private:
    std::thread thread_;
};

FontConfigReader fontConfigReader;

/// What must be decided before the application object is made; returns `argc` for it.
int& BeforeTheApplication(int& argc) {
    // The program restores no session. Connecting to the desktop's session manager would only
    // register a socket notifier, and with one registered the pump makes a full dispatcher pass
    // after every step of a run for the whole of the program.
    QCoreApplication::setAttribute(Qt::AA_DisableSessionManager);
    fontConfigReader.Start();
    return argc;
}

}  // namespace

TApplication::TApplication(int& argc, char** argv)
    : QApplication(BeforeTheApplication(argc), argv) {
    fontConfigReader.Finish();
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
