// One step of a run with the parameter window's defaults, beside the floor it cannot beat:
// the arc tangent and the two sine-and-cosine pairs that every step needs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "params/params.h"

namespace {

void LoadDefaults() {
    engine::ResetState();
    params::LoadDefaults();
}

void BM_Step(benchmark::State& state) {
    using namespace engine;
    LoadDefaults();
    EmitElectron(EmissionSign());
    const TElectronState start = electron;
    for (auto _ : state) {
        StepElectron(electron, FieldAt(electron));
        const bool plate = NearPlate(VecAngle(electron.pos));
        benchmark::DoNotOptimize(plate);
        if (plate) electron = start;  // fly the same electron again
    }
}
BENCHMARK(BM_Step);

// The floor replays the arguments of the same flight: the arc tangent of each position's
// y / x and the processor's sine and cosine of its angle and of the tangential direction.
void BM_Floor(benchmark::State& state) {
    using namespace engine;
    LoadDefaults();
    EmitElectron(EmissionSign());
    std::vector<TVec2> path;
    do {
        StepElectron(electron, FieldAt(electron));
        path.push_back(electron.pos);
    } while (!NearPlate(VecAngle(electron.pos)));
    std::size_t i = 0;
    for (auto _ : state) {
        const TVec2 p = path[i];
        extended s1, c1, s2, c2;
        const extended theta = atanl(static_cast<extended>(p.y) / p.x) + twoPi;
        SinCos(theta - halfPi, s1, c1);
        SinCos(theta, s2, c2);
        benchmark::DoNotOptimize(s1 + c1 + s2 + c2);
        if (++i == path.size()) i = 0;
    }
}
BENCHMARK(BM_Floor);

// Prints the usual table, then the step's cost as a multiple of the floor.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Single runs, or the medians when repetitions are asked for.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            const std::string name = run.benchmark_name();
            if (name.rfind("BM_Step", 0) == 0) step = run.GetAdjustedCPUTime();
            if (name.rfind("BM_Floor", 0) == 0) floor = run.GetAdjustedCPUTime();
        }
    }
    double step = 0, floor = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.step > 0 && reporter.floor > 0)
        std::printf("step / floor = %.2f (target at most 1.30)\n", reporter.step / reporter.floor);
    benchmark::Shutdown();
}
