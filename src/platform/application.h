// The application object: the message loop, and a last guard around every event it
// dispatches, so that no exception ever passes through the event loop.
#pragma once

#include <QApplication>

namespace platform {

/// Chooses Qt's own Unix event dispatcher over the GLib one, unless the environment already
/// decides: a run pumps the event loop after every step, and a pass with nothing pending costs
/// less than half as much there. Call it before the application object is made.
void UseUnixEventDispatcher();

/// Ends the program once control is back in the message loop.
void QuitApplication();

class TApplication : public QApplication {
  public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace platform
