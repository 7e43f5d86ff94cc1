#include "engine/engine.h"

#include <cmath>
#include <cstdint>

namespace engine {

namespace {

// Checked arithmetic. Every fault is detected from the operands before the result is used,
// so a routine that raises has made exactly the stores that come before the faulting one.
// No infinity or NaN ever enters the state: every value is finite when it is stored.

inline bool IsInf(extended v) {
    return std::fabs(v) > LDBL_MAX;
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

inline extended Mul(extended a, extended b) {
    const extended r = a * b;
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

/// Truncation towards zero into the 64-bit integer range; outside it, an invalid operation.
constexpr extended twoTo63 = 9223372036854775808.0L;
constexpr extended twoTo62 = twoTo63 / 2;

inline std::int64_t Trunc64(extended v) {
    if (!(v > -twoTo63 - 1 && v < twoTo63)) RaiseInvalid();
    // Next to the ends of the range, rounding could leave it (2^63 - 0.5 rounds to 2^63):
    // the plain truncating conversion there.
    if (std::fabs(v) >= twoTo62) return static_cast<std::int64_t>(v);
    // Rounded in the current mode (to nearest), then stepped towards zero where that went
    // past v: the same as a truncating conversion, without switching the x87 control word
    // twice for every step.
    std::int64_t r;
    asm("fistpll %0" : "=m"(r) : "t"(v) : "st");
    const extended back = static_cast<extended>(r);
    if (v >= 0 ? back > v : back < v) r += v >= 0 ? -1 : 1;
    return r;
}

// The memo of ln(rA / rE): a pure function of the two radii, recomputed whenever either
// changes, so the result is bit-identical to computing it on every call.
struct LnMemo {
    extended num = 0, den = 0, value = 0;
    bool valid = false;
};
LnMemo lnMemo;

inline extended LnRatio(extended num, extended den) {
    if (lnMemo.valid && lnMemo.num == num && lnMemo.den == den) return lnMemo.value;
    const extended value = Ln(Div(num, den));
    lnMemo = {num, den, value, true};
    return value;
}

// The memo of pi / N, the angle between neighbouring plate lines, for the last N.
struct StepMemo {
    std::int32_t n = 0;
    extended value = 0;
    extended inverse = 0;  ///< N / pi, only ever used for estimates
};
StepMemo stepMemo;

inline extended PlateStep(std::int32_t n) {
    if (n == stepMemo.n && n != 0) return stepMemo.value;
    const extended value = Div(pi, n);
    stepMemo = {n, value, n / pi};
    return value;
}

// The memo of the last polar angle: the plate test and the next step's field ask for the
// angle of the same, unmoved position.
struct AngleMemo {
    double x = 0, y = 0, value = 0;
    bool valid = false;
};
AngleMemo angleMemo;

double ComputeVecAngle(double x, double y) {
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

inline void Polar(extended length, extended angle, TVec2& out) {
    extended s, c;
    SinCos(angle, s, c);
    out.x = ToDouble(Mul(c, length));
    out.y = ToDouble(Mul(s, length));
}

// The two fields, inlined into the step's field evaluation.
inline extended Radial(extended r) {
    const extended u = accelerationVoltage;
    const extended rE = emitterRadius, rA = acceleratorRadius;
    if (rA > rE) return Div(u, Mul(r, LnRatio(rA, rE)));
    return Div(-u, Mul(r, LnRatio(rE, rA)));
}

inline extended Deflection(extended r) {
    if (collectorStart < collectorEnd && collectorStart < r && r < collectorEnd)
        return Div(deflectionVoltage, Div(Mul(pi, r), collectorCount));
    return 0;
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
    lnMemo = LnMemo{};
    stepMemo = StepMemo{};
    angleMemo = AngleMemo{};
}

extended EmissionSpeedOf(extended energy) {
    return Sqrt(Mul(Mul(energy, 2), chargeToMass));
}

void ComputeEmissionSpeed() {
    emissionSpeed = EmissionSpeedOf(emissionEnergy);
}

void SinCos(extended x, extended& s, extended& c) {
    // The processor's own sine and cosine. Its argument reduction covers magnitudes below
    // 2^63; beyond that it leaves the argument unreduced, and the result is taken as 0.
    if (std::fabs(x) >= twoTo63) {
        s = c = 0;
        return;
    }
    extended sv, cv;
    asm("fsincos" : "=t"(cv), "=u"(sv) : "0"(x));
    s = sv;
    c = cv;
}

extended Cos(extended x) {
    extended s, c;
    SinCos(x, s, c);
    return c;
}

extended Sin(extended x) {
    extended s, c;
    SinCos(x, s, c);
    return s;
}

extended CheckedMul(extended a, extended b) {
    return Mul(a, b);
}

std::int32_t TruncLow32(extended v) {
    return static_cast<std::int32_t>(Trunc64(v));
}

std::int32_t RoundLow32(extended v) {
    // Ties to even, as the default rounding mode does; the range is that of the rounded value.
    const extended r = std::nearbyint(v);
    if (!(r >= -twoTo63 && r < twoTo63)) RaiseInvalid();
    return static_cast<std::int32_t>(static_cast<std::int64_t>(r));
}

double CollectorAngle(std::int32_t i) {
    return ToDouble(Mul(Mul(PlateStep(collectorCount), i), 2));
}

double DeflectorAngle(std::int32_t j) {
    const extended n = collectorCount;
    return ToDouble(Div(Mul(j, twoPi), n) + Div(pi, n));
}

double VecAngle(TVec2 v) {
    // == treats -0 and +0 alike, and so does the angle: a zero x takes the axis cases and a
    // zero y gives atan(+-0) = +-0, which the added pi or 2pi absorbs.
    if (angleMemo.valid && angleMemo.x == v.x && angleMemo.y == v.y) return angleMemo.value;
    const double value = ComputeVecAngle(v.x, v.y);
    angleMemo = {v.x, v.y, value, true};
    return value;
}

double VecLength(TVec2 v) {
    const extended y = v.y, x = v.x;
    return ToDouble(Sqrt(y * y + x * x));
}

void PolarToVec(extended length, extended angle, TVec2& out) {
    Polar(length, angle, out);
}

TVec2 PolarToVec(extended length, extended angle) {
    TVec2 v;
    PolarToVec(length, angle, v);
    return v;
}

bool NearPlate(extended angle) {
    const std::int32_t n = collectorCount;
    if (n <= 0) return false;
    const extended step = PlateStep(n);
    const std::int64_t last = 2 * static_cast<std::int64_t>(n) - 1;
    // The distance angle - step * b, rounded at each operation, never increases with b, so
    // its magnitude is smallest next to where it changes sign: testing the lines around the
    // quotient angle / step decides the test exactly as testing every line from 0 up would.
    // The quotient only picks the lines, so the product with the memo's N / pi will do.
    const extended q = angle * stepMemo.inverse;
    std::int64_t b0;
    if (!(q > 0))
        b0 = 0;
    else if (q >= static_cast<extended>(last))
        b0 = last;
    else
        b0 = Trunc64(q);
    const std::int64_t lo = b0 - 1 < 0 ? 0 : b0 - 1;
    const std::int64_t hi = b0 + 2 > last ? last : b0 + 2;  // a margin of one line each way
    for (std::int64_t b = lo; b <= hi; ++b) {
        if (sensitivity > std::fabs(angle - step * static_cast<extended>(b))) return true;
    }
    return false;
}

extended RadialField(extended r) {
    return Radial(r);
}

extended DeflectionField(extended r) {
    return Deflection(r);
}

TVec2 FieldAt(const TElectronState& state) {
    const double theta = VecAngle(state.pos);
    const double r = VecLength(state.pos);
    // The sector index divides the double angle by the extended pi / N and truncates in
    // extended precision: on the positive x axis the angle is the double just below the
    // extended 2pi, and only an extended quotient stays below 2N there (sector 2N - 1).
    const extended sectorWidth = PlateStep(collectorCount);
    const std::int64_t k = Trunc64(Div(theta, sectorWidth));
    const extended direction = (k % 2 != 0) ? theta + halfPi : theta - halfPi;
    TVec2 d, rad;
    Polar(Deflection(r), direction, d);
    Polar(Radial(r), theta, rad);
    TVec2 f;
    f.y = ToDouble(static_cast<extended>(d.y) + rad.y);
    f.x = ToDouble(static_cast<extended>(d.x) + rad.x);
    return f;
}

void StepElectron(TElectronState& state, TVec2 F) {
    const extended dt = timeStep;
    const double dvy = ToDouble(Mul(Mul(chargeToMass, F.y), dt));
    const double dvx = ToDouble(Mul(Mul(chargeToMass, F.x), dt));
    state.vel.y = ToDouble(static_cast<extended>(state.vel.y) + dvy);
    state.vel.x = ToDouble(static_cast<extended>(state.vel.x) + dvx);
    state.pos.y = ToDouble(Mul(dt, state.vel.y) + state.pos.y);
    state.pos.x = ToDouble(Mul(dt, state.vel.x) + state.pos.x);
}

std::int32_t Draw(std::int32_t n) {
    randSeed = randSeed * 134775813u + 1u;
    return static_cast<std::int32_t>(
        (static_cast<std::uint64_t>(randSeed) * static_cast<std::uint32_t>(n)) >> 32);
}

extended EmissionSign() {
    return acceleratorRadius < emitterRadius ? -1 : 1;
}

void EmitElectron(extended sign) {
    const extended theta0 = Div(Draw(1000), 1000) * 2 * pi;
    PolarToVec(emitterRadius, theta0, electron.pos);
    const extended beta = Div(Draw(500) - 250, 500) * halfPi + theta0;
    PolarToVec(Mul(emissionSpeed, sign), beta, electron.vel);
}

}  // namespace engine
