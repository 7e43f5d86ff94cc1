// The message pump a run calls after every step, and the flushing of surfaces to the screen.
//
// A pass of Qt's dispatcher costs a poll() system call even when nothing is pending, which on
// some machines is several times the cost of a step. Where this Qt is the one the program was
// built against and its Unix dispatcher runs, the pump reads that dispatcher's own state (Qt's
// private headers) and skips the pass when it can establish that the pass would find nothing
// to do. Whenever it cannot, it makes the full pass.
#include "platform/pump.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "platform/form.h"

#if VALTRUNE_PUMP_CHECK
#include <QtCore/private/qeventdispatcher_unix_p.h>
#include <QtCore/private/qthread_p.h>
#endif

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;
/// The screen's update interval: refreshes start at most this often.
constexpr std::chrono::milliseconds kFlushInterval{16};
/// A refresh that takes long pushes the next one out: from its start to the next one's, at
/// least this many times as long as it took. Following then takes at most a tenth of the run.
constexpr int kRefreshSpacing = 10;

/// Written by the pump's thread only; read from any (a watcher of a run, say).
struct Counts {
    std::atomic<std::uint64_t> pumps{0}, passes{0};
} counts;

void Count(std::atomic<std::uint64_t>& n) {
    n.store(n.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}
bool checkWanted = true;

#if VALTRUNE_PUMP_CHECK

/// What the pump knows of the dispatcher it last looked at.
struct Watched {
    QPointer<QAbstractEventDispatcher> dispatcher;  // the one looked at; null: look again
    QEventDispatcherUNIXPrivate* state = nullptr;   // its state; null: always the full pass
    QThreadData* thread = nullptr;                  // the thread it serves
    std::uint64_t passes = 0;                       // passes it has started (its awake signal)
    std::uint64_t passesAfterPump = 0;  // `passes` after the pump's last full pass, if that
    bool clean = false;                 // pass was the only one since the pump before it
};
Watched watched;

/// The dispatcher classes whose pass is QEventDispatcherUNIX's, followed by at most the
/// window system's events (which raise the dispatcher's wake-up before they wait).
bool KnownDispatcher(const QAbstractEventDispatcher* dispatcher) {
    static const char* const kClasses[] = {"QEventDispatcherUNIX", "QUnixEventDispatcherQPA",
                                           "QXcbUnixEventDispatcher"};
    const char* name = dispatcher->metaObject()->className();
    for (const char* known : kClasses)
        if (std::strcmp(name, known) == 0) return true;
    return false;
}

/// Takes the application's current dispatcher and decides whether its state can be read.
void Watch(QAbstractEventDispatcher* dispatcher) {
    watched = Watched{};
    watched.dispatcher = dispatcher;
    if (!dispatcher) return;
    // The private layout is only known for the exact Qt the program was compiled against.
    if (std::strcmp(qVersion(), QT_VERSION_STR) != 0 || !KnownDispatcher(dispatcher)) return;
    auto* state = static_cast<QEventDispatcherUNIXPrivate*>(QObjectPrivate::get(dispatcher));
    watched.state = state;
    watched.thread = state->threadData.loadRelaxed();
    QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, dispatcher,
                     [] { ++watched.passes; });
}

/// Whether a pass of the watched dispatcher at `now` would find nothing to serve. Each
/// condition is one Qt's own pass uses to decide whether it may block.
bool NothingPending(Clock::time_point now) {
    QEventDispatcherUNIXPrivate& d = *watched.state;
    // Every wakeUp() raises this before anything waits for it: events posted from any thread,
    // the window system's events, the X reader thread's new events, an interrupt. Only the
    // pass's poll() lowers it again.
    if (d.threadPipe.wakeUps.loadAcquire() != 0) return false;
    // Another pass (a nested loop, a pass with excluding flags) may have taken the wake-up
    // without serving everything.
    if (!watched.clean || watched.passes != watched.passesAfterPump) return false;
    // A socket notifier can only be served by polling it.
    if (!d.socketNotifiers.isEmpty() || !d.pendingNotifiers.isEmpty()) return false;
    // The timer list is sorted by time; its pass fires what is not later than now.
    if (!d.timerList.isEmpty()) {
        const timespec& t = d.timerList.constFirst()->timeout;
        const auto ns =
            std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
        const std::int64_t due = std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
        if (ns >= due) return false;
    }
    // Posted events this thread's pass would deliver (under the list's mutex).
    return watched.thread->canWaitLocked();
}

/// Whether the application's dispatcher (looked at again when it has changed) can be read.
bool CheckUsable() {
    QAbstractEventDispatcher* dispatcher = QCoreApplication::eventDispatcher();
    if (dispatcher != watched.dispatcher.data() || !watched.dispatcher) Watch(dispatcher);
    return watched.state != nullptr;
}

/// Whether this pump call may skip the pass: the dispatcher can be read and nothing is pending.
bool MaySkip(Clock::time_point now) {
    return checkWanted && CheckUsable() && NothingPending(now);
}

void FullPass() {
    const std::uint64_t before = watched.passes;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    Count(counts.passes);
    // The pass may have ended the application, or changed its dispatcher.
    watched.clean = watched.state && watched.passes == before + 1;
    watched.passesAfterPump = watched.passes;
}

#else

bool MaySkip(Clock::time_point) {
    return false;
}

void FullPass() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    Count(counts.passes);
}

bool CheckUsable() {
    return false;
}

#endif

/// When the windows are to follow the computation next.
Clock::time_point nextRefresh{};

/// Brings every window up to date with the run and paints what that changed; returns when the
/// next refresh is due.
Clock::time_point Refresh(Clock::time_point start) {
    FlushSurfaces();
    // The repaints the windows asked for are the refresh's work too (a table writes the rows
    // it shows as it paints them): served now, they count in its time.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    // The full pass after it sends the window system whatever requests the painting and the
    // last handlers left buffered, and serves what the windows deferred to it (a chart lays out
    // and paints its scene there): its time is the refresh's too.
    FullPass();
    const auto took = Clock::now() - start;
    return start + std::max<Clock::duration>(kFlushInterval, kRefreshSpacing * took);
}

}  // namespace

void Pump() {
    Count(counts.pumps);
    // A run draws a pixel and pumps after every step: the screen follows at most about 60
    // times a second, which one clock reading a step decides.
    const auto now = Clock::now();
    if (now >= nextRefresh) {
        nextRefresh = Refresh(now);
        return;
    }
    if (MaySkip(now)) return;
    FullPass();
}

void StartPumping() {
    nextRefresh = Clock::now() + kFlushInterval;
}

void FlushSurfaces() {
    for (TForm* form : TForm::All())
        form->FlushSurface();
}

PumpCounts GetPumpCounts() {
    return {counts.pumps.load(std::memory_order_relaxed),
            counts.passes.load(std::memory_order_relaxed)};
}

void SetPumpCheck(bool on) {
    checkWanted = on;
}

bool PumpChecks() {
    return checkWanted && CheckUsable();
}

}  // namespace platform
