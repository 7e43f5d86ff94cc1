// Number text: reading and writing numbers with the decimal separator of the user's locale.
//
// The final conversions between binary and decimal are glibc's strtold_l and snprintf under
// the "C" locale, both exact. Everything locale-dependent is done here by hand, and the
// process's global locale is never read or changed: the windows' toolkit may set it to the
// user's locale, which would otherwise change what strtold and snprintf accept and print.
#include "numtext/numtext.h"

#include <langinfo.h>
#include <locale.h>
#include <array>
#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace numtext {

namespace {

// ---- Process state: the decimal separator ----

/// The first character of the user's locale's decimal separator, '.' when it cannot be read.
char SeparatorOfUserLocale() {
    // The locale that governs numbers, as POSIX names it in the environment.
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
        const char* value = std::getenv(var);
        if (value != nullptr && value[0] != '\0') {
            name = value;
            break;
        }
    }
    if (name == nullptr) return '.';  // no locale named: the "C" locale
    locale_t loc = newlocale(LC_NUMERIC_MASK, name, static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr)) return '.';
    const char* radix = nl_langinfo_l(RADIXCHAR, loc);
    // A separator that is not a single-byte character (some locales use U+066B) cannot be
    // held in a char; those fall back to the point like an unreadable locale.
    char separator = '.';
    if (radix != nullptr && radix[0] != '\0' && static_cast<unsigned char>(radix[0]) < 0x80) {
        separator = radix[0];
    }
    freelocale(loc);
    return separator;
}

char& SeparatorState() {
    static char separator = SeparatorOfUserLocale();
    return separator;
}

// Reads the separator while the process starts, before any conversion asks for it.
[[maybe_unused]] const char separatorAtStart = SeparatorState();

// ---- Conversion environment ----

locale_t CLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

/// For the duration of one conversion: the "C" locale on this thread, rounding to nearest,
/// and no floating-point trap or flag that escapes to the caller. The engine's arithmetic
/// checks are not disturbed by whatever the conversion routines raise internally (for
/// example the overflow that strtold raises on purpose for an out-of-range text).
///
/// Saving and restoring the whole environment costs more than many a conversion, so in the
/// usual state (rounding to nearest, no trap enabled) only the flags are read before and those
/// the conversion raised are cleared after.
class ConversionScope {
  public:
    ConversionScope()
        : previousLocale_(uselocale(CLocale())),
          flags_(fetestexcept(FE_ALL_EXCEPT)),
          whole_(fegetround() != FE_TONEAREST || fegetexcept() != 0) {
        if (!whole_) return;
        feholdexcept(&previousEnv_);
        fesetround(FE_TONEAREST);
    }
    ~ConversionScope() {
        if (whole_) {
            fesetenv(&previousEnv_);
        } else if (const int raised = fetestexcept(FE_ALL_EXCEPT) & ~flags_; raised != 0) {
            feclearexcept(raised);
        }
        uselocale(previousLocale_);
    }
    ConversionScope(const ConversionScope&) = delete;
    ConversionScope& operator=(const ConversionScope&) = delete;

  private:
    locale_t previousLocale_;
    int flags_;
    bool whole_;
    fenv_t previousEnv_{};
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

[[noreturn]] void FailReal(std::string_view text) {
    throw core::ConvertError("'" + std::string(text) + "' is not a valid floating point value");
}

[[noreturn]] void FailInt(std::string_view text) {
    throw core::ConvertError("'" + std::string(text) + "' is not a valid integer value");
}

// ---- Reading real numbers ----

/// Exponent digits are taken only until their value reaches this; a digit after that is
/// left unread, so the text fails unless it ends there.
constexpr int kExponentDigitLimit = 500;

/// Significant digits handed to strtold. Every extended number and every midpoint between
/// two neighbours has an exact decimal expansion of fewer than 11600 significant digits
/// (the smallest midpoint is odd x 2^-16446), so keeping this many digits plus one non-zero
/// sticky digit for the rest rounds exactly as the full text would.
constexpr std::size_t kMaxSignificantDigits = 12000;

/// For a text with the value 0.d1d2... x 10^E and d1 non-zero: E above this is beyond the
/// extended range (the largest value is about 0.119 x 10^4933) ...
constexpr std::int64_t kMaxPointExponent = 4933;
/// ... and E below this is less than half the smallest denormal (about 3.6e-4951): zero.
constexpr std::int64_t kMinPointExponent = -4960;

}  // namespace

