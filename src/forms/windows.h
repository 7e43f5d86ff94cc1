// The program's windows: the parameter and trajectory windows made at start, in the program's
// order, and the results, sweep and time step check windows once each is first opened, all
// destroyed in one place.
#pragma once

/// Creates the parameter window (the first window, so the main window) and then the
/// trajectory window, and shows the main window: its show handler brings up the trajectory
/// window, then it comes up in front and takes the keyboard focus.
void OpenWindows();

/// Destroys the windows: those opened later (ending their workers), then the trajectory
/// window, then the parameter window.
void CloseWindows();
