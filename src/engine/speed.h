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
inline Memo<Radii, extended> lnRatio;       ///< ln(num / den), the radial field's radius ratio
inline Memo<std::int32_t, Step> plateStep;  ///< the plate lines' spacing for N = key
inline Memo<Position, double> angle;        ///< VecAngle of the last position asked for
}  // namespace memo

}  // namespace engine

namespace engine::speed {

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