char DecimalSeparator() {
    return SeparatorState();
}

void SetDecimalSeparator(char separator) {
    SeparatorState() = separator;
}

void ReadDecimalSeparatorFromLocale() {
    SeparatorState() = SeparatorOfUserLocale();
}

extended TextToReal(std::string_view text) {
    return TextToReal(text, DecimalSeparator());
}

namespace {

/// A real number's text taken apart: its sign, its integer and fraction digits and its
/// exponent (capped, as the digits past the cap cannot matter).
struct ScannedReal {
    bool negative = false;
    std::string_view intDigits, fracDigits;
    int exponent = 0;
};

/// Takes a real number's text apart; raises ConvertError for a text that is not one.
ScannedReal ScanReal(std::string_view text, char separator) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ')
        ++i;

    ScannedReal r;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        r.negative = text[i] == '-';
        ++i;
    }

    const std::size_t intBegin = i;
    while (i < n && IsDigit(text[i]))
        ++i;
    r.intDigits = text.substr(intBegin, i - intBegin);

    bool hasSeparator = false;
    if (i < n && text[i] == separator) {
        hasSeparator = true;
        ++i;
        const std::size_t fracBegin = i;
        while (i < n && IsDigit(text[i]))
            ++i;
        r.fracDigits = text.substr(fracBegin, i - fracBegin);
    }
    if (r.intDigits.empty() && !hasSeparator) FailReal(text);

    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool exponentNegative = false;
        if (i < n && (text[i] == '+' || text[i] == '-')) {
            exponentNegative = text[i] == '-';
            ++i;
        }
        while (i < n && IsDigit(text[i]) && r.exponent < kExponentDigitLimit) {
            r.exponent = r.exponent * 10 + (text[i] - '0');
            ++i;
        }
        if (exponentNegative) r.exponent = -r.exponent;
    }

    while (i < n && text[i] == ' ')
        ++i;
    if (i != n) FailReal(text);
    return r;
}

/// The value of the scanned digits, rounded once: the significant digits (a 1 standing for any
/// cut off) with the exponent, converted by the C library. `text` is for the message.
extended ConvertScanned(std::string_view text, const ScannedReal& r) {
    // The digits as one string with the point after the integer digits; find the first
    // significant one and drop the trailing zeros.
    const std::size_t total = r.intDigits.size() + r.fracDigits.size();
    auto digitAt = [&](std::size_t k) {
        return k < r.intDigits.size() ? r.intDigits[k] : r.fracDigits[k - r.intDigits.size()];
    };
    std::size_t first = 0;
    while (first < total && digitAt(first) == '0')
        ++first;
    if (first == total) return r.negative ? -0.0L : 0.0L;
    std::size_t last = total;
    while (digitAt(last - 1) == '0')
        --last;

    // The value is 0.<digits first..last> x 10^pointExponent. The counts are at most the
    // text's length and the exponent at most 4999 in magnitude: no overflow in 64 bits.
    const std::int64_t pointExponent = static_cast<std::int64_t>(r.intDigits.size()) -
                                       static_cast<std::int64_t>(first) + r.exponent;
    if (pointExponent > kMaxPointExponent) FailReal(text);
    if (pointExponent < kMinPointExponent) return r.negative ? -0.0L : 0.0L;

    std::string normalised;
    const std::size_t significant = last - first;
    const std::size_t kept =
        significant < kMaxSignificantDigits ? significant : kMaxSignificantDigits;
    normalised.reserve(kept + 32);
    if (r.negative) normalised += '-';
    normalised += "0.";
    for (std::size_t k = first; k < first + kept; ++k)
        normalised += digitAt(k);
    if (kept < significant) normalised += '1';  // the dropped digits end in a non-zero one
    normalised += 'e';
    normalised += std::to_string(pointExponent);

    extended value;
    {
        ConversionScope scope;
        value = strtold_l(normalised.c_str(), nullptr, CLocale());
    }
    if (std::isinf(value)) FailReal(text);
    return value;
}

}  // namespace

