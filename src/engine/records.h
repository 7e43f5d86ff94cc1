// Every electron's record: a run that is asked to keeps, for each electron it emits, what it
// drew, where it started, the steps it took, and where and how its flight ended. A compact
// fixed-size record (64 bytes), so that a million electrons keep theirs in 64 MB. Plain
// C++, no Qt, not thread-safe, like the rest of the engine.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/engine.h"
#include "engine/run.h"

namespace engine {

/// One electron's record, 64 bytes. Positions and velocities are the engine's doubles, exactly.
struct ElectronRecord {
    TVec2 start;                           ///< m, where it was emitted
    TVec2 end;                             ///< m, where its flight ended
    TVec2 endVel;                          ///< m/s, its velocity there
    std::int64_t steps = 0;                ///< the steps it took
    std::uint32_t line = kNoLine;          ///< the plate line it ended on, or kNoLine
    std::uint32_t angleIndex : 10 = 0;     ///< the emission angle drawn, 0 ... 999
    std::uint32_t directionIndex : 9 = 0;  ///< the direction drawn, 0 ... 499
    std::uint32_t fateCode : 2 = 0;        ///< how it ended: a Fate
    std::uint32_t inRing : 1 = 0;          ///< ended between the collectors' start and end radius
    std::uint32_t ended : 1 = 0;           ///< its flight has ended (not for the one in flight)
    static constexpr std::uint32_t kNoLine = UINT32_MAX;

    Fate fate() const { return static_cast<Fate>(fateCode); }
};

/// The records of the current run (or the last one), while `keep` is on.
struct Records {
    bool keep = false;       ///< whether runs keep records; off by default
    std::int64_t first = 0;  ///< the run's electron number of the first record
    extended timeStep = 0;   ///< s, the run's time step when it started
    std::vector<ElectronRecord> list;
};
inline Records records;

/// Starts the records of a run of `count` electrons from electron `first`.
void StartRecords(std::int64_t first, std::int64_t count);
/// The electron just emitted, from the random seed before its draws.
void RecordEmission(std::uint32_t seedBefore);
/// The electron in flight ended so, after `steps` steps, on `line` (-1 for none).
void RecordEnd(Fate fate, std::int64_t line, std::int64_t steps);

}  // namespace engine
