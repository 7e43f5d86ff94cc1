// The engine's routines, in the order of the model: checked arithmetic, the emission speed,
// the geometry, the field, the motion step and the emission. The shortcuts that make a step
// fast are in engine/speed.h; each is bit-identical to the plain computation.
#include "engine/engine.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/integrator.h"
#include "engine/speed.h"
#include "engine/tally.h"

namespace engine {

using core::RaiseDivideByZero;
using core::RaiseInvalid;
using core::RaiseOverflow;
using core::Trunc64;

namespace {

// Checked arithmetic. Every fault is detected from the operands before the result is used,
// so a routine that raises has made exactly the stores that come before the faulting one.
// No infinity or NaN ever enters the state: every value is finite when it is stored.

/// Beyond LDBL_MAX, that is, infinite: compared with infinity, which loads as a 32-bit
/// constant, where LDBL_MAX would be an 80-bit load.
inline bool IsInf(extended v) {
    return std::fabs(v) == std::numeric_limits<extended>::infinity();
}

inline extended Div(extended a, extended b) {
    if (b == 0) {
        if (a == 0) RaiseInvalid();
        RaiseDivideByZero();
    }
    const extended r = a / b;
    if (IsInf(r)) RaiseOverflow();
    return r;
}

/// Div for a divisor known not to be 0: only the overflow test is left.
inline extended DivNonZero(extended a, extended b) {
    const extended r = a / b;
    if (IsInf(r)) RaiseOverflow();
    return r;
}

inline extended Ln(extended x) {
    if (x < 0) RaiseInvalid();
    if (x == 0) RaiseDivideByZero();
    return std::log(x);
}

inline extended Sqrt(extended x) {
    if (x < 0) RaiseInvalid();
    return std::sqrt(x);
}

/// Rounds to double as a store does: an overflow raises and stores nothing.
inline double ToDouble(extended v) {
    const double d = static_cast<double>(v);
    if (std::isinf(d)) RaiseOverflow();
    return d;
}

/// pi / N, the angle between neighbouring plate lines, and N / pi.
inline const memo::Step& PlateStep(std::int32_t n) {
    return speed::Recall(memo::plateStep, n, [n] { return memo::Step{Div(pi, n), n / pi}; });
}

/// The plate screen for N > 0 and the sensitivity.
inline const memo::Screen& Screen(std::int32_t n) {
    return speed::Recall(memo::screen, {n, speed::BitsOf(sensitivity)},
                         [n] { return speed::ScreenOf(n, sensitivity); });
}

/// pi / N as an exact pair; N = 0 is a division by zero.
inline const memo::Exact& ExactStep(std::int32_t n) {
    return speed::Recall(memo::exactStep, n, [n] { return speed::ExactOf(Div(pi, n)); });
}

/// The radial field's parameters; radii whose ratio has no logarithm raise, as the field does.
inline const memo::Radial& RadialParameters() {
    const memo::RadialKey key{speed::BitsOf(accelerationVoltage), speed::BitsOf(emitterRadius),
                              speed::BitsOf(acceleratorRadius)};
    return speed::Recall(memo::radial, key, [] {
        const extended u = accelerationVoltage;
        const extended rE = emitterRadius, rA = acceleratorRadius;
        if (rA > rE) return memo::Radial{speed::ExactOf(u), speed::ExactOf(Ln(Div(rA, rE)))};
        return memo::Radial{speed::ExactOf(-u), speed::ExactOf(Ln(Div(rE, rA)))};
    });
}

/// The deflection field's parameters.
inline const memo::Ring& RingParameters() {
    const memo::RingKey key{speed::BitsOf(collectorStart), speed::BitsOf(collectorEnd),
                            speed::BitsOf(deflectionVoltage)};
    return speed::Recall(memo::ring, key, [] {
        return memo::Ring{collectorStart < collectorEnd, speed::ExactOf(collectorStart),
                          speed::ExactOf(collectorEnd), speed::ExactOf(deflectionVoltage)};
    });
}

}  // namespace

void ResetState() {
    emitterRadius = acceleratorRadius = collectorStart = collectorEnd = 0;
    collectorCount = 0;
    accelerationVoltage = deflectionVoltage = timeStep = 0;
    electronCount = 0;
    emissionEnergy = sensitivity = emissionSpeed = zoom = 0;
    stopRequested = false;
    electron = TElectronState{};
    randSeed = 0;
    integrator = Integrator::Model;
    memo::lnRatio = {};
    memo::plateStep = {};
    memo::angle = {};
    memo::screen = {};
    memo::exactStep = {};
    memo::timeStep = {};
    memo::radial = {};
    memo::ring = {};
    memo::field = {};
    memo::stepped = {};
    tally = {};
}

extended EmissionSpeedOf(extended energy) {
    return Sqrt(CheckedMul(CheckedMul(energy, 2), chargeToMass));
}

void ComputeEmissionSpeed() {
    emissionSpeed = EmissionSpeedOf(emissionEnergy);
}

double CollectorAngle(std::int32_t i) {
    return ToDouble(CheckedMul(CheckedMul(PlateStep(collectorCount).value, i), 2));
}

double DeflectorAngle(std::int32_t j) {
    const extended n = collectorCount;
    return ToDouble(Div(CheckedMul(j, twoPi), n) + Div(pi, n));
}

double plain::VecAngle(TVec2 v) {
    const double x = v.x, y = v.y;
    extended a;
    if (y > 0) {
        if (x == 0) return ToDouble(halfPi);
        a = std::atan(Div(y, x));
        if (x < 0) a += pi;
    } else {
        if (x == 0) return ToDouble(3 * halfPi);
        a = std::atan(Div(y, x));
        a += x > 0 ? twoPi : pi;
    }
    return ToDouble(a);
}

double VecAngle(TVec2 v) {
    // The plate test and the next step's field ask for the angle of the same, unmoved
    // position. The memo's == treats -0 and +0 alike, and so does the angle: a zero x takes
    // the axis cases and a zero y gives atan(+-0) = +-0, which the added pi or 2pi absorbs.
    // The key is compared and stored a component at a time: a position gathered into one
    // 16-byte value from the two registers it comes in would be read back before its halves
    // reach the cache, a stall on the way to the arc tangent.
    memo::Memo<memo::Position, double>& m = memo::angle;
    double x = v.x, y = v.y;
    asm("" : "+x"(x), "+x"(y));
    if (m.valid && m.key.x == x && m.key.y == y) return m.value;
    m.valid = false;  // until the value below is the key's
    if (x == 0) {
        m.value = static_cast<double>(y > 0 ? halfPi : 3 * halfPi);
    } else {
        // The position that the step has just stored, as the x87 unit stored it.
        extended ex, ey;
        if (speed::SameBits(x, memo::stepped.x) && speed::SameBits(y, memo::stepped.y)) {
            ey = speed::LoadX87(memo::stepped.y);
            ex = speed::LoadX87(memo::stepped.x);
        } else {
            ey = y;
            ex = x;
        }
        extended a = speed::Atan(DivNonZero(ey, ex));  // x is not 0
        if (y > 0) {
            if (x < 0) a += speed::Pi();
        } else {
            a += x > 0 ? speed::TwoPi() : speed::Pi();
        }
        // Within 3pi of 0: the conversion to double cannot overflow.
        speed::StoreX87(m.value, a);
    }
    m.key.x = x;
    m.key.y = y;
    m.valid = true;
    return m.value;
}

double VecLength(TVec2 v) {
    const extended y = v.y, x = v.x;
    return ToDouble(Sqrt(y * y + x * x));
}

void PolarToVec(extended length, extended angle, TVec2& out) {
    extended s, c;
    SinCos(angle, s, c);
    out.x = ToDouble(CheckedMul(c, length));
    out.y = ToDouble(CheckedMul(s, length));
}

bool NearPlate(extended angle) {
    return PlateLine(angle) >= 0;
}

bool NearPlate(double angle) {
    const std::int32_t n = collectorCount;
    if (n <= 0) return false;
    if (speed::ClearOfPlates(angle, Screen(n))) return false;
    return NearPlate(static_cast<extended>(angle));
}

std::int64_t PlateLine(extended angle) {
    // Line b lies at (pi / N) * b; the first line within the tolerance (strictly) decides.
    const std::int32_t n = collectorCount;
    if (n <= 0) return -1;
    const memo::Step step = PlateStep(n);
    auto within = [&](std::int64_t b) {
        return sensitivity > std::fabs(angle - step.value * static_cast<extended>(b));
    };
    const std::int64_t last = 2 * static_cast<std::int64_t>(n) - 1;
    const speed::LineWindow lines = speed::PlateLinesNear(angle, last, step.inverse);
    for (std::int64_t b = lines.lo; b <= lines.hi; ++b) {
        if (!within(b)) continue;
        // The lines within the tolerance are consecutive: the first of them may lie before
        // the window when the tolerance spans more than one line.
        while (b > 0 && within(b - 1))
            --b;
        return b;
    }
    return -1;
}

extended RadialField(extended r) {
    const extended u = accelerationVoltage;
    const extended rE = emitterRadius, rA = acceleratorRadius;
    auto lnRatio = [](extended num, extended den) {
        return speed::Recall(memo::lnRatio, {num, den}, [=] { return Ln(Div(num, den)); });
    };
    if (rA > rE) return Div(u, CheckedMul(r, lnRatio(rA, rE)));
    return Div(-u, CheckedMul(r, lnRatio(rE, rA)));
}

extended DeflectionField(extended r) {
    if (collectorStart < collectorEnd && collectorStart < r && r < collectorEnd)
        return Div(deflectionVoltage, Div(CheckedMul(pi, r), collectorCount));
    return 0;
}

TVec2 plain::FieldAt(const TElectronState& state) {
    const double theta = plain::VecAngle(state.pos);
    const double r = VecLength(state.pos);
    // The sector index divides the double angle by the extended pi / N and truncates in
    // extended precision: on the positive x axis the angle is the double just below the
    // extended 2pi, and only an extended quotient stays below 2N there (sector 2N - 1).
    const std::int64_t k = Trunc64(Div(theta, PlateStep(collectorCount).value));
    const extended direction = (k % 2 != 0) ? theta + halfPi : theta - halfPi;
    TVec2 d, rad;
    PolarToVec(DeflectionField(r), direction, d);
    PolarToVec(RadialField(r), theta, rad);
    TVec2 f;
    f.y = ToDouble(static_cast<extended>(d.y) + rad.y);
    f.x = ToDouble(static_cast<extended>(d.x) + rad.x);
    return f;
}

void plain::StepElectron(TElectronState& state, TVec2 F) {
    const extended dt = timeStep;
    const double dvy = ToDouble(CheckedMul(CheckedMul(chargeToMass, F.y), dt));
    const double dvx = ToDouble(CheckedMul(CheckedMul(chargeToMass, F.x), dt));
    state.vel.y = ToDouble(static_cast<extended>(state.vel.y) + dvy);
    state.vel.x = ToDouble(static_cast<extended>(state.vel.x) + dvx);
    state.pos.y = ToDouble(CheckedMul(dt, state.vel.y) + state.pos.y);
    state.pos.x = ToDouble(CheckedMul(dt, state.vel.x) + state.pos.x);
}

namespace {

// The fields as the step computes them: the same operations on the parameters read from their
// exact pairs.

extended StepDeflectionField(extended r) {
    const memo::Ring& ring = RingParameters();
    if (ring.open && speed::ValueOf(ring.start) < r && r < speed::ValueOf(ring.end))
        return Div(speed::ValueOf(ring.voltage), Div(CheckedMul(speed::Pi(), r), collectorCount));
    return 0;
}

extended StepRadialField(extended r) {
    const memo::Radial& radial = RadialParameters();
    return Div(speed::ValueOf(radial.u), CheckedMul(r, speed::ValueOf(radial.lnRatio)));
}

// The checked field and step: every fault raised where the model raises it. The unchecked ones
// below fall back to them wherever a fault may lie ahead.

[[gnu::noinline, gnu::cold]] TVec2 CheckedFieldAt(const TElectronState& state) {
    const double theta = VecAngle(state.pos);
    const double r = VecLength(state.pos);
    const std::int64_t k = Trunc64(Div(theta, speed::ValueOf(ExactStep(collectorCount))));
    const extended direction = (k % 2 != 0) ? theta + speed::HalfPi() : theta - speed::HalfPi();
    const extended deflection = StepDeflectionField(r);
    TVec2 d, rad;
    if (deflection == 0) {
        // No tangential field: its vector is a pair of zeros and cannot raise, so the radial
        // part may come first. Added to a non-zero component, a zero of either sign leaves it
        // as it is; the sine and cosine are needed only where a radial component is zero and
        // the signs of the zeros decide the sum's.
        PolarToVec(StepRadialField(r), theta, rad);
        if (rad.x != 0 && rad.y != 0) return rad;
        PolarToVec(deflection, direction, d);
    } else {
        PolarToVec(deflection, direction, d);
        PolarToVec(StepRadialField(r), theta, rad);
    }
    TVec2 f;
    f.y = ToDouble(static_cast<extended>(d.y) + rad.y);
    f.x = ToDouble(static_cast<extended>(d.x) + rad.x);
    return f;
}

[[gnu::noinline, gnu::cold]] void CheckedStepElectron(TElectronState& state, TVec2 F) {
    // The memo holds the time step exactly: the plain step is this step.
    plain::StepElectron(state, F);
}

/// The radial memo's key for the parameters as they are now.
inline memo::RadialKey RadialKeyNow() {
    return {speed::BitsOf(accelerationVoltage), speed::BitsOf(emitterRadius),
            speed::BitsOf(acceleratorRadius)};
}

}  // namespace

// Flattened: the routines it calls are inlined into it, the one place where the step's speed
// asks for that (engine/speed.h).
//
// Unchecked: the checked field's divisions, products and stores, without their tests. With a
// position whose squares fit, N != 0 (pi / N then is finite and non-zero, the quotient and the
// sector index in range) and radial parameters whose logarithm the checked field has already
// taken, every test that could fire leaves an infinity or a NaN in the field: a division by
// zero or an overflow in either field is carried by its non-zero sine and cosine into both
// components and through the sums. A field that is not finite is computed again, checked.
//
// The angle and the position come as the x87 unit stored them (VecAngle's memo, the state),
// and the field goes out the same way (memo::field), so that the step's dependent chain makes
// one trip through memory at each rounding to double and no more.
[[gnu::flatten]] TVec2 FieldAt(const TElectronState& state) {
    const double x = state.pos.x, y = state.pos.y;
    const std::int32_t n = collectorCount;
    const memo::Memo<memo::RadialKey, memo::Radial>& radialMemo = memo::radial;
    if (!(std::fabs(x) < 0x1p500 && std::fabs(y) < 0x1p500) || n == 0 || !radialMemo.valid ||
        !(radialMemo.key == RadialKeyNow()))
        return CheckedFieldAt(state);
    const memo::Radial& radial = radialMemo.value;
    const double theta = VecAngle(state.pos);
    const extended t = speed::LoadX87(memo::angle.value);  // theta, where VecAngle stored it
    const extended ey = speed::LoadX87(state.pos.y), ex = speed::LoadX87(state.pos.x);
    const double r = static_cast<double>(std::sqrt(ey * ey + ex * ex));
    // The sector from the double quotient where it is certain, else as the checked field does.
    std::int64_t k = n > 0 ? speed::SectorOf(theta, Screen(n)) : -1;
    if (k < 0) k = core::TruncInRange(theta / speed::ValueOf(ExactStep(n)));
    const memo::Ring& ring = RingParameters();
    const bool inRing = ring.open && speed::ValueOf(ring.start) < r && r < speed::ValueOf(ring.end);
    // Both sines and cosines first, each as soon as its angle is known, so that the work
    // below proceeds while they are computed.
    extended s, c, sd = 0, cd = 0;
    speed::ProcessorSinCos(t, s, c);  // theta lies in (0, 2pi]: no range rule to apply
    auto directionSinCos = [&] {
        const extended direction = (k % 2 != 0) ? t + speed::HalfPi() : t - speed::HalfPi();
        speed::ProcessorSinCos(direction, sd, cd);
    };
    if (inRing) directionSinCos();
    const extended deflection =
        inRing ? speed::ValueOf(ring.voltage) / ((speed::Pi() * r) / n) : extended{0};
    const extended radialField = speed::ValueOf(radial.u) / (r * speed::ValueOf(radial.lnRatio));
    TVec2& f = memo::field;
    speed::StoreX87(f.x, c * radialField);
    speed::StoreX87(f.y, s * radialField);
    if (!(deflection == 0 && f.x != 0 && f.y != 0)) {  // as in the checked field
        if (!inRing) directionSinCos();
        const double dx = static_cast<double>(cd * deflection);
        const double dy = static_cast<double>(sd * deflection);
        speed::StoreX87(f.y, static_cast<extended>(dy) + speed::LoadX87(f.y));
        speed::StoreX87(f.x, static_cast<extended>(dx) + speed::LoadX87(f.x));
    }
    const TVec2 field = f;
    if (!(std::isfinite(field.x) && std::isfinite(field.y))) return CheckedFieldAt(state);
    return field;
}

namespace {

/// The step from the field's components as extended values (F's, loaded where they are
/// quickest to reach), the positions stored by the x87 unit in the state and in memo::stepped.
/// false, with nothing changed, where a position is not finite.
[[gnu::always_inline]] inline bool StepFrom(TElectronState& state, extended fx, extended fy) {
    const extended dt = speed::ValueOf(speed::ExactParameter(memo::timeStep, timeStep));
    const double dvy = static_cast<double>(chargeToMass * fy * dt);
    const double dvx = static_cast<double>(chargeToMass * fx * dt);
    const double vy = static_cast<double>(static_cast<extended>(state.vel.y) + dvy);
    const double vx = static_cast<double>(static_cast<extended>(state.vel.x) + dvx);
    const TElectronState before = state;
    speed::StoreX87Twice(state.pos.y, memo::stepped.y, dt * vy + before.pos.y);
    speed::StoreX87Twice(state.pos.x, memo::stepped.x, dt * vx + before.pos.x);
    if (!(std::isfinite(state.pos.y) && std::isfinite(state.pos.x))) {
        state = before;
        return false;
    }
    state.vel = {vx, vy};
    return true;
}

}  // namespace

// Unchecked: the six values computed, the positions stored, and the step made again, checked,
// with its partial stores, from the state as it was where a position is not finite. Every test
// that could fire leaves an infinity or a NaN that reaches a position: an overflowing increment
// makes the velocity infinite, and an infinite velocity times the time step (0 included) is not
// finite.
void StepElectron(TElectronState& state, TVec2 F) {
    // The field as FieldAt stored it, where F is that field.
    const bool stored = speed::SameBits(F.x, memo::field.x) && speed::SameBits(F.y, memo::field.y);
    const bool done =
        stored ? StepFrom(state, speed::LoadX87(memo::field.x), speed::LoadX87(memo::field.y))
               : StepFrom(state, F.x, F.y);
    if (!done) CheckedStepElectron(state, F);
}

std::int32_t RandomDraw(std::int32_t n) {
    randSeed = randSeed * kRandomMultiplier + kRandomIncrement;
    return static_cast<std::int32_t>(
        (static_cast<std::uint64_t>(randSeed) * static_cast<std::uint32_t>(n)) >> 32);
}

extended EmissionSign() {
    return acceleratorRadius < emitterRadius ? -1 : 1;
}

void EmitElectron(extended sign) {
    const extended theta0 = Div(RandomDraw(kEmissionAngles), kEmissionAngles) * 2 * pi;
    PolarToVec(emitterRadius, theta0, electron.pos);
    const extended beta =
        Div(RandomDraw(kEmissionDirections) - kEmissionDirections / 2, kEmissionDirections) *
            halfPi +
        theta0;
    PolarToVec(CheckedMul(emissionSpeed, sign), beta, electron.vel);
}

}  // namespace engine
