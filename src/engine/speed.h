// The engine's speed layer: shortcuts that the routines in engine.cpp take on every step, each
// bit-identical to the plain computation it replaces. bench/engine_bench measures a step
// against its floor (one arc tangent and two sine/cosine pairs); engine_test checks every
// shortcut against the plain form at its edges. Internal to engine.cpp.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/core.h"
#include "engine/engine.h"

namespace engine::speed {

using core::extended;

inline constexpr extended twoTo63 = 9223372036854775808.0L;
inline constexpr extended twoTo62 = twoTo63 / 2;

/// Truncation towards zero of a value already known to lie in the 64-bit range. Rounded in
/// the current mode (to nearest), then stepped towards zero where that went past v: the same
/// as a truncating conversion, without switching the x87 control word twice for every step.
/// Next to the ends of the range rounding could leave it (2^63 - 0.5 rounds to 2^63): the
/// plain truncating conversion there.
inline std::int64_t TruncInRange(extended v) {
    if (std::fabs(v) >= twoTo62) return static_cast<std::int64_t>(v);
    std::int64_t r;
    asm("fistpll %0" : "=m"(r) : "t"(v) : "st");
    const extended back = static_cast<extended>(r);
    if (v >= 0 ? back > v : back < v) r += v >= 0 ? -1 : 1;
    return r;
}

/// The processor's own sine and cosine (fsincos), which reduce the argument exactly for
/// magnitudes below 2^63; glibc's sincosl gives the same values at several times the cost.
inline void ProcessorSinCos(extended x, extended& s, extended& c) {
    extended sv, cv;
    asm("fsincos" : "=t"(cv), "=u"(sv) : "0"(x));
    s = sv;
    c = cv;
}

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

// ---- The memos (engine.h): a value recomputed only when its key changes ----

/// The memo's value when it was computed from `key`, else compute(), remembered with its key.
/// A compute() that raises leaves the memo as it was.
template <typename Key, typename Value, typename Compute>
inline Value Recall(memo::Memo<Key, Value>& m, const Key& key, Compute compute) {
    if (m.valid && m.key == key) return m.value;
    const Value value = compute();
    m = {key, value, true};
    return value;
}

}  // namespace engine::speed