namespace {

/// The slot of `bytes` in a memo of `slots` slots (FNV-1a, its high half folded in).
std::size_t MemoSlot(std::string_view bytes, std::size_t slots) {
    std::uint32_t hash = 2166136261u;
    for (char c : bytes)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    return (hash ^ (hash >> 16)) % slots;
}

/// The short texts last read, with their values: a sweep reads the same setup texts case after
/// case, each an exact conversion. A text that does not convert is not kept (its error is
/// raised afresh).
class ReadMemo {
  public:
    bool Find(std::string_view text, char separator, extended& value) const {
        if (text.size() > kLongest) return false;
        const Entry& e = entries_[Slot(text)];
        if (!e.used || e.separator != separator || e.size != text.size() ||
            std::memcmp(e.text, text.data(), text.size()) != 0)
            return false;
        value = e.value;
        return true;
    }
    void Keep(std::string_view text, char separator, extended value) {
        if (text.size() > kLongest) return;
        Entry& e = entries_[Slot(text)];
        std::memcpy(e.text, text.data(), text.size());
        e.size = static_cast<unsigned char>(text.size());
        e.separator = separator;
        e.value = value;
        e.used = true;
    }

  private:
    static constexpr std::size_t kLongest = 40, kSlots = 64;
    // The separator is compared apart: a text read with either has one slot.
    static std::size_t Slot(std::string_view text) { return MemoSlot(text, kSlots); }
    struct Entry {
        char text[kLongest] = {};
        unsigned char size = 0;
        char separator = 0;
        bool used = false;
        extended value = 0;
    };
    std::array<Entry, kSlots> entries_{};
};

thread_local ReadMemo readMemo;

}  // namespace

extended TextToReal(std::string_view text, char separator) {
    extended value;
    if (readMemo.Find(text, separator, value)) return value;
    value = ConvertScanned(text, ScanReal(text, separator));
    readMemo.Keep(text, separator, value);
    return value;
}

std::int32_t TextToInt(std::string_view text) {
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ')
        ++i;
    if (i == n) FailInt(text);

    // Hexadecimal: "$", "x", "X", "0x" or "0X", then 1 to 8 digits, as a 32-bit pattern.
    std::size_t hexBegin = n + 1;
    if (text[i] == '$' || text[i] == 'x' || text[i] == 'X') {
        hexBegin = i + 1;
    } else if (text[i] == '0' && i + 1 < n && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        hexBegin = i + 2;
    }
    if (hexBegin <= n) {
        const std::size_t count = n - hexBegin;
        if (count < 1 || count > 8) FailInt(text);
        std::uint32_t pattern = 0;
        for (std::size_t k = hexBegin; k < n; ++k) {
            const int digit = HexDigitValue(text[k]);
            if (digit < 0) FailInt(text);
            pattern = pattern << 4 | static_cast<std::uint32_t>(digit);
        }
        return static_cast<std::int32_t>(pattern);
    }

    // Decimal: optional sign, then digits to the end.
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    if (i == n) FailInt(text);
    const std::int64_t limit = negative ? std::int64_t{2147483648} : std::int64_t{2147483647};
    std::int64_t magnitude = 0;
    for (; i < n; ++i) {
        if (!IsDigit(text[i])) FailInt(text);
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit) FailInt(text);
    }
    return static_cast<std::int32_t>(negative ? -magnitude : magnitude);
}

