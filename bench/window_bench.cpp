// A full default run in a shown trajectory window, against the same electrons stepped by the
// engine alone, in the same process: once with the pump's check for pending events, once with
// a full dispatcher pass after every step. Prints the steps, the medians of the times over the
// rounds and their ratios.
//
//   window_bench [ROUNDS]     (default 5; offscreen unless QT_QPA_PLATFORM says otherwise)
#include <QScrollBar>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/engine.h"
#include "engine/run.h"
#include "forms/draw.h"
#include "forms/windows.h"
#include "params/params.h"
#include "platform/application.h"
#include "platform/pump.h"

using namespace engine;
using Clock = std::chrono::steady_clock;

#include "median.h"

namespace {

/// The run's work without the window: emission, field, step, pixel coordinates, plate test.
long EngineAlone(double& seconds) {
    randSeed = 0;
    struct Count : RunObserver {
        long steps = 0;
        std::int64_t sink = 0;
        void Stepped() override {
            const Pixel p = ElectronPixel(270, 179);
            sink += p.x + p.y;
            ++steps;
        }
    } count;
    const auto t0 = Clock::now();
    RunElectrons(count, WholeRun());
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (count.sink == 42) std::puts("");
    return count.steps;
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::UseUnixEventDispatcher();
    platform::TApplication app(argc, argv);
    OpenWindows();
    drawForm->Activate();
    for (int i = 0; i < 10; ++i)
        QApplication::processEvents();
    params::LoadDefaults();

    const int rounds = argc > 1 ? std::atoi(argv[1]) : 5;
    // Each round: the engine alone, then the window with the pump's check, then without it.
    std::vector<double> engine, checked, stock;
    long steps = 0;
    for (int r = 0; r < rounds; ++r) {
        double engineSeconds = 0;
        steps = EngineAlone(engineSeconds);
        engine.push_back(engineSeconds);
        for (const bool check : {true, false}) {
            platform::SetPumpCheck(check);
            randSeed = 0;
            drawForm->Refresh();
            // The clearing's repaint is no part of the run.
            for (int i = 0; i < 3; ++i)
                QApplication::processEvents();
            const auto t0 = Clock::now();
            drawForm->compButton->click();
            (check ? checked : stock)
                .push_back(std::chrono::duration<double>(Clock::now() - t0).count());
        }
    }
    platform::SetPumpCheck(true);
    // Each round's times are taken close together: the median of the rounds' ratios is the
    // figure least moved by other load on the machine.
    std::vector<double> checkedRatio, stockRatio;
    for (int r = 0; r < rounds; ++r) {
        checkedRatio.push_back(checked[r] / engine[r]);
        stockRatio.push_back(stock[r] / engine[r]);
    }
    const double e = Median(engine), c = Median(checked), s = Median(stock);
    std::printf("platform %s, %d rounds, medians\n", qPrintable(QGuiApplication::platformName()),
                rounds);
    std::printf("steps per run:     %ld\n", steps);
    std::printf("engine alone:      %.2f ms (%.0f ns a step)\n", e * 1e3, e / steps * 1e9);
    std::printf(
        "window, checking:  %.2f ms (%.0f ns a step), window / engine = %.2f%s\n", c * 1e3,
        c / steps * 1e9, Median(checkedRatio),
        platform::PumpChecks() ? " (target at most 1.50)" : " (the check is not in use here)");
    std::printf("window, stock:     %.2f ms (%.0f ns a step), window / engine = %.2f\n", s * 1e3,
                s / steps * 1e9, Median(stockRatio));
    std::printf("(each ratio: the median of the rounds' ratios)\n");
    CloseWindows();
}
