// A full default run in a shown trajectory window, against the same electrons stepped by the
// engine alone, in the same process. Prints the steps, both times and their ratio.
#include <QScrollBar>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/engine.h"
#include "forms/draw.h"
#include "forms/windows.h"
#include "params/params.h"
#include "platform/application.h"

using namespace engine;
using Clock = std::chrono::steady_clock;

namespace {

/// The run's work without the window: emission, field, step, pixel coordinates, plate test.
long EngineAlone(double& seconds) {
    randSeed = 0;
    long steps = 0;
    std::int64_t sink = 0;
    const auto t0 = Clock::now();
    const extended sign = EmissionSign();
    for (int e = 0; e < electronCount; ++e) {
        EmitElectron(sign);
        do {
            StepElectron(electron, FieldAt(electron));
            sink += TruncLow32(zoom * electron.pos.x) + TruncLow32(zoom * electron.pos.y);
            ++steps;
        } while (!NearPlate(VecAngle(electron.pos)));
    }
    seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    if (sink == 42) std::puts("");
    return steps;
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
    double bestWindow = 1e9, bestEngine = 1e9;
    long steps = 0;
    for (int r = 0; r < rounds; ++r) {
        double engineSeconds = 0;
        steps = EngineAlone(engineSeconds);
        bestEngine = std::min(bestEngine, engineSeconds);

        randSeed = 0;
        drawForm->Refresh();
        const auto t0 = Clock::now();
        drawForm->compButton->click();
        bestWindow = std::min(bestWindow, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    std::printf("steps per run:     %ld\n", steps);
    std::printf("engine alone:      %.2f ms (%.0f ns a step)\n", bestEngine * 1e3,
                bestEngine / steps * 1e9);
    std::printf("in the window:     %.2f ms (%.0f ns a step)\n", bestWindow * 1e3,
                bestWindow / steps * 1e9);
    std::printf("window / engine =  %.2f (target at most 3.00)\n", bestWindow / bestEngine);
    CloseWindows();
}
