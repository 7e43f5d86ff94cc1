// The landing tally: counted as a run goes, from the engine's state at each event.
#include "engine/tally.h"

#include <cmath>

namespace engine {

void StartTally() {
    const std::uint64_t changes = tally.changes;
    tally = Tally{};
    tally.plates = collectorCount > 0 ? collectorCount : 0;
    tally.changes = changes + 1;
}

void TallyEmission() {
    ++tally.emitted;
    ++tally.changes;
}

void TallyLanding(std::int64_t line) {
    // A line is the run's only while the plate count is the run's: a landing after an Accept
    // of another count is at another line's angle, and is counted apart.
    LineCount& count =
        line < 2 * static_cast<std::int64_t>(tally.plates) && collectorCount == tally.plates
            ? tally.lines[line]
            : tally.other;
    ++count.electrons;
    const extended x = electron.pos.x, y = electron.pos.y;
    const extended r = std::sqrt(x * x + y * y);
    if (r >= collectorStart && r <= collectorEnd) ++count.inRing;
    count.energySum += KineticEnergy(electron.vel);
    ++tally.changes;
}

void TallyStop() {
    ++tally.stopped;
    ++tally.changes;
}

void TallyNotLanded() {
    ++tally.notLanded;
    ++tally.changes;
}

void TallyError() {
    tally.endedWithError = true;
    ++tally.changes;
}

extended KineticEnergy(TVec2 v) {
    const extended x = v.x, y = v.y;
    return (x * x + y * y) / (2 * chargeToMass);
}

std::int64_t LandedCount(const Tally& t) {
    std::int64_t n = t.other.electrons;
    for (const auto& [line, count] : t.lines)
        n += count.electrons;
    return n;
}

}  // namespace engine
