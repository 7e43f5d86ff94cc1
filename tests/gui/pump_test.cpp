// The pump during a run: whatever arrives during a step is served after that step, whether the
// pump skips idle passes or makes the full pass every time.
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <vector>

#include "gui_fixture.h"
#include "picture/electrodes.h"

using namespace engine;
using Clock = std::chrono::steady_clock;

namespace {

std::uint64_t Pumps() {
    return platform::GetPumpCounts().pumps;
}

/// Runs `action` on the main thread, from the next pass that serves posted events.
void PostToMain(std::function<void()> action) {
    QMetaObject::invokeMethod(qApp, std::move(action), Qt::QueuedConnection);
}

/// A pipe whose read end a socket notifier watches; writing to it is an arrival.
struct NotifiedPipe {
    NotifiedPipe() {
        if (pipe(fds) != 0) std::abort();
        notifier = std::make_unique<QSocketNotifier>(fds[0], QSocketNotifier::Read);
    }
    ~NotifiedPipe() {
        notifier.reset();
        close(fds[0]);
        close(fds[1]);
    }
    int fds[2];
    std::unique_ptr<QSocketNotifier> notifier;
};

class PumpTest : public GuiTest {
  protected:
    void SetUp() override {
        GuiTest::SetUp();
        // One electron held near the emitter by the reversed field, no plate in reach: the run
        // goes on until STOP.
        SetRow("acceleration_voltage_v", "-5");
        SetRow("electrons", "1");
        SetRow("sensitivity_rad", "-1");
        Click(inputsForm->acceptButton);
        ASSERT_TRUE(boxes.empty());
    }
    void TearDown() override {
        platform::SetPumpCheck(true);
        GuiTest::TearDown();
    }

    /// Runs until `watch`, on another thread, returns; then STOP, unless the watch stopped it.
    /// Returns the pumps of the run.
    std::uint64_t RunWatched(const std::function<void()>& watch, bool thenStop = true) {
        const std::uint64_t start = Pumps();
        std::thread watcher([&] {
            while (Pumps() < start + 1000)  // the run is going
                std::this_thread::yield();
            watch();
            if (thenStop) PostToMain([] { Click(drawForm->StopButton); });
        });
        runEnded = false;
        Click(drawForm->compButton);
        runEnded = true;
        watcher.join();
        return Pumps() - start;
    }

    // Written by the main thread when an arrival is served: the pump it was served in.
    std::atomic<std::uint64_t> served{0};
    void Served() { served = Pumps(); }
    std::atomic<bool> runEnded{false};
    /// Waits until the arrival is served, or the run has ended without serving it.
    void AwaitServed() {
        while (served == 0 && !runEnded)
            std::this_thread::yield();
    }
};

/// What arrives during a step, from another thread: a posted call of `serve` on the main thread,
/// or a timer started there. `effect` checks, after the run, what serving it did.
struct Arrival {
    const char* name;
    std::function<void()> serve;
    bool timer = false;
    bool stops = false;
    std::function<void()> effect;
};

class PumpArrivals : public PumpTest {
  protected:
    /// Makes `a` arrive; returns the pump count read just before it arrived (for a timer: just
    /// after it became due), or nothing when this thread was held up between that reading and
    /// the arrival.
    std::optional<std::uint64_t> Arrive(const Arrival& a) {
        if (!a.timer) {
            const std::uint64_t before = Pumps();
            PostToMain([this, &a] {
                if (a.serve) a.serve();
                Served();
            });
            if (Pumps() > before + 1) return {};
            return before;
        }
        // Qt takes the timer's start time before this thread reads `started`.
        std::atomic<Clock::rep> started{0};
        PostToMain([this, &started] {
            QTimer::singleShot(2, Qt::PreciseTimer, qApp, [this] { Served(); });
            started = Clock::now().time_since_epoch().count();
        });
        while (started == 0)
            std::this_thread::yield();
        const Clock::time_point due =
            Clock::time_point(Clock::duration(started.load())) + std::chrono::milliseconds(2);
        while (Clock::now() < due)
            std::this_thread::yield();
        return Pumps();
    }

    /// Each arrival is served at the latest in the pump after the one that was going on when
    /// it came: in the pump of the step it came in.
    void ExpectEachServedAfterItsStep(const std::vector<Arrival>& list, bool check = true) {
        for (const Arrival& a : list) {
            SCOPED_TRACE(a.name);
            SetUp();
            platform::SetPumpCheck(check);
            std::uint64_t latest = 0;
            RunWatched(
                [&] {
                    for (int n = 0, tries = 0; n < (a.stops ? 1 : 20) && tries < 1000; ++tries) {
                        served = 0;
                        const auto before = Arrive(a);
                        AwaitServed();
                        if (a.stops) {  // one STOP a run, held up or not
                            if (before) latest = served - *before;
                            break;
                        }
                        if (!before) continue;
                        ++n;
                        // A timer may be served before this thread sees that it is due.
                        if (served > *before) latest = std::max(latest, served - *before);
                        EXPECT_FALSE(runEnded) << "the run ended by itself";
                    }
                },
                !a.stops);
            EXPECT_LE(latest, 2u) << "pumps from the arrival to its service";
            if (a.effect) a.effect();
            EXPECT_TRUE(boxes.empty());
            EXPECT_TRUE(drawForm->compButton->isEnabled());
        }
    }

