// The message pump a run calls after every step, and the flushing of surfaces to the screen.
#include "platform/pump.h"

#include <QCoreApplication>

#include <chrono>

#include "platform/form.h"

namespace platform {

namespace {
constexpr std::chrono::milliseconds kFlushInterval{16};
}

void Pump() {
    // A run draws a pixel and pumps after every step: the screen follows at most about 60
    // times a second, which one clock reading a step decides.
    static std::chrono::steady_clock::time_point lastFlush{};
    const auto now = std::chrono::steady_clock::now();
    if (now - lastFlush >= kFlushInterval) {
        lastFlush = now;
        FlushSurfaces();
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void FlushSurfaces() {
    for (TForm* form : TForm::All())
        form->FlushSurface();
}

}  // namespace platform
