// The trajectory window: its controls, the zoom, COMP and STOP handlers, the electrode
// drawing, and the simulation run.
#include "forms/draw.h"

#include <QActionGroup>
#include <QMenu>
#include <QString>

#include <cstdint>

#include "engine/engine.h"
#include "engine/run.h"
#include "files/part.h"
#include "forms/draw_layout.h"
#include "forms/windows.h"
#include "numtext/numtext.h"
#include "params/diagnosis.h"
#include "picture/electrodes.h"
#include "picture/figure.h"
#include "platform/ask.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/guard.h"
#include "platform/pump.h"
#include "runs/paths.h"

using namespace engine;

TdrawForm::TdrawForm() {
    using namespace drawlayout;
    setObjectName("drawForm");
    SetDesign(kForm);

    zoomBar = AddScrollBar(kZoomBar, kZoomBarHeight, kZoomBarPosition);
    velocityLabel = AddLabel(kVelocityLabel);
    compButton = AddButton(kCompButton);
    StopButton = AddButton(kStopButton);
    setTabOrder(zoomBar, compButton);
    setTabOrder(compButton, StopButton);

    // Attached only now, after the stored position is in place: loading it is no change.
    platform::OnChange(zoomBar, [this] { zoomBarChange(); });
    compButton->setToolTip(
        "Runs the simulation: emits the electrons and plots each one's path.\n"
        "Right-click the window for the results (Ctrl+R), to copy or save the picture, and to\n"
        "give up a flight after a number of steps.");
    StopButton->setToolTip("Ends the run after its current step.");
    platform::OnClick(compButton, [this] { compButtonClick(); });
    platform::OnClick(StopButton, [this] { StopButtonClick(); });
    AddCommand("Results…", QKeySequence(Qt::CTRL | Qt::Key_R), [] { OpenResults(); });
    AddCommand("Copy picture", QKeySequence::Copy, [this] { copyPictureClick(); });
    AddCommand("Save picture…", QKeySequence::Save, [this] { savePictureClick(); });
    giveUpAction =
        AddCommand("Give up a flight after N steps…", QKeySequence(), [this] { giveUpClick(); });
    giveUpAction->setCheckable(true);
    AddCommand("Save figure…", QKeySequence(), [this] { saveFigureClick(); });
    // The integrator of the next COMP: a submenu of checked entries, one of them chosen.
    auto* integrators = new QMenu(QStringLiteral("Integrator"), this);
    auto* group = new QActionGroup(integrators);
    for (int k = 0; k < kIntegratorCount; ++k) {
        QAction* entry = integrators->addAction(QString::fromUtf8(kIntegratorNames[k]));
        entry->setCheckable(true);
        group->addAction(entry);
        const auto chosen = static_cast<Integrator>(k);
        QObject::connect(entry, &QAction::triggered, this, [this, chosen] {
            platform::Guard([this, chosen] { ChooseIntegrator(chosen); }, this);
        });
        integratorActions[k] = entry;
    }
    addAction(integrators->menuAction());
    ChooseIntegrator(Integrator::Model);

    FormCreate();
}

void TdrawForm::FormCreate() {
    zoomBarChange();
}

void TdrawForm::zoomBarChange() {
    zoom = ZoomAt(zoomBar->value());
    // The scale both ways: "2000 pixels per metre (0.5 mm a pixel)", three digits for the
    // millimetres, in the decimal separator of every other number.
    const std::string mm = numtext::SignificantToText(1000 / zoom, 3, numtext::DecimalSeparator());
    zoomBar->setToolTip(QString::fromStdString(numtext::RealToText(zoom) + " pixels per metre (" +
                                               mm + " mm a pixel)"));
    Refresh();
}

void TdrawForm::compButtonClick() {
    compButton->setEnabled(false);
    // Enabled again however the run ends: normally, by STOP, or by an error.
    struct Enable {
        QPushButton* button;
        ~Enable() { button->setEnabled(true); }
    } enable{compButton};
    RunSimulation(giveUpSteps);
}

void TdrawForm::StopButtonClick() {
    stopRequested = true;
}

void TdrawForm::copyPictureClick() {
    platform::CopyToClipboard(Surface().Image());
}

void TdrawForm::savePictureClick() {
    const std::string path =
        platform::AskSaveFileName("Save picture", "PNG pictures (*.png)", "valtrune.png");
    if (path.empty()) return;
    platform::SavePicture(path, Surface().Image());
}

void TdrawForm::giveUpClick() {
    // The check mark follows the setting, not the click, also when the dialog is cancelled.
    giveUpAction->setChecked(giveUpSteps > 0);
    const auto steps = platform::AskNumber(
        {"Give up a flight",
         "Give up a flight that has not reached a plate after this many steps\n"
         "and go on with the next electron, from the next COMP on\n"
         "(0: never; a flight goes on until STOP):",
         giveUpSteps > 0 ? giveUpSteps : parts::kDefaultMaxSteps, 0, INT32_MAX});
    if (!steps) return;
    giveUpSteps = *steps;
    giveUpAction->setChecked(giveUpSteps > 0);
    giveUpAction->setText(QString::fromStdString(
        giveUpSteps > 0 ? "Give up a flight after " + std::to_string(giveUpSteps) + " steps…"
                        : "Give up a flight after N steps…"));
}

