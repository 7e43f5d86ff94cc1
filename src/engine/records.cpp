// Every electron's record, filled as a run goes.
#include "engine/records.h"

#include <algorithm>
#include <cmath>

namespace engine {

static_assert(sizeof(ElectronRecord) == 64, "a record stays compact");

void StartRecords(std::int64_t first, std::int64_t count) {
    if (!records.keep) return;
    records.first = first;
    records.timeStep = timeStep;
    records.list.clear();
    records.list.shrink_to_fit();
    // Room for the run at once (up to a million; beyond, the list grows as it goes).
    records.list.reserve(static_cast<std::size_t>(std::clamp<std::int64_t>(count, 0, 1 << 20)));
}

void RecordEmission(std::uint32_t seedBefore) {
    if (!records.keep) return;
    // The two draws of an emission, as RandomDraw makes them: the angle from the first seed
    // after `seedBefore`, the direction from the second.
    const std::uint32_t first = seedBefore * kRandomMultiplier + kRandomIncrement;
    const std::uint32_t second = first * kRandomMultiplier + kRandomIncrement;
    ElectronRecord r;
    r.start = electron.pos;
    r.angleIndex = static_cast<std::uint32_t>((std::uint64_t{first} * kEmissionAngles) >> 32);
    r.directionIndex =
        static_cast<std::uint32_t>((std::uint64_t{second} * kEmissionDirections) >> 32);
    records.list.push_back(r);
}

void RecordEnd(Fate fate, std::int64_t line, std::int64_t steps) {
    if (!records.keep || records.list.empty()) return;
    ElectronRecord& r = records.list.back();
    r.end = electron.pos;
    r.endVel = electron.vel;
    r.steps = steps;
    r.fateCode = static_cast<std::uint32_t>(fate) & 3u;
    r.ended = 1;
    r.line = line >= 0 && line < ElectronRecord::kNoLine ? static_cast<std::uint32_t>(line)
                                                         : ElectronRecord::kNoLine;
    const extended x = electron.pos.x, y = electron.pos.y;
    const extended radius = std::sqrt(x * x + y * y);
    r.inRing = radius >= collectorStart && radius <= collectorEnd ? 1 : 0;
}

}  // namespace engine
