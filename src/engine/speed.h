// The engine's speed layer: shortcuts that the routines in engine.cpp take on every step, each
// bit-identical to the plain computation it replaces. bench/engine_bench measures a step
// against the bare chain of its own operations (and the old floor of one arc tangent and two
// sine/cosine pairs); speed_test checks every shortcut against the plain form at its edges.
// Internal to engine.cpp.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/core.h"
#include "engine/engine.h"

namespace engine::speed {

using core::extended;

using core::ProcessorSinCos;
using core::TruncInRange;
using core::twoTo62;
using core::twoTo63;

/// The first and last plate line b (0 ... 2N - 1) that can lie within the tolerance of
/// `angle`. The distance angle - step * b, rounded at each operation, never increases with b,
/// so its magnitude is smallest next to where it changes sign: the lines around the quotient
/// angle / step decide the test exactly as testing every line from 0 up would. The quotient
/// only picks the lines, so the product with N / pi will do; a margin of one line each way
/// covers its error.
struct LineWindow {
    std::int64_t lo, hi;
};
inline LineWindow PlateLinesNear(extended angle, std::int64_t last, extended inverseStep) {
    const extended q = angle * inverseStep;
    std::int64_t b0;
    if (!(q > 0))
        b0 = 0;
    else if (q >= static_cast<extended>(last))
        b0 = last;
    else
        b0 = TruncInRange(q);
    return {b0 - 1 < 0 ? 0 : b0 - 1, b0 + 2 > last ? last : b0 + 2};
}

}  // namespace engine::speed

namespace engine {

// ---- Memos of the engine's state, for speed: a value recomputed only when its key changes ----
// Each keeps the arguments it was computed from and is recomputed whenever they differ, so a
// value read from it is bit-identical to one computed afresh. ResetState clears them.
namespace memo {
/// A value and the key it was computed from.
template <typename Key, typename Value>
struct Memo {
    Key key{};
    Value value{};
    bool valid = false;
};
struct Radii {
    extended num = 0, den = 0;
    bool operator==(const Radii&) const = default;
};
struct Position {
    double x = 0, y = 0;
    bool operator==(const Position&) const = default;
};
struct Step {
    extended value = 0;    ///< pi / N, the angle between neighbouring plate lines
    extended inverse = 0;  ///< N / pi, only ever used for estimates
};
/// The exact bits of an extended value: its 64-bit significand, then its sign and exponent.
struct Bits {
    std::uint64_t significand = 0;
    std::uint16_t signExponent = 0;
    bool operator==(const Bits&) const = default;
};
struct Plates {
    std::int32_t n = 0;
    Bits sensitivity;
    bool operator==(const Plates&) const = default;
};
/// An extended value as an exact sum of two doubles, hi + lo, where one exists (every finite
/// value within the double exponent range), else the value itself: reading the pair costs two
/// 64-bit loads and an exact addition instead of an 80-bit load.
struct Exact {
    double hi = 0, lo = 0;
    extended value = 0;
    bool pair = false;
};
/// The extended parameters that a step reads, as exact pairs, keyed by their bits.
struct RadialKey {
    Bits u, rE, rA;
    bool operator==(const RadialKey&) const = default;
};
/// The radial field's U / (r * ln ratio) with the sign and the ratio chosen for the radii.
struct Radial {
    Exact u;        ///< U, or -U when the accelerator is not outside the emitter
    Exact lnRatio;  ///< ln(rA / rE), or ln(rE / rA)
};
struct RingKey {
    Bits start, end, voltage;
    bool operator==(const RingKey&) const = default;
};
/// The ring of plates and its voltage.
struct Ring {
    bool open = false;  ///< collectorStart < collectorEnd
    Exact start, end, voltage;
};
/// What the plate test of a double angle needs to answer "no line" in double arithmetic.
struct Screen {
    double inverseStep = 0;  ///< N / pi, rounded to double
    double lines = 0;        ///< 2N, the end of the range of quotients screened
    /// A distance from the nearest line, in units of pi / N, at or beyond which no line can be
    /// within the tolerance, however the quotient was rounded; -inf when no line ever is.
    double clear = 0;
    /// How far from a whole number the quotient must lie for its truncation to be the sector
    /// index: twice its error bound, which covers the extended quotient's error as well.
    double sectorMargin = 0;
};
inline Memo<Radii, extended> lnRatio;        ///< ln(num / den), the radial field's radius ratio
inline Memo<std::int32_t, Step> plateStep;   ///< the plate lines' spacing for N = key
inline Memo<Position, double> angle;         ///< VecAngle of the last position asked for
inline Memo<Plates, Screen> screen;          ///< the plate screen for N and the sensitivity
inline Memo<std::int32_t, Exact> exactStep;  ///< pi / N for N = key, as an exact pair
inline Memo<Bits, Exact> timeStep;           ///< timeStep
inline Memo<RadialKey, Radial> radial;       ///< the radial field's parameters
inline Memo<RingKey, Ring> ring;             ///< the deflection field's parameters

// ---- Copies that the x87 unit stored, for the next routine to load straight back ----
// A double handed from one routine to the next travels in an SSE register: stored by the x87
// unit, loaded into the register, stored again and loaded by the x87 unit, two trips through
// memory on the step's dependent chain where one would do. These hold the same doubles as the
// x87 unit stored them; a routine compares the double it is given with the copy, bit for bit,
// and loads the copy where they are the same, so what it computes is what it would compute
// from the double it was given.
inline TVec2 field;    ///< the field that FieldAt returned last
inline TVec2 stepped;  ///< the position that StepElectron stored last
}  // namespace memo

}  // namespace engine

