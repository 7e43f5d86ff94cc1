#include "forms/draw.h"

#include <cstdint>

#include "engine/engine.h"
#include "forms/draw_layout.h"
#include "numtext/numtext.h"
#include "platform/controls.h"
#include "platform/pump.h"

using namespace engine;

TdrawForm* drawForm = nullptr;

namespace {

// Pixel arithmetic of the screen mapping wraps at 32 bits, as the coordinates themselves do.
std::int32_t Wrap(std::int64_t v) {
    return static_cast<std::int32_t>(v);
}

}  // namespace

TdrawForm::TdrawForm() {
    using namespace drawlayout;
    setObjectName("drawForm");
    SetDesign(kLeft, kTop, kOuterWidth, kOuterHeight, kCaption, kFont, kFontHeight);

    zoomBar = new QScrollBar(Qt::Horizontal, this);
    zoomBar->setObjectName("zoomBar");
    zoomBar->setRange(0, 100);
    zoomBar->setSingleStep(1);
    zoomBar->setPageStep(1);
    platform::TakeKeys(zoomBar);
    zoomBar->setValue(kZoomBarPosition);
    AlignTop(zoomBar, kZoomBarHeight);

    velocityLabel = new QLabel(QString::fromUtf8(kVelocityLabel.caption), this);
    velocityLabel->setObjectName(kVelocityLabel.name);
    velocityLabel->setAutoFillBackground(true);
    velocityLabel->move(Scaled(kVelocityLabel.left), Scaled(kVelocityLabel.top));
    velocityLabel->adjustSize();

    for (auto [button, c] :
         {std::pair{&compButton, kCompButton}, std::pair{&StopButton, kStopButton}})
        *button = AddButton(c.name, c.caption, c.left, c.top, c.width, c.height);
    setTabOrder(zoomBar, compButton);
    setTabOrder(compButton, StopButton);

    // Attached only now, after the stored position is in place: loading it is no change.
    platform::OnChange(zoomBar, [this] { zoomBarChange(); });
    platform::OnClick(compButton, [this] { compButtonClick(); });
    platform::OnClick(StopButton, [this] { StopButtonClick(); });

    FormCreate();
}

void TdrawForm::FormCreate() {
    zoomBarChange();
}

void TdrawForm::zoomBarChange() {
    zoom = (static_cast<extended>(zoomBar->value()) + 10) * 100;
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
        const std::int32_t l = Wrap(std::int64_t{cx} - d), t = Wrap(std::int64_t{cy} - d);
        const std::int32_t r = Wrap(std::int64_t{cx} + d), b = Wrap(std::int64_t{cy} + d);
        const auto sum = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(l) + static_cast<std::uint32_t>(t) +
            static_cast<std::uint32_t>(r) + static_cast<std::uint32_t>(b));
        if (sum < 32768) canvas.Ellipse(l, t, r, b);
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
        const extended c = Cos(alpha), s = Sin(alpha);
        const std::int32_t x0 = Wrap(std::int64_t{cx} + offset(c, collectorStart));
        const std::int32_t y0 = Wrap(std::int64_t{cy} - offset(s, collectorStart));
        const std::int32_t x1 = Wrap(std::int64_t{cx} + offset(c, collectorEnd));
        const std::int32_t y1 = Wrap(std::int64_t{cy} - offset(s, collectorEnd));
        canvas.MoveTo(x0, y0);
        canvas.LineTo(x1, y1);
    };
    canvas.SetPenColour(QColor(0, 0, 0));
    for (std::int32_t i = 0; i < n; ++i)
        plate(CollectorAngle(i));
    canvas.SetPenColour(QColor(0, 0, 255));
    for (std::int32_t j = 0; j < n; ++j)
        plate(DeflectorAngle(j));

    platform::SetCaption(velocityLabel, "Velocity of e-: " + numtext::RealToText(emissionSpeed));
}

void RunSimulation() {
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
    while (remaining > 0) {
        EmitElectron(sign);
        do {
            const TVec2 F = FieldAt(electron);
            StepElectron(electron, F);
            const std::int32_t px = TruncLow32(zoom * electron.pos.x);
            const std::int32_t py = TruncLow32(zoom * electron.pos.y);
            canvas.SetPixel(Wrap(std::int64_t{cx} + px), Wrap(std::int64_t{cy} - py), black);
            platform::Pump();
        } while (!NearPlate(VecAngle(electron.pos)) && !stopRequested);
        if (stopRequested) break;
        --remaining;
    }
    platform::SetCaption(drawForm->velocityLabel,
                         "Velocity of e-: " + numtext::RealToText(VecLength(electron.vel)));
}
