// The exact sum: 64-bit limbs over the binary exponents the values reach, grown as needed.
#include "engine/exactsum.h"

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace engine {

using core::extended;

namespace {
__extension__ typedef unsigned __int128 UInt128;

/// Extended values lie between 2^-16446 and 2^16384: limbs -258 ... 256, and a sum of them
/// a limb or two above. Texts beyond this are not sums.
constexpr long long kMaxLimb = 300;

/// Floor division of a by 64.
std::int64_t LimbOf(std::int64_t bit) {
    return bit >= 0 ? bit / 64 : -((-bit + 63) / 64);
}
}  // namespace

void ExactSum::AddAt(std::int64_t limb, std::uint64_t low, std::uint64_t high) {
    UInt128 bits = static_cast<UInt128>(high) << 64 | low;
    if (bits == 0) return;
    if (limbs_.empty()) {
        low_ = limb;
        limbs_.push_back(0);
    }
    if (limb < low_) {
        limbs_.insert(limbs_.begin(), static_cast<std::size_t>(low_ - limb), 0);
        low_ = limb;
    }
    auto i = static_cast<std::size_t>(limb - low_);
    while (bits != 0) {
        if (i >= limbs_.size()) limbs_.resize(i + 1, 0);
        const UInt128 sum = static_cast<UInt128>(limbs_[i]) + static_cast<std::uint64_t>(bits);
        limbs_[i] = static_cast<std::uint64_t>(sum);
        bits = (bits >> 64) + (sum >> 64);
        ++i;
    }
}

void ExactSum::Trim() {
    std::size_t lead = 0;
    while (lead < limbs_.size() && limbs_[lead] == 0)
        ++lead;
    if (lead == limbs_.size()) {
        limbs_.clear();
        low_ = 0;
        return;
    }
    limbs_.erase(limbs_.begin(), limbs_.begin() + static_cast<std::ptrdiff_t>(lead));
    low_ += static_cast<std::int64_t>(lead);
    while (limbs_.back() == 0)
        limbs_.pop_back();
}

void ExactSum::Add(extended value) {
    if (!(value >= 0) || std::isinf(value))
        throw std::invalid_argument("an exact sum takes finite values of at least 0");
    if (value == 0) return;
    int exponent;
    const extended fraction = std::frexp(value, &exponent);  // value = fraction * 2^exponent
    // The 64-bit significand as an integer: value = mantissa * 2^(exponent - 64), exactly.
    const auto mantissa = static_cast<std::uint64_t>(std::ldexp(fraction, 64));
    const std::int64_t bit = static_cast<std::int64_t>(exponent) - 64;
    const std::int64_t limb = LimbOf(bit);
    const UInt128 bits = static_cast<UInt128>(mantissa) << (bit - 64 * limb);
    AddAt(limb, static_cast<std::uint64_t>(bits), static_cast<std::uint64_t>(bits >> 64));
    Trim();
}

void ExactSum::Add(const ExactSum& other) {
    if (&other == this) {
        const ExactSum copy = other;
        Add(copy);
        return;
    }
    for (std::size_t i = 0; i < other.limbs_.size(); ++i)
        AddAt(other.low_ + static_cast<std::int64_t>(i), other.limbs_[i], 0);
    Trim();
}

extended ExactSum::Value() const {
    if (limbs_.empty()) return 0;
    // The top 64 bits, the next bit and whether anything below it is set.
    const std::size_t top = limbs_.size() - 1;
    const int lead = __builtin_clzll(limbs_[top]);
    auto bitsBelow = [&](std::size_t limb, int shift) -> std::uint64_t {  // limb's bits << shift
        if (shift == 0) return limbs_[limb];
        std::uint64_t v = limbs_[limb] << shift;
        if (limb > 0) v |= limbs_[limb - 1] >> (64 - shift);
        return v;
    };
    std::uint64_t mantissa = bitsBelow(top, lead);
    // The 64 bits below the mantissa.
    std::uint64_t rest = 0;
    bool sticky = false;
    if (top > 0) {
        rest = bitsBelow(top - 1, lead);
        // Below `rest`: every limb under top - 2, and the bits of limb top - 2 that `rest`
        // did not take (all of them when lead is 0).
        for (std::size_t i = 0; i + 2 < top; ++i)
            sticky |= limbs_[i] != 0;
        if (top >= 2) sticky |= (lead == 0 ? limbs_[top - 2] : limbs_[top - 2] << lead) != 0;
    }
    const bool round = (rest >> 63) != 0;
    sticky |= (rest << 1) != 0;
    // The mantissa's lowest bit stands for 2^(64 * (low_ + top) - lead).
    std::int64_t exponent = 64 * (low_ + static_cast<std::int64_t>(top)) - lead;
    if (round && (sticky || (mantissa & 1))) {
        if (++mantissa == 0) {  // carried out of the top: 2^64
            mantissa = std::uint64_t{1} << 63;
            ++exponent;
        }
    }
    return std::ldexp(static_cast<extended>(mantissa), static_cast<int>(exponent));
}

std::string ExactSum::ToText() const {
    if (limbs_.empty()) return "0";
    std::string text = std::to_string(low_);
    char hex[24];
    for (std::uint64_t limb : limbs_) {
        std::snprintf(hex, sizeof hex, ":%llx", static_cast<unsigned long long>(limb));
        text += hex;
    }
    return text;
}

std::optional<ExactSum> ExactSum::FromText(const std::string& text) {
    ExactSum sum;
    if (text == "0") return sum;
    const char* p = text.c_str();
    char* end = nullptr;
    errno = 0;
    const long long low = std::strtoll(p, &end, 10);
    if (end == p || errno != 0 || *end != ':' || low < -kMaxLimb || low > kMaxLimb)
        return std::nullopt;
    p = end;
    while (*p == ':') {
        ++p;
        if (!std::isxdigit(static_cast<unsigned char>(*p))) return std::nullopt;
        const unsigned long long limb = std::strtoull(p, &end, 16);
        if (errno != 0 || end - p > 16) return std::nullopt;
        sum.limbs_.push_back(limb);
        if (sum.limbs_.size() > 2 * kMaxLimb) return std::nullopt;
        p = end;
    }
    if (*p != '\0' || sum.limbs_.empty() || sum.limbs_.front() == 0 || sum.limbs_.back() == 0)
        return std::nullopt;
    sum.low_ = low;
    return sum;
}

}  // namespace engine
