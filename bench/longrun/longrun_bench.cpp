// A long steady run in the shown trajectory window: one electron that never reaches a plate,
// stepped until STOP. Prints the resident memory at the start and the end, how often the
// window reached the screen, and what STOP left behind.
//
//   longrun_bench [STEPS [stock]]     (default 10000000; stock: a full pass every pump)
//
// The electron: the parameter window's defaults with the acceleration voltage reversed to
// -5 V, so that the radial field pulls the electron back towards the axis and it circles near
// the emitter for ever, inside the window, drawing on every step; the sensitivity is -1 rad,
// so that the plate test never holds. One electron a run.
//
// Counting steps: a run pumps the window messages exactly once after every step, and the pump
// counts its calls (most of which make no dispatcher pass). A timer every millisecond watches
// that count and clicks STOP once it reaches the target. Before the long run a short default
// run checks the count against the same electron replayed on the engine alone.
//
// Offscreen unless DISPLAY names an X server (or QT_QPA_PLATFORM chooses otherwise).
#include <unistd.h>

#include <QEvent>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "engine/engine.h"
#include "engine/run.h"
#include "forms/draw.h"
#include "forms/inputs.h"
#include "forms/windows.h"
#include "platform/application.h"
#include "platform/guard.h"
#include "platform/pump.h"

using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

/// Resident memory of this process, KiB.
long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

/// The pump's calls since `Start`.
struct PumpCounter {
    void Start() { base = platform::GetPumpCounts(); }
    long Pumps() const { return long(platform::GetPumpCounts().pumps - base.pumps); }
    long Passes() const { return long(platform::GetPumpCounts().passes - base.passes); }
    platform::PumpCounts base;
};
PumpCounter counter;

/// Counts the paint events of one widget: each one is an update of its pixels on the screen.
class PaintCounter : public QObject {
  public:
    long paints = 0;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return QObject::eventFilter(watched, event);
    }
};

std::string lastError;

void SetRow(int row, const char* text) {
    inputsForm->inputGrid->SetCell(1, row, text);
}

void Accept() {
    QTest::mouseClick(inputsForm->acceptButton, Qt::LeftButton);
}

/// Runs COMP and returns the steps the run took by the count of pumps.
long CountedRun() {
    counter.Start();
    QTest::mouseClick(drawForm->compButton, Qt::LeftButton);
    return counter.Pumps();
}

