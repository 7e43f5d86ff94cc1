// The x87 operations that the engine's arithmetic and the windows' pixel mapping share:
// sine and cosine as the processor gives them, the checked product, and truncation and
// rounding to the low 32 bits of a 64-bit integer. Each raises the system's arithmetic
// errors exactly where the processor would fault.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/core.h"

namespace core {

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

/// Truncation towards zero into the 64-bit integer range; outside it, an invalid operation.
inline std::int64_t Trunc64(extended v) {
    if (!(v > -twoTo63 - 1 && v < twoTo63)) RaiseInvalid();
    return TruncInRange(v);
}

/// The processor's own sine and cosine (fsincos), which reduce the argument exactly for
/// magnitudes below 2^63; glibc's sincosl gives the same values at several times the cost.
inline void ProcessorSinCos(extended x, extended& s, extended& c) {
    extended sv, cv;
    asm("fsincos" : "=t"(cv), "=u"(sv) : "0"(x));
    s = sv;
    c = cv;
}

/// Sine and cosine as the processor gives them: 0 for a magnitude of 2^63 or more.
inline void SinCos(extended x, extended& s, extended& c) {
    // Beyond 2^63 the processor leaves the argument unreduced, and the result is taken as 0.
    if (std::fabs(x) >= twoTo63) {
        s = c = 0;
        return;
    }
    ProcessorSinCos(x, s, c);
}

/// a * b in extended precision; a result beyond the extended range is an overflow. The
/// result is compared with infinity (a 32-bit constant) rather than LDBL_MAX (an 80-bit load).
inline extended CheckedMul(extended a, extended b) {
    const extended r = a * b;
    if (std::fabs(r) == std::numeric_limits<extended>::infinity()) RaiseOverflow();
    return r;
}

/// The low 32 bits of a value truncated towards zero to a 64-bit integer; outside the 64-bit
/// range, an invalid operation.
inline std::int32_t TruncLow32(extended v) {
    return static_cast<std::int32_t>(Trunc64(v));
}

/// The same, rounded to the nearest integer with ties to even.
inline std::int32_t RoundLow32(extended v) {
    // Ties to even, as the default rounding mode does; the range is that of the rounded value.
    // rint is nearbyint but for the inexact flag, which nothing reads, and it is one
    // instruction where nearbyint saves and restores the floating point environment.
    const extended r = std::rint(v);
    if (!(r >= -twoTo63 && r < twoTo63)) RaiseInvalid();
    return static_cast<std::int32_t>(static_cast<std::int64_t>(r));
}

}  // namespace core
