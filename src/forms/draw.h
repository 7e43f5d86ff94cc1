// The trajectory window: the zoom bar sets the scale, COMP runs a simulation and plots every
// electron's path pixel by pixel, STOP ends a run; the window draws the electrodes to scale.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include <cstdint>

#include "engine/engine.h"
#include "params/params.h"
#include "platform/form.h"

class TdrawForm : public platform::TForm {
  public:
    TdrawForm();

    QScrollBar* zoomBar;
    QLabel* velocityLabel;
    QPushButton* compButton;
    QPushButton* StopButton;

    void FormCreate();
    void zoomBarChange();
    void compButtonClick();
    void StopButtonClick();
    /// The drawing (electrodes and the paths since the last redraw) to the clipboard or a PNG.
    void copyPictureClick();
    void savePictureClick();

    void FormPaint() override;
    void FormResize() override;
    void FormActivate() override;

    /// The label's caption: "Velocity of e-: " and the speed, m/s; the surface under the label
    /// is erased to the window colour.
    void ShowVelocity(engine::extended speed);
};

extern TdrawForm* drawForm;

/// What a COMP run is doing, for the windows that follow it: the electron in flight and its
/// steps so far, and the parameters the run started with (with a point, as files write them).
struct RunInProgress {
    bool running = false;
    bool started = false;  ///< a run has started since the program did
    std::int64_t electron = -1, steps = 0;
    params::Texts texts;
};
extern RunInProgress runInProgress;

/// Emits electronCount electrons one after another and follows each one to a plate, plotting
/// every step on the trajectory window and pumping the window messages after it. The landing
/// tally follows the run. A flight that has not reached a plate after `stepLimit` steps is
/// given up and the next electron emitted (0: no limit, as COMP runs).
void RunSimulation(std::int64_t stepLimit = 0);
