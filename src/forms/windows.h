// The program's windows: the parameter and trajectory windows made at start, in the program's
// order, and the results, sweep and time step check windows once each is first opened, all
// destroyed in one place. The windows reach each other only through what is declared here:
// the window pointers and the state of the run are the application's, not any window's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/failure.h"
#include "engine/engine.h"
#include "engine/integrator.h"
#include "params/diagnosis.h"
#include "params/params.h"

namespace platform {
class TForm;
}
class TinputsForm;
class TdrawForm;
class TresultsForm;
class TsweepForm;
class TstepCheckForm;

/// The parameter window, the main window; made at start.
extern TinputsForm* inputsForm;
/// The trajectory window; made at start.
extern TdrawForm* drawForm;
/// The results, sweep and time step check windows: null until each is first opened.
extern TresultsForm* resultsForm;
extern TsweepForm* sweepForm;
extern TstepCheckForm* stepCheckForm;

/// What a COMP run is doing, for the windows that follow it: the electron in flight and its
/// steps so far, and the parameters the run started with (with a point, as files write them).
struct RunInProgress {
    bool running = false;
    bool started = false;  ///< a run has started since the program did
    std::int64_t electron = -1, steps = 0;
    params::Texts texts;
    std::int64_t stepLimit = 0;  ///< a flight is given up after this many steps; 0: never
    engine::Integrator integrator = engine::Integrator::Model;  ///< the run's integrator
    std::vector<std::string> warnings;  ///< what the run's setup does that cannot be meant
    core::Failure error;                ///< the error that ended the run; none when none
    /// What the error's known cause is found from: the values and the electron's position
    /// as the failing step had them.
    params::Values errorValues{};
    engine::TVec2 errorAt{};
};
/// Written by the trajectory window's run, read by the results window.
extern RunInProgress runInProgress;

/// Creates the parameter window (the first window, so the main window) and then the
/// trajectory window, and shows the main window: its show handler brings up the trajectory
/// window, then it comes up in front and takes the keyboard focus.
void OpenWindows();

/// Destroys the windows: those opened later (ending their workers), then the trajectory
/// window, then the parameter window.
void CloseWindows();

/// The trajectory window as the other windows see it: to bring it up and to redraw it.
platform::TForm& TrajectoryWindow();

/// The integrator the trajectory window's menu has chosen for the next COMP, and choosing one
/// there (a parameter file that names one).
engine::Integrator ChosenIntegrator();
void ChooseIntegrator(engine::Integrator integrator);

/// Opens the results window, creating it the first time.
void OpenResults();

/// Opens the sweep window, creating it the first time; its setup is the parameter window's.
void OpenSweep();

/// Opens the time step check's window, creating it the first time, and starts the check of a
/// setup (texts with a point).
void OpenStepCheck(const params::Texts& texts, engine::Integrator integrator);
