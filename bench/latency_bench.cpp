// Send-to-served latency of X events during a run, with the pump's check for pending events and
// with a full dispatcher pass after every step. Needs an X server (DISPLAY).
//
//   latency_bench [EVENTS]     (default 2000 each way)
//
// Another thread, on its own X connection, changes a property of the trajectory window; the
// server tells the program (PropertyNotify), Qt's reader thread queues that and wakes the
// dispatcher, and the next dispatcher pass hands it to the native event filter: that moment
// is "served". One event at a time, a random 0.2 to 2 ms apart, while an endless run goes on.
#include <xcb/xcb.h>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "forms/draw.h"
#include "forms/inputs.h"
#include "forms/windows.h"
#include "platform/application.h"
#include "platform/pump.h"

using Clock = std::chrono::steady_clock;

namespace {

constexpr char kAtomName[] = "VALTRUNE_LATENCY_PING";

std::atomic<xcb_atom_t> pingAtom{0};
std::atomic<Clock::rep> servedAt{0};

/// Notes when the ping's PropertyNotify is handed to the program.
class PingFilter : public QAbstractNativeEventFilter {
  public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY) return false;
        const auto* notify = static_cast<const xcb_property_notify_event_t*>(message);
        if (notify->atom == pingAtom.load() && servedAt.load() == 0)
            servedAt = Clock::now().time_since_epoch().count();
        return false;
    }
};

double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    const std::size_t i = std::min(v.size() - 1, std::size_t(p / 100 * double(v.size())));
    return v[i];
}

/// Sends `count` pings to `window`, one at a time; returns their latencies, µs.
std::vector<double> Ping(xcb_connection_t* c, xcb_window_t window, int count, std::mt19937& rng) {
    std::uniform_int_distribution<int> gap(200, 2000);
    std::vector<double> latencies;
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(gap(rng)));
        servedAt = 0;
        const std::uint32_t value = std::uint32_t(i);
        const auto sent = Clock::now();
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, pingAtom.load(), XCB_ATOM_CARDINAL,
                            32, 1, &value);
        xcb_flush(c);
        while (servedAt.load() == 0)
            std::this_thread::yield();
        const Clock::time_point served{Clock::duration(servedAt.load())};
        latencies.push_back(std::chrono::duration<double, std::micro>(served - sent).count());
    }
    return latencies;
}

void Report(const char* name, const std::vector<double>& l) {
    std::printf("%-28s %zu events: median %.1f us, 99th percentile %.1f us, highest %.1f us\n",
                name, l.size(), Percentile(l, 50), Percentile(l, 99), Percentile(l, 100));
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 2000;
    if (count < 1 || !std::getenv("DISPLAY")) {
        std::fprintf(stderr, "usage: DISPLAY=... latency_bench [EVENTS]\n");
        return 2;
    }
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    platform::UseUnixEventDispatcher();
    platform::TApplication app(argc, argv);
    PingFilter filter;
    app.installNativeEventFilter(&filter);
    OpenWindows();

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X connection\n");
        return 1;
    }
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, sizeof kAtomName - 1, kAtomName), nullptr);
    pingAtom = atom->atom;
    std::free(atom);
    const auto window = xcb_window_t(drawForm->winId());

    // An endless run: one electron held near the emitter, no plate in reach.
    inputsForm->inputGrid->SetCell(1, 6, "-5");
    inputsForm->inputGrid->SetCell(1, 10, "1");
    inputsForm->inputGrid->SetCell(1, 12, "-1");
    inputsForm->acceptButton->click();

    std::vector<double> results[2];
    bool checked = false;
    QTimer::singleShot(200, [&] {
        for (const bool check : {true, false}) {
            platform::SetPumpCheck(check);
            std::thread sender([&, check] {
                std::mt19937 rng(check ? 1 : 2);
                Ping(c, window, 100, rng);  // warming up
                results[check ? 0 : 1] = Ping(c, window, count, rng);
                QMetaObject::invokeMethod(qApp, [] { drawForm->StopButton->click(); });
            });
            drawForm->compButton->click();
            sender.join();
            if (check) checked = platform::PumpChecks();
        }
        QCoreApplication::exit(0);
    });
    app.exec();
    std::printf("platform %s; the check %s\n", qPrintable(QGuiApplication::platformName()),
                checked ? "in use" : "NOT in use (both rows are the stock pass)");
    Report("during a run, checking:", results[0]);
    Report("during a run, stock pass:", results[1]);
    platform::SetPumpCheck(true);
    xcb_disconnect(c);
    CloseWindows();
    return 0;
}
