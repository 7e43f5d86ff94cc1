// The run loop, in the order of the model: emit, then step, report, plate test until the
// flight ends; the tally counts every event.
#include "engine/run.h"

#include "engine/integrator.h"
#include "engine/landing.h"
#include "engine/records.h"
#include "engine/tally.h"

namespace engine {

RunBlock WholeRun() {
    return {0, electronCount > 0 ? electronCount : 0};
}

void SkipDraws(std::uint64_t draws) {
    // seed -> a * seed + c, applied `draws` times, is seed -> A * seed + C with A and C
    // composed by squaring: log2(draws) steps instead of one per draw.
    std::uint32_t a = kRandomMultiplier, c = kRandomIncrement;  // one draw
    std::uint32_t totalA = 1u, totalC = 0u;                     // no draw
    for (; draws != 0; draws >>= 1) {
        if (draws & 1) {
            totalA *= a;
            totalC = totalC * a + c;
        }
        c = c * a + c;
        a *= a;
    }
    randSeed = randSeed * totalA + totalC;
}

Pixel ElectronPixel(std::int32_t cx, std::int32_t cy) {
    const std::int32_t px = TruncLow32(zoom * electron.pos.x);
    const std::int32_t py = TruncLow32(zoom * electron.pos.y);
    return {
        static_cast<std::int32_t>(static_cast<std::uint32_t>(cx) + static_cast<std::uint32_t>(px)),
        static_cast<std::int32_t>(static_cast<std::uint32_t>(cy) - static_cast<std::uint32_t>(py))};
}

namespace {

// The steps a run may take, each as a type whose Start is called at every emission and whose
// Advance makes one step of the electron in flight.

struct ModelStep {
    void Start() {}
    void Advance() {
        const TVec2 F = FieldAt(electron);
        StepElectron(electron, F);
    }
};

struct LeapfrogSteps {
    TVec2 field;  // the field where the electron is
    void Start() { field = FieldAt(electron); }
    void Advance() { LeapfrogStep(electron, field); }
};

struct Rk4Steps {
    void Start() {}
    void Advance() { Rk4Step(electron); }
};

template <class Steps>
void Fly(RunObserver& observer, RunBlock block, std::int64_t stepLimit, Steps stepper) {
    stopRequested = false;
    const extended sign = EmissionSign();
    StartTally();
    StartRecords(block.first, block.count);
    SkipDraws(static_cast<std::uint64_t>(block.first) * kDrawsPerElectron);
    std::int64_t index = block.first;
    std::int64_t steps = 0;
    bool inFlight = false;
    try {
        for (std::int64_t remaining = block.count; remaining > 0; --remaining, ++index) {
            const std::uint32_t seed = randSeed;
            EmitElectron(sign);
            TallyEmission();
            RecordEmission(seed);
            inFlight = true;
            steps = 0;
            observer.Emitted(index);
            stepper.Start();
            TElectronState before;
            do {
                before = electron;
                stepper.Advance();
                ++steps;
                observer.Stepped();
            } while (!NearPlate(VecAngle(electron.pos)) && !stopRequested && steps != stepLimit);
            const std::int64_t line = PlateLine(VecAngle(electron.pos));
            inFlight = false;
            if (line >= 0) {
                TallyLanding(line);
                RecordEnd(Fate::Landed, line, steps);
                RecordHit(before, line, steps);
                observer.Ended(index, Fate::Landed, line, steps);
            } else if (stopRequested) {
                TallyStop();
                RecordEnd(Fate::Stopped, -1, steps);
                observer.Ended(index, Fate::Stopped, -1, steps);
            } else {
                TallyNotLanded();
                RecordEnd(Fate::GivenUp, -1, steps);
                observer.Ended(index, Fate::GivenUp, -1, steps);
            }
            if (stopRequested) break;
        }
    } catch (...) {
        TallyError();
        if (inFlight) {
            RecordEnd(Fate::Error, -1, steps);
            try {
                observer.Ended(index, Fate::Error, -1, steps);
            } catch (...) {
                // The first error is the run's.
            }
        }
        throw;
    }
}

}  // namespace

void RunElectrons(RunObserver& observer, RunBlock block, std::int64_t stepLimit) {
    // The one place that asks which integrator runs.
    switch (integrator) {
        case Integrator::Model:
            return Fly(observer, block, stepLimit, ModelStep{});
        case Integrator::Leapfrog:
            return Fly(observer, block, stepLimit, LeapfrogSteps{});
        case Integrator::Rk4:
            return Fly(observer, block, stepLimit, Rk4Steps{});
    }
    Fly(observer, block, stepLimit, ModelStep{});
}

}  // namespace engine
