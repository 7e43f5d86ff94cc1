// The paths kept beside a run.
#include "runs/paths.h"

#include <cfloat>
#include <cmath>
#include <utility>

#include "engine/tally.h"

namespace parts {

PathRecorder::PathRecorder(PathRequest request) : least_(request.tolerance * request.tolerance) {
    paths_.request = request;
}

void PathRecorder::Emitted(std::int64_t index) {
    on_ = index < paths_.request.maxPaths;
    if (!on_) return;
    current_ = Path();
    current_.electron = index;
    current_.points.push_back(engine::electron.pos);
    last_ = engine::electron.pos;
}

void PathRecorder::Keep(engine::TVec2 p) {
    // A full path keeps its newest point in its last place.
    if (current_.points.size() < static_cast<std::size_t>(kMaxPathPoints))
        current_.points.push_back(p);
    else
        current_.points.back() = p;
    last_ = p;
}

void PathRecorder::Ended(engine::Fate fate, std::int64_t line) {
    if (!on_) return;
    on_ = false;
    const engine::TVec2 p = engine::electron.pos;
    if (p.x != last_.x || p.y != last_.y) Keep(p);
    current_.fate = fate;
    current_.line = fate == engine::Fate::Landed ? line : -1;
    // Beyond a double's range for a velocity near the largest: the largest double.
    const double energy = static_cast<double>(engine::KineticEnergy(engine::electron.vel));
    current_.energy = std::isfinite(energy) ? energy : DBL_MAX;
    paths_.paths.push_back(std::move(current_));
    current_ = Path();
}

Paths PathRecorder::Take() {
    Paths taken = std::move(paths_);
    paths_ = Paths();
    paths_.request = taken.request;
    return taken;
}

}  // namespace parts
