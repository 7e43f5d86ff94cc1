// What following a run in the results window costs: the same run in a shown trajectory window,
// with the results window open and with it closed, in the same process, for a few plate
// counts. Prints the CPU, the medians of the run times over the rounds and the median of the
// rounds' ratios (open / closed).
//
//   results_bench [ROUNDS]     (default 11; offscreen unless QT_QPA_PLATFORM says otherwise)
#include <QApplication>
#include <QPushButton>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine.h"
#include "engine/tally.h"
#include "forms/draw.h"
#include "forms/results.h"
#include "forms/windows.h"
#include "params/params.h"
#include "platform/application.h"

using namespace engine;
using Clock = std::chrono::steady_clock;

#include "median.h"

namespace {

std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    return "unknown CPU";
}

/// Serves the windows for a while: on an X server, what showing, hiding and activating a
/// window sends back comes in before the run, as it would during a person's pause.
void Settle() {
    const auto end = Clock::now() + std::chrono::milliseconds(40);
    while (Clock::now() < end) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

struct Case {
    const char* name;
    const char* pairs;
    const char* electrons;
    const char* sensitivity;
    double target;
};

/// One COMP from the same random state, timed from the click to the end of the run; the
/// window's clearing and whatever was pending are served before.
double TimedRun() {
    randSeed = 0;
    drawForm->Refresh();
    Settle();
    const auto t0 = Clock::now();
    drawForm->compButton->click();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::UseUnixEventDispatcher();
    platform::TApplication app(argc, argv);
    OpenWindows();
    drawForm->Activate();
    OpenResults();
    Settle();

    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    // With sensitivity 0.01 rad every electron of the larger setups lands on its first step;
    // the last two are longer runs, which the window follows many times on the way.
    const Case cases[] = {
        {"default (10 pairs, 100 electrons)", "10", "100", "0.01", 1.05},
        {"600 pairs, 1000 electrons", "600", "1000", "0.01", 1.2},
        {"100000 pairs, 1000 electrons", "100000", "1000", "0.01", 1.2},
        {"2000 pairs, 3000 electrons", "2000", "3000", "0.01", 1.2},
        {"600 pairs, 100000 electrons", "600", "100000", "0.01", 1.2},
    };
    std::printf("%s, platform %s, %d rounds, medians\n", CpuModel().c_str(),
                qPrintable(QGuiApplication::platformName()), rounds);
    std::printf("%-36s %12s %12s %14s %8s\n", "setup", "closed (ms)", "open (ms)", "open / closed",
                "target");
    bool held = true;
    for (const Case& c : cases) {
        params::Texts texts = params::DefaultTexts('.');
        texts[5] = c.pairs;
        texts[10] = c.electrons;
        texts[12] = c.sensitivity;
        params::Accept(texts, '.');
        std::vector<double> closed, open, ratio;
        for (int r = 0; r < rounds; ++r) {
            // Each round both ways, in turn first: a drift of the machine's speed falls on both.
            double withWindow = 0, without = 0;
            for (int turn = 0; turn < 2; ++turn) {
                const bool shown = (turn == 0) == (r % 2 == 0);
                if (shown) {
                    resultsForm->Open();
                    drawForm->Activate();
                } else {
                    resultsForm->close();
                }
                Settle();
                (shown ? withWindow : without) = TimedRun();
            }
            open.push_back(withWindow);
            closed.push_back(without);
            ratio.push_back(withWindow / without);
        }
        const double m = Median(ratio);
        held = held && m <= c.target;
        std::printf("%-36s %12.2f %12.2f %14.3f %8.2f%s\n", c.name, Median(closed) * 1e3,
                    Median(open) * 1e3, m, c.target, m <= c.target ? "" : "  MISSED");
        std::fflush(stdout);
    }
    std::printf("(landed %lld of %lld in the last run; each ratio: the median of the rounds')\n",
                static_cast<long long>(LandedCount(tally)), static_cast<long long>(tally.emitted));
    CloseWindows();
    return held ? 0 : 1;
}
