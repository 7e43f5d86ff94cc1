// Keeping the paths of a run's first electrons beside the run, for a figure: fed by the run's
// observer at every emission, step and end, it keeps the points of a path that lie a
// tolerance or more from the one kept before. No Qt.
#pragma once

#include <cstdint>

#include "engine/engine.h"
#include "engine/run.h"
#include "files/part.h"

namespace parts {

class PathRecorder {
  public:
    explicit PathRecorder(PathRequest request);
    /// Electron `index` was emitted: its path starts at the electron's position, if it is
    /// one of the first request.maxPaths.
    void Emitted(std::int64_t index);
    /// After a step: the electron's position, if it has moved far enough.
    void Stepped() {
        if (!on_) return;
        const engine::TVec2 p = engine::electron.pos;
        const double dx = p.x - last_.x, dy = p.y - last_.y;
        if (dx * dx + dy * dy >= least_) Keep(p);
    }
    /// The flight ended: its last point, how it ended and its energy.
    void Ended(engine::Fate fate, std::int64_t line);
    /// The paths kept so far.
    Paths Take();

  private:
    void Keep(engine::TVec2 p);
    Paths paths_;
    double least_;  // the tolerance squared
    bool on_ = false;
    Path current_;
    engine::TVec2 last_;
};

}  // namespace parts
