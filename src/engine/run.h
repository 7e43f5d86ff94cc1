// A run: electrons emitted one after another, each followed step by step until its flight
// ends. The loop lives here and nowhere else; what a run shows or records is an observer's
// business: the trajectory window plots and pumps, the batch run and the workers plot on a
// bare surface, the tests record paths.
#pragma once

#include <cstdint>

#include "engine/engine.h"

namespace engine {

/// How a flight ended.
enum class Fate {
    Landed,   ///< within the sensitivity of a plate line's angle
    Stopped,  ///< STOP was pressed
    GivenUp,  ///< the step limit was reached
    Error,    ///< an arithmetic error ended the run
};

/// What a run reports as it goes. Every call may raise: the run then ends with that error,
/// counted as an arithmetic error if it is one.
class RunObserver {
  public:
    virtual ~RunObserver() = default;
    /// Electron `index` (of the whole run, from 0) was emitted: `electron` holds its start.
    virtual void Emitted(std::int64_t index) { (void)index; }
    /// After every step: `electron` holds the new state.
    virtual void Stepped() {}
    /// The flight of electron `index` ended; `line` is the plate line for a landing, else -1.
    /// `steps` is the number of steps it took.
    virtual void Ended(std::int64_t index, Fate fate, std::int64_t line, std::int64_t steps) {
        (void)index, (void)fate, (void)line, (void)steps;
    }
};

/// The electrons a run flies: `count` of them, from electron `first` of the whole run.
struct RunBlock {
    std::int64_t first = 0;
    std::int64_t count = 0;
};

/// The whole run: electronCount electrons from the current random state.
RunBlock WholeRun();

/// Flies a block of electrons, each until it is within the sensitivity of a plate, STOP is
/// requested, or (with a stepLimit above 0) it has taken stepLimit steps. Clears
/// stopRequested first and restarts the landing tally. Electron `first` is emitted as it is in
/// a run that flies every electron before it: the random generator is first advanced past
/// their draws. An error raised by a step or the observer ends the run (the tally says so)
/// and is raised again.
void RunElectrons(RunObserver& observer, RunBlock block, std::int64_t stepLimit = 0);

/// A pixel of a surface: x to the right, y down.
struct Pixel {
    std::int32_t x, y;
};
/// The pixel the electron in flight is plotted at on a surface whose plot origin is (cx, cy):
/// its position times zoom, each truncated towards zero to its low 32 bits, the y axis
/// pointing up the screen; the sums wrap at 32 bits. A product beyond the 64-bit range is an
/// invalid operation.
Pixel ElectronPixel(std::int32_t cx, std::int32_t cy);

/// Advances the random generator by `draws` draws, as that many calls of RandomDraw would.
void SkipDraws(std::uint64_t draws);
/// The draws a run makes for each electron it emits.
inline constexpr int kDrawsPerElectron = 2;

}  // namespace engine