namespace engine::speed {

/// The memo's value when it was computed from `key`, else compute(), remembered with its key.
/// A compute() that raises leaves the memo as it was. The value is handed out where it is
/// kept, valid until the memo is next asked.
template <typename Key, typename Value, typename Compute>
inline const Value& Recall(memo::Memo<Key, Value>& m, const Key& key, Compute compute) {
    if (m.valid && m.key == key) return m.value;
    const Value value = compute();
    m = {key, value, true};
    return m.value;
}

/// The same double, bit for bit: -0 is not +0, and a NaN is the same NaN.
inline bool SameBits(double a, double b) {
    std::uint64_t ua, ub;
    std::memcpy(&ua, &a, sizeof ua);
    std::memcpy(&ub, &b, sizeof ub);
    return ua == ub;
}

/// The double at `from`, loaded by the x87 unit itself.
inline extended LoadX87(const double& from) {
#if defined(__x86_64__) || defined(__i386__)
    extended v;
    asm("fldl %1" : "=t"(v) : "m"(from));
    return v;
#else
    return from;
#endif
}

/// `v` rounded to double, as a conversion to double rounds it, and stored at `to` by the x87
/// unit itself.
inline void StoreX87(double& to, extended v) {
#if defined(__x86_64__) || defined(__i386__)
    asm("fstpl %0" : "=m"(to) : "t"(v) : "st");
#else
    to = static_cast<double>(v);
#endif
}

/// `v` rounded to double and stored at `a` and at `b` by the x87 unit itself.
inline void StoreX87Twice(double& a, double& b, extended v) {
#if defined(__x86_64__) || defined(__i386__)
    asm("fstl %0\n\tfstpl %1" : "=m"(a), "=m"(b) : "t"(v) : "st");
#else
    a = b = static_cast<double>(v);
#endif
}

/// The bits of an extended value, read with integer loads: a memo keyed by a parameter's bits
/// costs no 80-bit load when the parameter has not changed.
inline memo::Bits BitsOf(const extended& v) {
    memo::Bits b;
    std::memcpy(&b.significand, &v, sizeof b.significand);
    std::memcpy(&b.signExponent, reinterpret_cast<const unsigned char*>(&v) + sizeof b.significand,
                sizeof b.signExponent);
    return b;
}

/// The pair for `v`. The sum is compared by its bits: -0 has no pair (-0 + +0 is +0).
inline memo::Exact ExactOf(extended v) {
    memo::Exact e;
    e.value = v;
    e.hi = static_cast<double>(v);
    if (!std::isfinite(e.hi)) return e;
    e.lo = static_cast<double>(v - e.hi);
    e.pair = BitsOf(static_cast<extended>(e.hi) + e.lo) == BitsOf(v);
    return e;
}
/// The value of an exact pair (or of the value kept where there is none).
inline extended ValueOf(const memo::Exact& e) {
    if (e.pair) return static_cast<extended>(e.hi) + e.lo;
    return e.value;
}
/// An extended parameter's pair, recomputed when the parameter's bits change.
inline const memo::Exact& ExactParameter(memo::Memo<memo::Bits, memo::Exact>& m,
                                         const extended& v) {
    return Recall(m, BitsOf(v), [&v] { return ExactOf(v); });
}

// The extended pi, 2pi and pi / 2 from the processor's own constant (fldpi, rounded to nearest
// as the control word rounds), instead of 80-bit loads from memory.
#if defined(__x86_64__) || defined(__i386__)
inline extended Pi() {
    extended p;
    asm("fldpi" : "=t"(p));
    return p;
}
#else
inline extended Pi() {
    return pi;
}
#endif
/// The arc tangent as the processor gives it: fpatan of x over 1, the instruction that the C
/// library's atanl executes, without the call and its 80-bit argument on the stack.
#if defined(__x86_64__) || defined(__i386__)
inline extended Atan(extended x) {
    extended a;
    asm("fpatan" : "=t"(a) : "0"(extended{1}), "u"(x) : "st(1)");
    return a;
}
#else
inline extended Atan(extended x) {
    return std::atan(x);
}
#endif
inline extended TwoPi() {
    return Pi() * 2;
}
inline extended HalfPi() {
    return Pi() * 0.5;
}

/// The screen of the plate test for N > 0 lines pairs and the tolerance `sensitivity`.
///
/// The quotient q = angle * (N / pi), formed in double, lies within E = 2N * 2^-48 of the
/// exact angle / (pi / N) while it is in [0, 2N) (three roundings of 2^-53 and the extended
/// pi / N's 2^-64). A line b passes the extended test only when |angle - (pi / N) * b| is below
/// sensitivity * (1 + 2^-63) + 2^-61 (the product and the difference rounded at 2^-64, the
/// product at most 2pi), that is, only when |q - b| is below
/// E + (sensitivity * (1 + 2^-63) + 2^-61) * N / pi. `clear` is that bound with margin to spare,
/// rounded up.
inline memo::Screen ScreenOf(std::int32_t n, extended sensitivity) {
    const extended inverse = n / pi;
    const extended lines = 2 * static_cast<extended>(n);
    double clear = -INFINITY;
    if (sensitivity > 0) {
        const extended bound =
            (sensitivity * (1 + 0x1p-62L) + 0x1p-60L) * inverse * (1 + 0x1p-60L) + lines * 0x1p-48L;
        clear = std::nextafter(static_cast<double>(bound), INFINITY);
    }
    return {static_cast<double>(inverse), static_cast<double>(lines), clear,
            static_cast<double>(lines * 0x1p-46L)};
}

/// The sector index of `angle` (the extended quotient angle / (pi / N), truncated) from the
/// double quotient where that lies clearly between two whole numbers; -1 where the extended
/// quotient must decide.
inline std::int64_t SectorOf(double angle, const memo::Screen& screen) {
    const double q = angle * screen.inverseStep;
    if (!(q >= 0 && q < screen.lines + 1)) return -1;
    const auto t = static_cast<std::int64_t>(q);
    const double f = q - static_cast<double>(t);
    if (!(f >= screen.sectorMargin && 1 - f >= screen.sectorMargin)) return -1;
    return t;
}

/// True when no plate line can be within the tolerance of `angle`; false when one may be or
/// the quotient lies outside the lines' range (NaN and infinities among them), where the
/// extended test decides. The distance from the nearest line 0 ... 2N - 1 is exact: q - t
/// and 1 - (q - t) round nothing in that range.
inline bool ClearOfPlates(double angle, const memo::Screen& screen) {
    const double q = angle * screen.inverseStep;
    if (!(q >= 0 && q < screen.lines)) return false;
    const double t = static_cast<double>(static_cast<std::int64_t>(q));
    const double f = q - t;
    const double distance = f < 0.5 || t == screen.lines - 1 ? f : 1 - f;
    return distance >= screen.clear;
}

}  // namespace engine::speed
