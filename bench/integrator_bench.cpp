// The integrators' cost and accuracy on the parameter window's defaults.
//
// First the cost of a step: whole runs with each integrator, the three alternated round by
// round, CPU time over the steps taken, medians of the rounds, each against the model's.
// Then accuracy per cost: for each integrator the time step is halved from 0.08 ns until the
// mean change of the hit energy (over the electrons that land on the same line at dt and at
// dt/2) falls below 1e-4 eV; printed is that dt, the change, and the CPU time of the run at dt.
//   integrator_bench [ROUNDS]
#include <time.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cpu_model.h"
#include "engine/integrator.h"
#include "engine/records.h"
#include "engine/run.h"
#include "median.h"
#include "params/params.h"

namespace {

using namespace engine;

double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct Counting : RunObserver {
    std::int64_t steps = 0;
    void Stepped() override { ++steps; }
};

struct Flown {
    std::vector<ElectronRecord> records;
    std::int64_t steps = 0;
    double seconds = 0;
};

/// A run of the defaults with `integrator` at `timeStep`, keeping the records when asked.
Flown Fly(Integrator i, extended step, bool keep) {
    ResetState();
    params::LoadDefaults();
    integrator = i;
    timeStep = step;
    records = {};
    records.keep = keep;
    Counting counting;
    const double start = CpuSeconds();
    RunElectrons(counting, WholeRun(), 1000000);
    Flown f;
    f.seconds = CpuSeconds() - start;
    f.steps = counting.steps;
    f.records = records.list;
    records = {};
    return f;
}

/// The mean |hit energy change| over the electrons landing on the same line in both runs.
double MeanHitChange(const Flown& a, const Flown& b, int& compared) {
    long double sum = 0;
    compared = 0;
    for (std::size_t k = 0; k < a.records.size() && k < b.records.size(); ++k) {
        const ElectronRecord &x = a.records[k], &y = b.records[k];
        if (!x.hasHit || !y.hasHit || x.line != y.line) continue;
        sum += std::fabs(static_cast<long double>(x.hitEnergy) - y.hitEnergy);
        ++compared;
    }
    return compared > 0 ? static_cast<double>(sum / compared) : NAN;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
    std::printf("CPU: %s\n", CpuModel().c_str());
    std::printf(
        "defaults: 100 electrons, 0.08 ns; medians of %d rounds, integrators alternated\n\n",
        rounds);

    std::vector<double> perStep[kIntegratorCount];
    for (int r = 0; r < rounds; ++r)
        for (int k = 0; k < kIntegratorCount; ++k) {
            const Flown f = Fly(static_cast<Integrator>(k), 0.08e-9L, false);
            perStep[k].push_back(f.seconds / static_cast<double>(f.steps));
        }
    const double model = Median(perStep[0]);
    std::printf("%-10s %14s %10s\n", "integrator", "ns a step", "x model");
    for (int k = 0; k < kIntegratorCount; ++k) {
        const double m = Median(perStep[k]);
        std::printf("%-10s %14.1f %10.2f\n", kIntegratorNames[k], m * 1e9, m / model);
    }

    std::printf("\nto a mean hit-energy change below 1e-4 eV from dt to dt/2:\n");
    std::printf("%-10s %12s %14s %10s %14s %10s\n", "integrator", "dt (ns)", "change (eV)",
                "compared", "CPU s at dt", "x model");
    double modelSeconds = NAN;
    for (int k = 0; k < kIntegratorCount; ++k) {
        const auto i = static_cast<Integrator>(k);
        extended dt = 0.08e-9L;
        Flown coarse = Fly(i, dt, true);
        for (int halvings = 0; halvings < 14; ++halvings) {
            Flown fine = Fly(i, dt / 2, true);
            int compared = 0;
            const double change = MeanHitChange(coarse, fine, compared);
            if (change < 1e-4) {
                // The run at dt, timed alone as often as the rounds say.
                std::vector<double> seconds;
                for (int r = 0; r < rounds; ++r)
                    seconds.push_back(Fly(i, dt, true).seconds);
                const double s = Median(seconds);
                if (k == 0) modelSeconds = s;
                std::printf("%-10s %12.6g %14.3g %10d %14.4f %10.3f\n", kIntegratorNames[k],
                            static_cast<double>(dt * 1e9L), change, compared, s, s / modelSeconds);
                break;
            }
            dt /= 2;
            coarse = std::move(fine);
        }
    }
    return 0;
}