void TdrawForm::saveFigureClick() {
    const platform::SaveChoice choice = platform::AskSaveFileChoice(
        "Save figure", "SVG drawings (*.svg);;PDF documents (*.pdf)", "valtrune.svg");
    if (choice.path.empty()) return;
    // The suffix decides, then the filter chosen.
    std::string suffix = choice.path.size() >= 4 ? choice.path.substr(choice.path.size() - 4) : "";
    for (char& ch : suffix)
        ch = static_cast<char>(ch >= 'A' && ch <= 'Z' ? ch - 'A' + 'a' : ch);
    const bool pdf = suffix == ".pdf" || (suffix != ".svg" && choice.filter.rfind("PDF", 0) == 0);
    parts::Setup setup = figureSetup;
    parts::Frame frame = figureFrame;
    if (frame.zoom == 0) {
        // No run yet: the electrodes of the parameters accepted, in this window's frame.
        setup.texts = params::AcceptedTexts();
        setup.integrator = integratorChoice;
        frame = {Width(), Height(), static_cast<int>(zoom)};
    }
    const picture::Figure figure =
        picture::MakeFigure(setup, frame, figurePaths, picture::ColourBy::Energy);
    platform::SaveText(choice.path, pdf ? picture::FigurePdf(figure) : picture::FigureSvg(figure));
}

void TdrawForm::ChooseIntegrator(Integrator chosen) {
    integratorChoice = chosen;
    for (int k = 0; k < kIntegratorCount; ++k)
        integratorActions[k]->setChecked(static_cast<Integrator>(k) == chosen);
}

void TdrawForm::FormResize() {
    Refresh();
}

void TdrawForm::FormActivate() {
    Refresh();
}

void TdrawForm::FormPaint() {
    DrawElectrodes(Surface().Pixels(), Width() / 2, Height() / 2);
    ShowVelocity(emissionSpeed);
}

void TdrawForm::ShowVelocity(extended speed) {
    // The label is drawn over the surface, so a run's pixels that land on it show; writing its
    // caption paints its background, old extent and new, and hides them again.
    const QRect before = velocityLabel->geometry();
    platform::SetCaption(velocityLabel, "Velocity of e-: " + numtext::RealToText(speed));
    Surface().FillRect(before.united(velocityLabel->geometry()), Colour());
}

void RunSimulation(std::int64_t stepLimit) {
    // Every step plots one black pixel on the window and serves the window messages; the
    // paths of the first electrons are kept beside it for the figure, a point every pixel.
    const parts::Frame frame{drawForm->Width(), drawForm->Height(), static_cast<int>(zoom)};
    struct PlotAndPump : RunObserver {
        std::int32_t cx = drawForm->Width() / 2, cy = drawForm->Height() / 2;
        platform::Canvas& canvas = drawForm->Surface();
        parts::PathRecorder recorder;
        explicit PlotAndPump(const parts::PathRequest& request) : recorder(request) {}
        void Emitted(std::int64_t index) override {
            runInProgress.electron = index;
            runInProgress.steps = 0;
            recorder.Emitted(index);
        }
        void Stepped() override {
            ++runInProgress.steps;
            const Pixel p = ElectronPixel(cx, cy);
            canvas.SetPixel(p.x, p.y, QColor(0, 0, 0));
            recorder.Stepped();
            platform::Pump();
        }
        void Ended(std::int64_t, Fate fate, std::int64_t line, std::int64_t) override {
            recorder.Ended(fate, line);
        }
    } plotAndPump({parts::kDefaultMaxPaths, frame.zoom > 0 ? 1.0 / frame.zoom : 0.001});
    // Whatever ends the run, the figure has the paths kept until then.
    struct KeepPaths {
        PlotAndPump& plot;
        parts::Frame frame;
        ~KeepPaths() {
            try {
                drawForm->figureSetup = {runInProgress.texts, runInProgress.stepLimit,
                                         runInProgress.integrator, false};
                drawForm->figureFrame = frame;
                drawForm->figurePaths = plot.recorder.Take();
            } catch (...) {
                // Out of memory: the figure keeps no paths.
                drawForm->figurePaths = {};
            }
        }
    } keepPaths{plotAndPump, frame};
    runInProgress = {};
    runInProgress.running = runInProgress.started = true;
    runInProgress.texts = params::AcceptedTexts();
    runInProgress.stepLimit = stepLimit;
    engine::integrator = drawForm->integratorChoice;
    runInProgress.integrator = engine::integrator;
    runInProgress.warnings =
        params::SetupWarnings(params::CurrentValues(), stepLimit, numtext::DecimalSeparator());
    {
        // What the run has drawn reaches the screen at once when it ends, however it ends,
        // the run already shown as ended.
        struct Flush {
            ~Flush() { platform::FlushSurfaces(); }
        } flush;
        struct Ended {
            ~Ended() { runInProgress.running = false; }
        } ended;
        platform::StartPumping();
        try {
            RunElectrons(plotAndPump, WholeRun(), stepLimit);
        } catch (const core::SystemError& e) {
            // For the results window: the error and, for its known cause, the parameters and
            // the electron as the failing step had them.
            runInProgress.error = core::Failure::Of(e);
            runInProgress.errorValues = params::CurrentValues();
            runInProgress.errorAt = electron.pos;
            throw;
        }
    }
    drawForm->ShowVelocity(VecLength(electron.vel));
}