namespace {

/// Significant decimal digits of an extended number and the exponent E with
/// value = 0.d1d2... x 10^E.
struct Digits {
    std::string digits;
    int pointExponent = 0;
};

/// Prints a positive finite value with `precision` digits after the first ("%.*Le") and
/// splits the result into its digits and exponent.
Digits PrintScientific(extended value, int precision) {
    std::string buffer(static_cast<std::size_t>(precision) + 40, '\0');
    int length;
    {
        ConversionScope scope;
        length = std::snprintf(buffer.data(), buffer.size(), "%.*Le", precision, value);
    }
    buffer.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    Digits result;
    result.digits.reserve(static_cast<std::size_t>(precision) + 1);
    std::size_t k = 0;
    for (; k < buffer.size() && buffer[k] != 'e'; ++k) {
        if (IsDigit(buffer[k])) result.digits += buffer[k];
    }
    // buffer[k] is 'e', followed by a sign and at least two digits.
    result.pointExponent = std::atoi(buffer.c_str() + k + 1) + 1;
    return result;
}

/// The first 16 significant digits of a positive normal value, cut from its exact decimal
/// expansion, by integer arithmetic where that is exact: value = m x 2^j with m < 2^64, so
/// value x 10^k = m x 5^k x 2^(j+k), which for 0 <= k <= 27 and -127 <= j+k <= 0 is a 128-bit
/// product shifted right, its floor the digits. False where the value lies beyond that range
/// (below about 1e-12 or from about 1e16 on).
__extension__ typedef unsigned __int128 Wide;  // g++ and clang on x86-64

bool First16DigitsByIntegers(extended value, Digits& d) {
    int binaryExponent;
    const extended fraction = std::frexp(value, &binaryExponent);                    // in [0.5, 1)
    const auto m = static_cast<std::uint64_t>(std::ldexp(fraction, LDBL_MANT_DIG));  // exact
    const int j = binaryExponent - LDBL_MANT_DIG;
    // 10^(E-1) <= value < 10^E with E about binaryExponent log10(2); k = 16 - E gives 16 digits.
    // In integers: the caller's rounding mode and flags stay as they are.
    int k = 16 - binaryExponent * 30103 / 100000;
    constexpr Wide kLow = 1000000000000000ULL, kHigh = 10000000000000000ULL;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (k < 0 || k > 27 || j + k > 0 || j + k < -127) return false;
        Wide five = 1;
        for (int i = 0; i < k; ++i)
            five *= 5;
        const Wide q = (static_cast<Wide>(m) * five) >> -(j + k);
        if (q >= kHigh) {
            --k;
        } else if (q < kLow) {
            ++k;
        } else {
            auto digits = static_cast<std::uint64_t>(q);
            d.digits.assign(16, '0');
            for (int i = 15; i >= 0; --i, digits /= 10)
                d.digits[static_cast<std::size_t>(i)] = static_cast<char>('0' + digits % 10);
            d.pointExponent = 16 - k;
            return true;
        }
    }
    return false;
}

/// The same by printing the value with glibc, for every normal value.
Digits First16DigitsPrinted(extended value) {
    // Forty digits, rounded, are enough unless the rounding carried into the first sixteen,
    // which leaves digits 17 to 40 all zero.
    Digits d = PrintScientific(value, 39);
    bool tailAllZero = true;
    for (std::size_t k = 16; k < d.digits.size(); ++k)
        tailAllZero = tailAllZero && d.digits[k] == '0';
    if (tailAllZero) {
        // Print the exact expansion. With value = m x 2^j, m < 2^64: an integer (j >= 0)
        // has at most 20 + j log10(2) digits, a fraction at most 20 + (-j) log10(5)
        // significant digits; the precision below covers both, so nothing is rounded.
        int binaryExponent;
        std::frexp(value, &binaryExponent);
        const long j = static_cast<long>(binaryExponent) - LDBL_MANT_DIG;
        const long extra = j >= 0 ? j * 30103 / 100000 + 1 : -j * 69898 / 100000 + 1;
        d = PrintScientific(value, static_cast<int>(32 + extra));
    }
    d.digits.resize(16);
    return d;
}

/// The first 16 significant digits of a positive normal value, cut (not rounded) from its
/// exact decimal expansion, and its exponent.
Digits First16Digits(extended value, bool printed) {
    if (Digits d; !printed && First16DigitsByIntegers(value, d)) return d;
    return First16DigitsPrinted(value);
}

}  // namespace

std::string RealToText(extended value) {
    return RealToText(value, DecimalSeparator());
}