    const std::vector<Arrival> arrivals{
        {"STOP", [] { Click(drawForm->StopButton); }, false, true,
         [this] { EXPECT_EQ(Pumps(), served.load()) << "no step after STOP's"; }},
        {"Accept",
         [] {
             SetRow("electrons", "7");
             Click(inputsForm->acceptButton);
         },
         false, false, [] { EXPECT_EQ(electronCount, 7); }},
        {"zoom bar", [] { drawForm->zoomBar->setValue(drawForm->zoomBar->value() ^ 1); }, false,
         false, [] { EXPECT_EQ(zoom, ZoomAt(drawForm->zoomBar->value())); }},
        {"posted event", {}, false, false, {}},
        {"timer", {}, true, false, {}},
    };
};

TEST_F(PumpArrivals, ServedAfterTheirStepWithTheCheck) {
#if VALTRUNE_PUMP_CHECK
    // The same tests run under another Qt version by the stock pass (see CMakeLists.txt).
    if (!std::getenv("VALTRUNE_EXPECT_STOCK_PASS"))
        ASSERT_TRUE(platform::PumpChecks()) << "built with the check, on the Qt built against";
    else
        ASSERT_FALSE(platform::PumpChecks()) << "another Qt than the one built against";
#endif
    ExpectEachServedAfterItsStep(arrivals);
}

TEST_F(PumpArrivals, ServedAfterTheirStepWithoutTheCheck) {
    ExpectEachServedAfterItsStep(arrivals, false);
    EXPECT_FALSE(platform::PumpChecks());
}

TEST_F(PumpArrivals, ServedAfterTheirStepWithASocketNotifier) {
    // A registered notifier switches the check off: the pump polls it after every step, and
    // what it reports is an arrival like any other.
    NotifiedPipe pipe;
    QObject::connect(pipe.notifier.get(), &QSocketNotifier::activated, [this, &pipe] {
        char c;
        if (read(pipe.fds[0], &c, 1) == 1) Served();
    });
    ExpectEachServedAfterItsStep(arrivals);

    SetUp();
    std::uint64_t latest = 0;
    RunWatched([&] {
        for (int i = 0; i < 20; ++i) {
            served = 0;
            const std::uint64_t before = Pumps();
            if (write(pipe.fds[1], "x", 1) != 1) std::abort();
            const bool heldUp = Pumps() > before + 1;
            AwaitServed();
            if (!heldUp) latest = std::max(latest, served - before);
        }
    });
    EXPECT_LE(latest, 2u) << "pumps from the write to the notifier's activation";
}

TEST_F(PumpTest, PassesOnlyWhenSomethingIsPending) {
    const struct {
        const char* name;
        bool check;
        bool notifier;
        bool skips;
    } cases[] = {
        {"check on", true, false, true},
        {"check off", false, false, false},
        {"a socket notifier", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        platform::SetPumpCheck(c.check);
        std::unique_ptr<NotifiedPipe> pipe;
        if (c.notifier) pipe = std::make_unique<NotifiedPipe>();
        const platform::PumpCounts before = platform::GetPumpCounts();
        RunWatched([] {
            const std::uint64_t from = Pumps();
            while (Pumps() < from + 100000)
                std::this_thread::yield();
        });
        const platform::PumpCounts after = platform::GetPumpCounts();
        const std::uint64_t pumps = after.pumps - before.pumps,
                            passes = after.passes - before.passes;
        ASSERT_GE(pumps, 100000u);
        if (c.skips && platform::PumpChecks())
            EXPECT_LT(passes, pumps / 10) << "an idle pump skips the pass";
        else
            EXPECT_EQ(passes, pumps) << "every pump passes";
    }
}

/// A window that takes its time to follow a run, and records when it does.
class SlowFollower : public platform::TForm {
  public:
    struct Follow {
        Clock::time_point start;
        Clock::duration took;
    };
    std::vector<Follow> follows;

  protected:
    void FormCatchUp() override {
        const auto start = Clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
        follows.push_back({start, Clock::now() - start});
    }
};

TEST_F(PumpTest, ASlowWindowPushesTheNextRefreshOut) {
    SlowFollower slow;
    const auto clicked = Clock::now();
    RunWatched([] { std::this_thread::sleep_for(std::chrono::milliseconds(400)); });
    // The last follow is the run's end, not one of the pump's refreshes.
    ASSERT_GE(slow.follows.size(), 3u);
    const std::size_t refreshes = slow.follows.size() - 1;
    EXPECT_GE(slow.follows[0].start - clicked, std::chrono::milliseconds(16))
        << "the run starts with every window up to date: the first refresh is an interval away";
    for (std::size_t i = 0; i + 1 < refreshes; ++i) {
        SCOPED_TRACE(i);
        // From one refresh's start to the next one's: at least ten times what it took, of
        // which this window's follow is a part.
        EXPECT_GE(slow.follows[i + 1].start - slow.follows[i].start, 10 * slow.follows[i].took);
    }
}

}  // namespace
