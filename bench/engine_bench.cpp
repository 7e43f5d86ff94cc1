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
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "cpu_model.h"
#include "engine/engine.h"
#include "median.h"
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

/// A double loaded by the x87 unit, and an extended value rounded to double and stored by it:
/// every rounding to double in the chain is one store and one load, with no copy through an
/// SSE register between them.
inline extended Load(const double& d) {
    extended v;
    asm("fldl %1" : "=t"(v) : "m"(d));
    return v;
}
inline void Store(double& d, extended v) {
    asm("fstpl %0" : "=m"(d) : "t"(v) : "st");
}
/// v rounded to double, and that double back on the x87 stack.
inline extended Round(extended v) {
    double d;
    Store(d, v);
    return Load(d);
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
    extended plateStep;   ///< pi / N
    extended n;           ///< N
    extended u, lnRatio;  ///< the radial field's U (signed) and logarithm
    extended start, end;  ///< the ring
    extended voltage;     ///< the deflection voltage
    extended dt;          ///< the time step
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
    const extended ex = Load(s.pos.x), ey = Load(s.pos.y);
    extended a = Atan(ey / ex);
    if (y > 0) {
        if (x < 0) a += p.pi;
    } else {
        a += x > 0 ? p.twoPi : p.pi;
    }
    const extended theta = Round(a);
    const extended r = Round(std::sqrt(ey * ey + ex * ex));
    const std::int64_t k = Trunc(theta / p.plateStep);
    const extended direction = (k % 2 != 0) ? theta + p.halfPi : theta - p.halfPi;
    extended sn, cs, sd, cd;
    SinCos(theta, sn, cs);
    const extended radial = p.u / (r * p.lnRatio);
    TVec2 f;
    Store(f.x, cs * radial);
    Store(f.y, sn * radial);
    if (p.start < r && r < p.end) {
        SinCos(direction, sd, cd);
        const extended deflection = p.voltage / ((p.pi * r) / p.n);
        const extended dx = Round(cd * deflection), dy = Round(sd * deflection);
        Store(f.y, dy + Load(f.y));
        Store(f.x, dx + Load(f.x));
    } else if (f.x == 0 || f.y == 0) {
        // A zero of the radial field takes its sign from the sum with the tangential zeros.
        SinCos(direction, sd, cd);
        const extended dx = Round(cd * 0), dy = Round(sd * 0);
        Store(f.y, dy + Load(f.y));
        Store(f.x, dx + Load(f.x));
    }
    const extended dvy = Round(p.chargeToMass * Load(f.y) * p.dt);
    const extended dvx = Round(p.chargeToMass * Load(f.x) * p.dt);
    Store(s.vel.y, Load(s.vel.y) + dvy);
    Store(s.vel.x, Load(s.vel.x) + dvx);
    Store(s.pos.y, p.dt * Load(s.vel.y) + Load(s.pos.y));
    Store(s.pos.x, p.dt * Load(s.vel.x) + Load(s.pos.x));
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

/// The positions of the flight after each step, for the floor.
std::vector<TVec2> PathOf(const Flight& flight) {
    using namespace engine;
    std::vector<TVec2> path;
    electron = flight.start;
    for (long i = 0; i < flight.steps; ++i) {
        StepElectron(electron, FieldAt(electron));
        path.push_back(electron.pos);
    }
    electron = flight.start;
    return path;
}

/// The floor at one position: the arc tangent of its y / x and the processor's sine and cosine
/// of its angle and of the tangential direction.
inline void FloorAt(TVec2 p) {
    using namespace engine;
    extended s1, c1, s2, c2;
    const extended theta = atanl(static_cast<extended>(p.y) / p.x) + twoPi;
    SinCos(theta - halfPi, s1, c1);
    SinCos(theta, s2, c2);
    benchmark::DoNotOptimize(s1 + c1 + s2 + c2);
}

// The floor replays the positions of the same flight.
void BM_Floor(benchmark::State& state) {
    const std::vector<TVec2> path = PathOf(FlyFirstElectron());
    std::size_t i = 0;
    for (auto _ : state) {
        FloorAt(path[i]);
        if (++i == path.size()) i = 0;
    }
}
BENCHMARK(BM_Floor);

// ---- Alternated rounds: the step, the chain and the floor each fly the flight in turn ----

/// One flight by the engine's step and plate test, as the run loop makes it; false where it
/// does not end as the flight did.
bool StepFlight(const Flight& flight) {
    using namespace engine;
    electron = flight.start;
    long steps = 0;
    do {
        StepElectron(electron, FieldAt(electron));
        ++steps;
    } while (!NearPlate(VecAngle(electron.pos)));
    return steps == flight.steps && SameState(electron, flight.end);
}

/// The flight's steps without the plate test, and without the angle that the plate test asks
/// for unless `angle`: where the step's time beyond the chain's lies.
bool FieldAndStepFlight(const Flight& flight, bool angle) {
    using namespace engine;
    electron = flight.start;
    for (long i = 0; i < flight.steps; ++i) {
        StepElectron(electron, FieldAt(electron));
        if (angle) benchmark::DoNotOptimize(VecAngle(electron.pos));
    }
    return SameState(electron, flight.end);
}

bool ChainFlight(const Flight& flight, const Chain& chain) {
    TElectronState s = flight.start;
    for (long i = 0; i < flight.steps; ++i)
        ChainStep(chain, s);
    return SameState(s, flight.end);
}

void FloorFlight(const std::vector<TVec2>& path) {
    for (const TVec2& p : path)
        FloorAt(p);
}

/// A way to fly the flight, timed in turn with the others.
struct Flyer {
    const char* name;
    std::function<bool()> fly;  ///< one flight; false where it does not end as the engine's
};

/// `rounds` rounds in which each flyer flies `flights` flights, the order turned every round:
/// the medians of each flyer's time a step, and of its rounds' ratios to the first flyer's.
struct Rounds {
    std::vector<double> time, ratio;
    bool same = true;  ///< every flight ended where the engine's did
};
Rounds Alternate(const std::vector<Flyer>& flyers, long steps, int rounds, int flights) {
    const std::size_t n = flyers.size();
    std::vector<std::vector<double>> times(n), ratios(n);
    Rounds result;
    for (int r = 0; r < rounds; ++r) {
        std::vector<double> t(n);
        for (std::size_t i = 0; i < n; ++i) {
            const std::size_t k = (static_cast<std::size_t>(r) + i) % n;
            const auto t0 = std::chrono::steady_clock::now();
            for (int f = 0; f < flights; ++f)
                result.same = flyers[k].fly() && result.same;
            const std::chrono::duration<double, std::nano> dt =
                std::chrono::steady_clock::now() - t0;
            t[k] = dt.count() / (static_cast<double>(flights) * static_cast<double>(steps));
        }
        for (std::size_t k = 0; k < n; ++k) {
            times[k].push_back(t[k]);
            ratios[k].push_back(t[k] / t[0]);
        }
    }
    for (std::size_t k = 0; k < n; ++k) {
        result.time.push_back(Median(times[k]));
        result.ratio.push_back(Median(ratios[k]));
    }
    return result;
}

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
            const std::string base = name.substr(0, name.find('/'));
            if (base == "BM_Step") step = run.GetAdjustedCPUTime();
            if (base == "BM_Chain") chain = run.GetAdjustedCPUTime();
            if (base == "BM_Floor") floor = run.GetAdjustedCPUTime();
        }
    }
    double step = 0, chain = 0, floor = 0;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    int rounds = 101;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--rounds=", 0) == 0) {
            rounds = std::stoi(arg.substr(9));
        } else {
            std::fprintf(stderr, "engine_bench: unknown argument %s\n", argv[i]);
            return 2;
        }
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.step > 0 && reporter.chain > 0)
        std::printf("step / chain = %.3f\n", reporter.step / reporter.chain);
    if (reporter.step > 0 && reporter.floor > 0)
        std::printf("step / floor = %.2f\n", reporter.step / reporter.floor);
    benchmark::Shutdown();
    if (rounds > 0) {
        const Flight flight = FlyFirstElectron();
        const Chain chain = ChainOfState();
        const std::vector<TVec2> path = PathOf(flight);
        const std::vector<Flyer> flyers = {
            {"chain", [&] { return ChainFlight(flight, chain); }},
            {"step", [&] { return StepFlight(flight); }},
            {"no plate test", [&] { return FieldAndStepFlight(flight, true); }},
            {"field and step", [&] { return FieldAndStepFlight(flight, false); }},
            {"floor",
             [&] {
                 FloorFlight(path);
                 return true;
             }},
        };
        const Rounds r = Alternate(flyers, flight.steps, rounds, 10);
        std::printf("%s, %d alternated rounds of 10 flights of %ld steps, medians:\n",
                    CpuModel().c_str(), rounds, flight.steps);
        for (std::size_t k = 0; k < flyers.size(); ++k)
            std::printf("%-14s %6.1f ns a step, %.3f x the chain\n", flyers[k].name, r.time[k],
                        r.ratio[k]);
        std::printf("target: the step at most 1.03 x the chain\n");
        if (!r.same) {
            std::printf("the chain's flight ends where the engine's does not\n");
            return 1;
        }
    }
}
