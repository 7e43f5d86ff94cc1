// The message pump a long computation calls between its steps.
#pragma once

#include <cstdint>

namespace platform {

/// Processes every pending window event (input, timers, posted events, repaints) and returns.
/// At most about 60 times a second it first refreshes the windows: each follows the run
/// (FormCatchUp), and what that changed, surfaces drawn on included, is painted. The time from
/// one refresh's start to the next one's is also at least ten times what the refresh took, so
/// following a run costs a bounded share of it however slow the windows are to follow.
/// Where it can tell that nothing is pending (see PumpChecks), it returns without a pass of the
/// event dispatcher; an event that arrives during a step is still served after that step.
void Pump();

/// A computation that pumps after its steps starts now, from windows that are up to date: its
/// first refresh is one update interval away, so one shorter than that is shown when it ends.
void StartPumping();

/// Shows every surface's pending changes now (at the end of a run, say).
void FlushSurfaces();

/// How often Pump was called, and how many of those calls made a full dispatcher pass. Safe to
/// call from any thread.
struct PumpCounts {
    std::uint64_t pumps = 0;
    std::uint64_t passes = 0;
};
PumpCounts GetPumpCounts();

/// Lets the pump check for pending events (on, the default) or makes it pass every time.
void SetPumpCheck(bool on);

/// Whether the pump checks: wanted, built with Qt's private headers, the Qt running is the one
/// built against and its dispatcher is Qt's Unix one.
bool PumpChecks();

}  // namespace platform