std::string FixedToText(extended value, int decimals, char separator) {
    std::string buffer(64 + static_cast<std::size_t>(decimals), '\0');
    int length;
    {
        ConversionScope scope;
        length = std::snprintf(buffer.data(), buffer.size(), "%.*Lf", decimals, value);
    }
    if (length < 0 || static_cast<std::size_t>(length) >= buffer.size())
        return RealToText(value, separator);
    buffer.resize(static_cast<std::size_t>(length));
    for (char& c : buffer)
        if (c == '.') c = separator;
    return buffer;
}

std::string SignificantToText(extended value, int digits, char separator) {
    char buffer[64];
    int length;
    {
        ConversionScope scope;
        length = std::snprintf(buffer, sizeof buffer, "%.*Lg", digits, value);
    }
    if (length < 0 || static_cast<std::size_t>(length) >= sizeof buffer)
        return RealToText(value, separator);
    std::string text(buffer, static_cast<std::size_t>(length));
    for (char& c : text)
        if (c == '.') c = separator;
    return text;
}

namespace {

/// Significant digits and the power of ten of a point before them: 0.<digits> x 10^exponent.
struct Rounded {
    std::string digits;
    int pointExponent;
};

/// A magnitude's 16 first digits rounded to 15, the trailing zeros dropped.
Rounded RoundTo15Digits(const Digits& d) {
    // A 16th digit of 5 or more rounds the magnitude up.
    Rounded r{d.digits.substr(0, 15), d.pointExponent};
    if (d.digits[15] >= '5') {
        int k = 14;
        while (k >= 0 && r.digits[k] == '9')
            r.digits[k--] = '0';
        if (k >= 0) {
            ++r.digits[k];
        } else {
            r.digits.insert(r.digits.begin(), '1');  // 99...9 became 100...0
            r.digits.pop_back();
            ++r.pointExponent;
        }
    }
    while (r.digits.size() > 1 && r.digits.back() == '0')
        r.digits.pop_back();
    return r;
}

/// The digits written out: fixed for a point exponent of -3 ... 15, else scientific with an
/// 'E' and the exponent of the first digit.
std::string Layout(bool negative, const Rounded& r, char separator) {
    const std::string& digits = r.digits;
    const int pointExponent = r.pointExponent;
    std::string text;
    if (negative) text += '-';
    if (pointExponent >= -3 && pointExponent <= 15) {
        if (pointExponent <= 0) {
            text += '0';
            text += separator;
            text.append(static_cast<std::size_t>(-pointExponent), '0');
            text += digits;
        } else {
            const auto intCount = static_cast<std::size_t>(pointExponent);
            if (digits.size() <= intCount) {
                text += digits;
                text.append(intCount - digits.size(), '0');
            } else {
                text.append(digits, 0, intCount);
                text += separator;
                text.append(digits, intCount);
            }
        }
        return text;
    }
    text += digits[0];
    if (digits.size() > 1) {
        text += separator;
        text.append(digits, 1);
    }
    text += 'E';
    const int shown = pointExponent - 1;
    if (shown < 0) text += '-';
    text += std::to_string(shown < 0 ? -shown : shown);
    return text;
}

}  // namespace

namespace {

/// The texts last written, by value and separator: a table writes the same few numbers (a
/// plate line's angle, a swept value) row after row, and each costs two exact printings.
class WrittenMemo {
  public:
    /// The value's ten bytes (not the padding after them) and the separator.
    using Key = std::array<char, 11>;
    static Key KeyOf(extended value, char separator) {
        Key key{};
        std::memcpy(key.data(), &value, 10);
        key[10] = separator;
        return key;
    }
    const std::string* Find(const Key& key) const {
        const Entry& e = entries_[Slot(key)];
        return e.used && e.key == key ? &e.text : nullptr;
    }
    void Keep(const Key& key, const std::string& text) {
        Entry& e = entries_[Slot(key)];
        e.key = key;
        e.text = text;
        e.used = true;
    }

  private:
    static constexpr std::size_t kSlots = 128;
    static std::size_t Slot(const Key& key) {
        return MemoSlot(std::string_view(key.data(), key.size()), kSlots);
    }
    struct Entry {
        Key key{};
        bool used = false;
        std::string text;
    };
    std::array<Entry, kSlots> entries_{};
};

thread_local WrittenMemo writtenMemo;

std::string WriteReal(extended value, char separator, bool printed = false);

}  // namespace

