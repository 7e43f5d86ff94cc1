// The landing tally of the current run: for every plate line, the electrons whose flight ended
// there, how many of them ended within the ring of plates, and their final kinetic energy. A
// run fills it as it goes; it is read by the results window and the batch run. It changes no
// other engine state. Not thread-safe, like the rest of the engine.
#pragma once

#include <cstdint>
#include <map>

#include "engine/engine.h"
#include "engine/exactsum.h"

namespace engine {

/// The flights that ended on one plate line (or on lines beyond the run's N).
struct LineCount {
    std::int64_t electrons = 0;  ///< flights ended there
    std::int64_t inRing = 0;     ///< of those, ended between collectorStart and collectorEnd
    ExactSum energySum;          ///< eV, the sum of their final kinetic energies, exactly

    bool operator==(const LineCount&) const = default;
};

struct Tally {
    std::int32_t plates = 0;  ///< N when the run started: the lines are 0 ... 2N - 1
    std::map<std::int64_t, LineCount>
        lines;        ///< by line b < 2N; a line no flight ended on is absent
    LineCount other;  ///< flights ended while another plate count than N was in force (an
                      ///< Accept during the run): at another spacing than the lines'

    std::int64_t emitted = 0;     ///< electrons emitted
    std::int64_t stopped = 0;     ///< the electron in flight when STOP ended the run
    std::int64_t notLanded = 0;   ///< flights given up before any plate (the batch step limit)
    bool endedWithError = false;  ///< the run ended with an arithmetic error
    std::uint64_t changes = 0;    ///< counts every change, so a display can tell it is stale

    bool operator==(const Tally&) const = default;
};

/// The tally of the current run, or of the last one until the next starts.
inline Tally tally;

/// Clears the tally for a run that starts now, with N = collectorCount.
void StartTally();
/// An electron was emitted.
void TallyEmission();
/// The electron in flight ended its flight on plate line `line` (PlateLine's result): its
/// position and velocity are those of `electron` now.
void TallyLanding(std::int64_t line);
/// The electron in flight was stopped by STOP.
void TallyStop();
/// The electron in flight was given up without reaching a plate.
void TallyNotLanded();
/// The run ended with an arithmetic error.
void TallyError();

/// Kinetic energy of an electron at velocity v, eV: v^2 / (2 chargeToMass), in extended
/// precision (it cannot overflow for double components).
extended KineticEnergy(TVec2 v);

/// The electrons the tally has counted on plate lines (the lines and "other").
std::int64_t LandedCount(const Tally& t);

}  // namespace engine
