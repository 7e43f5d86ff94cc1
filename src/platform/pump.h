// The message pump a long computation calls between its steps.
#pragma once

namespace platform {

/// Processes every pending window event (input, timers, posted events, repaints) and returns.
/// Surfaces drawn on since their last update are shown at most about 60 times a second.
void Pump();

/// Shows every surface's pending changes now (at the end of a run, say).
void FlushSurfaces();

}  // namespace platform