bool SameState(const engine::TElectronState& a, const engine::TElectronState& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

/// A default run of one electron, counted, against the same electron on the engine alone.
bool CheckCounter() {
    using namespace engine;
    SetRow(10, "1");
    Accept();
    randSeed = 0;
    const long counted = CountedRun();
    randSeed = 0;
    struct Count : RunObserver {
        long steps = 0;
        void Stepped() override { ++steps; }
    } count;
    RunElectrons(count, WholeRun());
    const long replayed = count.steps;
    std::printf("step count check: %ld pumps counted, %ld steps replayed on the engine: %s\n",
                counted, replayed, counted == replayed ? "equal" : "DIFFERENT");
    return counted == replayed && lastError.empty();
}

struct LongRun {
    long target = 0;
    // What STOP found, and what the run left.
    bool stopClicked = false;
    long stepsAtStop = 0;
    engine::TElectronState electronAtStop;
    // Once a second: memory and screen updates.
    long rssStart = 0, rssFirstSecond = 0, rssMax = 0, rssEnd = 0;
    long paintsLastSecond = 0, minPaintsPerSecond = -1, maxPaintsPerSecond = 0, seconds = 0;
};

/// What the run cost in the window: the dispatcher passes, memory and screen updates.
void PrintWindowFigures(const LongRun& r, long steps, double elapsed, long paints) {
    using namespace engine;
    const long passes = counter.Passes();
    std::printf(
        "long run: %ld steps in %.1f s (%.0f ns a step), one electron, no plate; it ends "
        "%.2f mm from the axis\n",
        steps, elapsed, elapsed / steps * 1e9, VecLength(electron.pos) * 1e3);
    std::printf("dispatcher passes: %ld (%.2f %% of the pumps; the pump %s)\n", passes,
                100.0 * passes / steps, platform::PumpChecks() ? "checks" : "passes every time");
    if (r.seconds > 0) {
        std::printf(
            "resident memory: start %ld KiB, after 1 s %ld KiB, highest %ld KiB, end %ld "
            "KiB (end - start %+ld KiB)\n",
            r.rssStart, r.rssFirstSecond, r.rssMax, r.rssEnd, r.rssEnd - r.rssStart);
        std::printf(
            "screen updates of the trajectory window: %ld, %.1f a second on average, "
            "%ld to %ld in a whole second (target at least 30)\n",
            paints, paints / elapsed, r.minPaintsPerSecond, r.maxPaintsPerSecond);
    } else {
        std::printf("resident memory: start %ld KiB, end %ld KiB (end - start %+ld KiB)\n",
                    r.rssStart, r.rssEnd, r.rssEnd - r.rssStart);
        std::printf(
            "screen updates of the trajectory window: %ld (the run took less than a "
            "second)\n",
            paints);
    }
}

/// The same steps on the engine alone, and the window's cost against it.
void CompareWithTheEngineAlone(long steps, double elapsed) {
    using namespace engine;
    // Emission, field, step, pixel coordinates, plate test.
    {
        const TElectronState end = electron;
        randSeed = 0;
        // The same run without a window: one electron, ended after as many steps.
        struct Plot : RunObserver {
            long steps = 0, target = 0;
            std::int64_t sink = 0;
            void Stepped() override {
                const Pixel p = ElectronPixel(0, 0);
                sink += p.x + p.y;
                if (++steps == target) stopRequested = true;
            }
        } plot;
        plot.target = steps;
        const auto e0 = Clock::now();
        RunElectrons(plot, {0, 1});
        const double alone = Seconds(Clock::now() - e0);
        const std::int64_t sink = plot.sink;
        std::printf(
            "engine alone, the same %ld steps: %.1f s (%.0f ns a step); window / engine = "
            "%.2f (target at most 1.50); same end state: %s\n",
            steps, alone, alone / steps * 1e9, elapsed / alone,
            SameState(electron, end) ? "yes" : "NO");
        if (sink == 42) std::puts("");
        electron = end;
    }
}

/// Whether STOP ended the run at once and left the electron as it was; says so.
int CheckStop(const LongRun& r, long steps) {
    using namespace engine;
    bool ok = lastError.empty();
    if (!r.stopClicked) {
        std::printf("STOP: the run ended by itself after %ld steps, before STOP (%s)\n", steps,
                    lastError.empty() ? "no error" : lastError.c_str());
        return 1;
    }
    const long after = steps - r.stepsAtStop;
    const bool same = SameState(electron, r.electronAtStop);
    std::printf(
        "STOP: clicked after step %ld; the run returned after %ld more steps, the "
        "electron %s\n",
        r.stepsAtStop, after, same ? "unchanged" : "CHANGED");
    ok = ok && after == 0 && same && drawForm->compButton->isEnabled();
    if (!lastError.empty()) std::printf("error box: %s\n", lastError.c_str());
    return ok ? 0 : 1;
}

int Run(long target) {
    using namespace engine;
    LongRun r;  // no target yet: the check runs to its plate
    // STOP as a user would press it during the run: from an event that the pump delivers, a
    // timer that watches the step count.
    QTimer watch;
    watch.setTimerType(Qt::PreciseTimer);
    watch.setInterval(1);
    QObject::connect(&watch, &QTimer::timeout, [&r] {
        const long pumps = counter.Pumps();
        if (r.target > 0 && pumps >= r.target && !r.stopClicked) {
            r.stepsAtStop = pumps;
            r.electronAtStop = electron;
            QTest::mouseClick(drawForm->StopButton, Qt::LeftButton);
            r.stopClicked = true;
        }
        // A STOP that does not end the run would let it go on for ever.
        if (r.stopClicked && pumps > r.stepsAtStop + 1000000) {
            std::printf("STOP did not end the run\n");
            std::fflush(stdout);
            std::_Exit(1);
        }
    });
    watch.start();

    if (!CheckCounter()) {
        std::printf("the pump count is not the step count here: no long run\n");
        return 1;
    }

    SetRow(params::RowOfKey("acceleration_voltage_v"), "-5");  // the field holds the electron
    SetRow(params::RowOfKey("electrons"), "1");
    SetRow(params::RowOfKey("sensitivity_rad"), "-1");  // never near a plate
    Accept();
    if (accelerationVoltage != -5 || sensitivity != -1 || electronCount != 1) {
        std::printf("the parameters were not taken: %s\n", lastError.c_str());
        return 1;
    }
    randSeed = 0;
    r.target = target;
    PaintCounter paints;
    drawForm->installEventFilter(&paints);

    QTimer second;
    second.setInterval(1000);
    const auto t0 = Clock::now();
    QObject::connect(&second, &QTimer::timeout, [&] {
        const long rss = ResidentKiB();
        if (r.seconds == 0) r.rssFirstSecond = rss;
        r.rssMax = std::max(r.rssMax, rss);
        const long n = paints.paints - r.paintsLastSecond;
        r.paintsLastSecond = paints.paints;
        r.minPaintsPerSecond = r.minPaintsPerSecond < 0 ? n : std::min(r.minPaintsPerSecond, n);
        r.maxPaintsPerSecond = std::max(r.maxPaintsPerSecond, n);
        if (++r.seconds % 10 == 0) {
            std::fprintf(stderr,
                         "  %3lds: %ld steps, %ld KiB resident, %ld updates in the last second\n",
                         r.seconds, counter.Pumps(), rss, n);
        }
    });

    r.rssStart = r.rssMax = ResidentKiB();
    second.start();
    const long steps = CountedRun();
    const double elapsed = Seconds(Clock::now() - t0);
    second.stop();
    r.rssEnd = ResidentKiB();
    drawForm->removeEventFilter(&paints);

    PrintWindowFigures(r, steps, elapsed, paints.paints);
    CompareWithTheEngineAlone(steps, elapsed);
    return CheckStop(r, steps);
}

}  // namespace

int main(int argc, char** argv) {
    long target = 10000000;
    bool stock = argc == 3 && std::strcmp(argv[2], "stock") == 0;
    if (argc > 3 || (argc == 3 && !stock) || (argc >= 2 && (target = std::atol(argv[1])) < 1)) {
        std::fprintf(stderr, "usage: longrun_bench [STEPS [stock]]   (default 10000000)\n");
        return 2;
    }
    platform::SetPumpCheck(!stock);
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::UseUnixEventDispatcher();
    platform::TApplication app(argc, argv);
    // An error box would wait for a click that never comes: write the error down instead.
    platform::SetErrorBoxFunction([](const std::string& caption, const std::string& text) {
        lastError = caption + ": " + text;
    });
    OpenWindows();
    std::printf("platform %s\n", qPrintable(QGuiApplication::platformName()));

    int code = 1;
    // From inside the message loop, as a click would come, once the windows are up.
    QTimer::singleShot(100, [&] {
        code = Run(target);
        QCoreApplication::exit(code);
    });
    app.exec();
    CloseWindows();
    return code;
}
