// The trajectory window: the zoom bar sets the scale, COMP runs a simulation and plots every
// electron's path pixel by pixel, STOP ends a run; the window draws the electrodes to scale.
#pragma once

#include <QLabel>
#include <QPushButton>
#include <QScrollBar>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "engine/integrator.h"
#include "files/part.h"
#include "params/params.h"
#include "platform/form.h"

class TdrawForm : public platform::TForm {
  public:
    TdrawForm();

    QScrollBar* zoomBar;
    QLabel* velocityLabel;
    QPushButton* compButton;
    QPushButton* StopButton;
    /// The context menu's "Give up a flight after N steps…", checked while it is on.
    QAction* giveUpAction;
    /// The steps after which a COMP run gives up a flight that has not reached a plate and goes
    /// on with the next electron; 0 (as at start): never, a flight goes on until STOP.
    std::int64_t giveUpSteps = 0;
    /// The integrator the next COMP runs with (the model's at start), and the context menu's
    /// "Integrator" entries, the chosen one checked.
    engine::Integrator integratorChoice = engine::Integrator::Model;
    QAction* integratorActions[engine::kIntegratorCount] = {};
    /// Chooses the integrator of the next COMP and checks its entry.
    void ChooseIntegrator(engine::Integrator integrator);

    void FormCreate();
    void zoomBarChange();
    void compButtonClick();
    void StopButtonClick();
    /// The drawing (electrodes and the paths since the last redraw) to the clipboard or a PNG.
    void copyPictureClick();
    void savePictureClick();
    /// Asks for the steps after which a flight is given up (0 turns it off); applies from the
    /// next COMP.
    void giveUpClick();
    /// Writes the last COMP run's figure (its electrodes and the paths of its first
    /// electrons, see picture/figure.h) as an SVG drawing or a PDF page, the format by the
    /// name's suffix or the filter chosen.
    void saveFigureClick();
    /// The last COMP run's setup, the frame it plotted on and its kept paths (no paths and
    /// the accepted parameters before any run).
    parts::Setup figureSetup;
    parts::Frame figureFrame;
    parts::Paths figurePaths;

    void FormPaint() override;
    void FormResize() override;
    void FormActivate() override;

    /// The label's caption: "Velocity of e-: " and the speed, m/s; the surface under the label
    /// is erased to the window colour.
    void ShowVelocity(engine::extended speed);
};

/// Emits electronCount electrons one after another and follows each one to a plate, plotting
/// every step on the trajectory window and pumping the window messages after it. The landing
/// tally follows the run. A flight that has not reached a plate after `stepLimit` steps is
/// given up and the next electron emitted (0: no limit, as COMP runs).
void RunSimulation(std::int64_t stepLimit = 0);
