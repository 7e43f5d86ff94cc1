// The application object: the message loop, and a last guard around every event it
// dispatches, so that no exception ever passes through the event loop.
#pragma once

#include <QApplication>

namespace platform {

class TApplication : public QApplication {
  public:
    TApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace platform