std::string RealToText(extended value, char separator) {
    const WrittenMemo::Key key = WrittenMemo::KeyOf(value, separator);
    if (const std::string* text = writtenMemo.Find(key)) return *text;
    std::string text = WriteReal(value, separator);
    writtenMemo.Keep(key, text);
    return text;
}

namespace {

std::string WriteReal(extended value, char separator, bool printed) {
    bool isNan, isInf, belowNormal, negative;
    {
        ConversionScope scope;  // comparisons with a NaN must not raise
        isNan = std::isnan(value);
        isInf = std::isinf(value);
        belowNormal = !isNan && !isInf && std::fabs(value) < LDBL_MIN;
        negative = std::signbit(value);
    }
    if (isNan) return "NAN";
    if (isInf) return "INF";
    if (belowNormal) return "0";
    return Layout(negative, RoundTo15Digits(First16Digits(std::fabs(value), printed)), separator);
}

}  // namespace

std::string RealToTextByPrinting(extended value, char separator) {
    return WriteReal(value, separator, true);
}

namespace {

/// Whether `d` is significant digits as RealToText keeps them: 1 to 15, the first not 0, the
/// last not 0 (unless it is the first).
bool Significant(std::string_view d) {
    if (d.empty() || d.size() > 15 || d[0] < '1' || d[0] > '9') return false;
    for (char c : d)
        if (c < '0' || c > '9') return false;
    return d.size() == 1 || d.back() != '0';
}

bool AllDigits(std::string_view d) {
    for (char c : d)
        if (c < '0' || c > '9') return false;
    return !d.empty();
}

}  // namespace

// What RealToText writes with a point: "0"; or a sign for a negative, then fixed for a point
// exponent of -3 ... 15 ("0.00ddd", "ddd", "ddd.ddd"), else scientific ("d.ddE-x", the shown
// exponent outside -4 ... 14). Checked by its layout, which costs a fraction of reading and
// writing again; only near the ends of the range is it read and written again.
bool IsRealText(std::string_view text) {
    if (text == "0") return true;
    if (text.empty() || text.size() > 40) return false;
    if (text[0] == '-') text.remove_prefix(1);
    const auto e = text.find('E');
    if (e != std::string_view::npos) {
        std::string_view mantissa = text.substr(0, e), exponent = text.substr(e + 1);
        std::string digits(mantissa.substr(0, 1));
        if (mantissa.size() > 1) {
            if (mantissa[1] != '.' || mantissa.size() == 2) return false;
            digits += mantissa.substr(2);
            if (digits.back() == '0') return false;
        }
        if (!Significant(digits)) return false;
        const bool negative = !exponent.empty() && exponent[0] == '-';
        if (negative) exponent.remove_prefix(1);
        if (!AllDigits(exponent) || (exponent.size() > 1 && exponent[0] == '0') ||
            exponent.size() > 4)
            return false;
        const int shown = (negative ? -1 : 1) * std::stoi(std::string(exponent));
        if (shown >= -4 && shown <= 14) return false;  // written fixed
        if (shown > 4900 || shown < -4900) {
            // Near the ends of the range: whether it is a finite number beyond the smallest.
            try {
                const extended v = TextToReal(text, '.');
                return std::isfinite(v) && RealToText(v, '.') == text;
            } catch (const core::ConvertError&) {
                return false;
            }
        }
        return true;
    }
    const auto point = text.find('.');
    if (point == std::string_view::npos)
        return AllDigits(text) && text[0] != '0' && text.size() <= 15;
    const std::string_view whole = text.substr(0, point), fraction = text.substr(point + 1);
    if (!AllDigits(fraction) || fraction.back() == '0') return false;
    if (whole == "0") {
        // 0.000ddd: at most three zeros before the digits.
        const auto first = fraction.find_first_not_of('0');
        return first != std::string_view::npos && first <= 3 && Significant(fraction.substr(first));
    }
    return AllDigits(whole) && whole[0] != '0' &&
           Significant(std::string(whole) + std::string(fraction));
}

}  // namespace numtext
