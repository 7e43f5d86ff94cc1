// The trajectory window: its controls, the zoom, COMP and STOP handlers, the electrode
// drawing, and the simulation run.
#include "forms/draw.h"

#include <QString>

#include <cstdint>

#include "engine/engine.h"
#include "engine/tally.h"
#include "forms/draw_layout.h"
#include "forms/results.h"
#include "numtext/numtext.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/pump.h"

using namespace engine;

TdrawForm* drawForm = nullptr;

namespace {

struct Pixel {
    std::int32_t x, y;
};

// The screen mapping: the pixel at the model offset (dx, dy) pixels from the plot origin
// (cx, cy), the y axis pointing up the screen. The sums wrap at 32 bits, as the coordinates
// themselves do.
Pixel ScreenPoint(std::int32_t cx, std::int32_t cy, std::int32_t dx, std::int32_t dy) {
    return {static_cast<std::int32_t>(std::int64_t{cx} + dx),
            static_cast<std::int32_t>(std::int64_t{cy} - dy)};
}

}  // namespace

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
    platform::OnClick(compButton, [this] { compButtonClick(); });
    platform::OnClick(StopButton, [this] { StopButtonClick(); });
    AddCommand("Results…", QKeySequence(Qt::CTRL | Qt::Key_R), [] { OpenResults(); });
    AddCommand("Copy picture", QKeySequence::Copy, [this] { copyPictureClick(); });
    AddCommand("Save picture…", QKeySequence::Save, [this] { savePictureClick(); });

    FormCreate();
}

void TdrawForm::FormCreate() {
    zoomBarChange();
}

void TdrawForm::zoomBarChange() {
    zoom = (static_cast<extended>(zoomBar->value()) + 10) * 100;
    // The scale both ways: "2000 pixels per metre (0.5 mm a pixel)", three digits for the
    // millimetres, in the decimal separator of every other number.
    const QString mm = QString::number(static_cast<double>(1000 / zoom), 'g', 3)
                           .replace('.', QChar(numtext::DecimalSeparator()));
    zoomBar->setToolTip(QString::fromStdString(numtext::RealToText(zoom)) + " pixels per metre (" +
                        mm + " mm a pixel)");
    Refresh();
}

void TdrawForm::compButtonClick() {
    compButton->setEnabled(false);
    // Enabled again however the run ends: normally, by STOP, or by an error.
    struct Enable {
        QPushButton* button;
        ~Enable() { button->setEnabled(true); }
    } enable{compButton};
    RunSimulation();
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

void TdrawForm::FormResize() {
    Refresh();
}

void TdrawForm::FormActivate() {
    Refresh();
}

void TdrawForm::FormPaint() {
    platform::Canvas& canvas = Surface();
    const std::int32_t cx = Width() / 2, cy = Height() / 2;

    // A circle is drawn when the four corners of its box, added as 32-bit integers, stay
    // below 32768; the radius cancels out of that sum.
    auto circle = [&](extended radius) {
        const std::int32_t d = RoundLow32(CheckedMul(radius, zoom));
        const Pixel topLeft = ScreenPoint(cx, cy, -d, d), bottomRight = ScreenPoint(cx, cy, d, -d);
        const auto sum = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(topLeft.x) + static_cast<std::uint32_t>(topLeft.y) +
            static_cast<std::uint32_t>(bottomRight.x) + static_cast<std::uint32_t>(bottomRight.y));
        if (sum < 32768) canvas.Ellipse(topLeft.x, topLeft.y, bottomRight.x, bottomRight.y);
    };
    canvas.SetPenColour(QColor(255, 0, 0));
    circle(emitterRadius);
    canvas.SetPenColour(QColor(0, 0, 0));
    circle(acceleratorRadius);

    const std::int32_t n = collectorCount;
    // One coordinate of a plate line's end: trig * radius * zoom, rounded, off the centre.
    auto offset = [](extended trig, extended radius) {
        return RoundLow32(CheckedMul(CheckedMul(trig, radius), zoom));
    };
    auto plate = [&](double alpha) {
        extended s, c;
        SinCos(alpha, s, c);
        // In the order written: the first product that faults decides the error.
        const std::int32_t x0 = offset(c, collectorStart), y0 = offset(s, collectorStart);
        const std::int32_t x1 = offset(c, collectorEnd), y1 = offset(s, collectorEnd);
        const Pixel from = ScreenPoint(cx, cy, x0, y0), to = ScreenPoint(cx, cy, x1, y1);
        canvas.MoveTo(from.x, from.y);
        canvas.LineTo(to.x, to.y);
    };
    canvas.SetPenColour(QColor(0, 0, 0));
    for (std::int32_t i = 0; i < n; ++i)
        plate(CollectorAngle(i));
    canvas.SetPenColour(QColor(0, 0, 255));
    for (std::int32_t j = 0; j < n; ++j)
        plate(DeflectorAngle(j));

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
    const std::int32_t cx = drawForm->Width() / 2, cy = drawForm->Height() / 2;
    stopRequested = false;
    const extended sign = EmissionSign();
    std::int32_t remaining = electronCount;
    platform::Canvas& canvas = drawForm->Surface();
    const QColor black(0, 0, 0);
    // What the run has drawn reaches the screen at once when it ends, however it ends.
    struct Flush {
        ~Flush() { platform::FlushSurfaces(); }
    } flush;
    StartTally();
    try {
        while (remaining > 0) {
            EmitElectron(sign);
            TallyEmission();
            std::int64_t steps = 0;  // counted only against a limit: 0 is never reached again
            do {
                const TVec2 F = FieldAt(electron);
                StepElectron(electron, F);
                const std::int32_t px = TruncLow32(zoom * electron.pos.x);
                const std::int32_t py = TruncLow32(zoom * electron.pos.y);
                const Pixel p = ScreenPoint(cx, cy, px, py);
                canvas.SetPixel(p.x, p.y, black);
                platform::Pump();
            } while (!NearPlate(VecAngle(electron.pos)) && !stopRequested && ++steps != stepLimit);
            const std::int64_t line = PlateLine(VecAngle(electron.pos));
            if (line >= 0)
                TallyLanding(line);
            else if (stopRequested)
                TallyStop();
            else
                TallyNotLanded();
            if (stopRequested) break;
            --remaining;
        }
    } catch (...) {
        TallyError();
        throw;
    }
    drawForm->ShowVelocity(VecLength(electron.vel));
}
