// One step of a run with the parameter window's defaults, beside the bare chain of the step's own
// operations and the old floor.
//
// The chain is the step's arithmetic alone: the arc tangent, the square root, the sector's
// quotient, both sine-and-cosine pairs, the fields' divisions and every rounding to double, on
// parameters worked out before the flight, with no memo, no fault test and no plate test. It
// flies the same electron for as many steps as the engine's flight took, and its final state must
// be the engine's bit for bit, so the chain does the same work. The floor (one arc tangent and two
// sine-and-cosine pairs) leaves out operations the step must do; it stays as a reference.
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "params/params.h"

namespace {

using engine::extended;
using engine::TElectronState;
using engine::TVec2;

void LoadDefaults() {
    engine::ResetState();
    params::LoadDefaults();
}

/// The first electron of a run with the defaults, and where its flight ends.
struct Flight {
    TElectronState start, end;
    long steps = 0;
};

Flight FlyFirstElectron() {
    using namespace engine;
    LoadDefaults();
    EmitElectron(EmissionSign());
    Flight flight{electron, {}, 0};
    do {
        StepElectron(electron, FieldAt(electron));
        ++flight.steps;
    } while (!NearPlate(VecAngle(electron.pos)));
    flight.end = electron;
    electron = flight.start;
    return flight;
}

// ---- The chain ----

inline extended Atan(extended x) {
    extended a;
    asm("fpatan" : "=t"(a) : "0"(extended{1}), "u"(x) : "st(1)");
    return a;
}

inline void SinCos(extended x, extended& s, extended& c) {
    asm("fsincos" : "=t"(c), "=u"(s) : "0"(x));
}

/// Truncation towards zero without a change of the control word.
inline std::int64_t Trunc(extended v) {
    std::int64_t r;
    asm("fisttpll %0" : "=m"(r) : "t"(v) : "st");
    return r;
}

/// The parameters as the model's arithmetic uses them, worked out once.
struct Chain {
    extended pi, halfPi, twoPi;
    extended plateStep;      ///< pi / N
    extended n;              ///< N
    extended u, lnRatio;     ///< the radial field's U (signed) and logarithm
    extended start, end;     ///< the ring
    extended voltage;        ///< the deflection voltage
    extended dt;             ///< the time step
    extended chargeToMass;
};

Chain ChainOfState() {
    using namespace engine;
    Chain c;
    c.pi = pi;
    c.halfPi = halfPi;
    c.twoPi = twoPi;
    c.n = collectorCount;
    c.plateStep = pi / c.n;
    const bool outward = acceleratorRadius > emitterRadius;
    c.u = outward ? accelerationVoltage : -accelerationVoltage;
    c.lnRatio = outward ? std::log(acceleratorRadius / emitterRadius)
                        : std::log(emitterRadius / acceleratorRadius);
    c.start = collectorStart;
    c.end = collectorEnd;
    c.voltage = deflectionVoltage;
    c.dt = timeStep;
    c.chargeToMass = chargeToMass;
    return c;
}

/// One step: the field at the position, then the semi-implicit Euler step.
inline void ChainStep(const Chain& p, TElectronState& s) {
    const double x = s.pos.x, y = s.pos.y;
    const extended ex = x, ey = y;
    extended a = Atan(ey / ex);
    if (y > 0) {
        if (x < 0) a += p.pi;
    } else {
        a += x > 0 ? p.twoPi : p.pi;
    }
    const double theta = static_cast<double>(a);
    const double r = static_cast<double>(std::sqrt(ey * ey + ex * ex));
    const std::int64_t k = Trunc(theta / p.plateStep);
    const extended direction = (k % 2 != 0) ? theta + p.halfPi : theta - p.halfPi;
    extended sn, cs, sd, cd;
    SinCos(theta, sn, cs);
    const extended radial = p.u / (r * p.lnRatio);
    TVec2 f{static_cast<double>(cs * radial), static_cast<double>(sn * radial)};
    if (p.start < r && r < p.end) {
        SinCos(direction, sd, cd);
        const extended deflection = p.voltage / ((p.pi * r) / p.n);
        const double dx = static_cast<double>(cd * deflection);
        const double dy = static_cast<double>(sd * deflection);
        f.y = static_cast<double>(static_cast<extended>(dy) + f.y);
        f.x = static_cast<double>(static_cast<extended>(dx) + f.x);
    } else if (f.x == 0 || f.y == 0) {
        // A zero of the radial field takes its sign from the sum with the tangential zeros.
        SinCos(direction, sd, cd);
        f.y = static_cast<double>(static_cast<extended>(static_cast<double>(sd * 0)) + f.y);
        f.x = static_cast<double>(static_cast<extended>(static_cast<double>(cd * 0)) + f.x);
    }
    const double dvy = static_cast<double>(p.chargeToMass * f.y * p.dt);
    const double dvx = static_cast<double>(p.chargeToMass * f.x * p.dt);
    s.vel.y = static_cast<double>(static_cast<extended>(s.vel.y) + dvy);
    s.vel.x = static_cast<double>(static_cast<extended>(s.vel.x) + dvx);
    s.pos.y = static_cast<double>(p.dt * s.vel.y + s.pos.y);
    s.pos.x = static_cast<double>(p.dt * s.vel.x + s.pos.x);
}

bool SameState(const TElectronState& a, const TElectronState& b) {
    auto same = [](double u, double v) {
        return std::bit_cast<std::uint64_t>(u) == std::bit_cast<std::uint64_t>(v);
    };
    return same(a.pos.x, b.pos.x) && same(a.pos.y, b.pos.y) && same(a.vel.x, b.vel.x) &&
           same(a.vel.y, b.vel.y);
}

// ---- The benchmarks: one step each, the same flight flown again and again ----

void BM_Step(benchmark::State& state) {
    using namespace engine;
    const Flight flight = FlyFirstElectron();
    for (auto _ : state) {
        StepElectron(electron, FieldAt(electron));
        const bool plate = NearPlate(VecAngle(electron.pos));
        benchmark::DoNotOptimize(plate);
        if (plate) electron = flight.start;  // fly the same electron again
    }
}
BENCHMARK(BM_Step);

void BM_Chain(benchmark::State& state) {
    const Flight flight = FlyFirstElectron();
    const Chain chain = ChainOfState();
    TElectronState s = flight.start;
    long step = 0;
    for (auto _ : state) {
        ChainStep(chain, s);
        benchmark::DoNotOptimize(s);
        if (++step == flight.steps) {
            if (!SameState(s, flight.end)) {
                state.SkipWithError("the chain's flight ends where the engine's does not");
                break;
            }
            s = flight.start;
            step = 0;
        }
    }
}
BENCHMARK(BM_Chain);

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

// Prints the usual table, then the step's cost as a multiple of the chain and of the floor.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // Single runs, or the medians when repetitions are asked for.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.run_type != Run::RT_Iteration && !median) continue;
            if (run.error_occurred) continue;
            const std::string name = run.benchmark_name();
            if (name.rfind("BM_Step", 0) == 0) step = run.GetAdjustedCPUTime();
            if (name.rfind("BM_Chain", 0) == 0) chain = run.GetAdjustedCPUTime();
            if (name.rfind("BM_Floor", 0) == 0) floor = run.GetAdjustedCPUTime();
        }
    }
    double step = 0, chain = 0, floor = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.step > 0 && reporter.chain > 0)
        std::printf("step / chain = %.3f (target at most 1.03)\n", reporter.step / reporter.chain);
    if (reporter.step > 0 && reporter.floor > 0)
        std::printf("step / floor = %.2f\n", reporter.step / reporter.floor);
    benchmark::Shutdown();
}
