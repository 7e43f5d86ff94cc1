// Fuzzes the number-text readers and writer against a separate statement of their rules.
//
// Input: byte 0 holds flags; the remaining bytes are read as text by both readers (with the
// separator the flags choose), and their first ten bytes, when there are ten, are also the
// bit pattern of an extended number that is written and read back.
//
//   flags bit 0: separator ',' (set) or '.'
//   flags bit 1: keep the value's exponent within 2^-1024 .. 2^1024
#include <locale.h>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <string_view>

#include "core/core.h"
#include "numtext/numtext.h"

namespace {

using numtext::extended;

[[noreturn]] void Finding(const char* what, std::string_view text, const std::string& detail) {
    std::fprintf(stderr, "FINDING: %s\n  text: '%.*s'\n  %s\n", what, static_cast<int>(text.size()),
                 text.data(), detail.c_str());
    std::abort();
}

locale_t CLocale() {
    static const locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

extended StrToLongDouble(const std::string& text) {
    return strtold_l(text.c_str(), nullptr, CLocale());
}

std::string Bits(extended value) {
    unsigned char bytes[10];
    std::memcpy(bytes, &value, sizeof bytes);
    char out[64];
    std::snprintf(out, sizeof out, "%02x%02x:%02x%02x%02x%02x%02x%02x%02x%02x", bytes[9], bytes[8],
                  bytes[7], bytes[6], bytes[5], bytes[4], bytes[3], bytes[2], bytes[1], bytes[0]);
    return out;
}

/// The message as what() gives it: up to the first NUL character of the text.
bool SameMessage(const char* what, const std::string& message) {
    return what == message.substr(0, message.find('\0'));
}

bool SameValue(extended a, extended b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// ---- Reading real numbers ----

const std::regex& RealGrammar(char separator) {
    static const std::regex point(R"(^ *[+-]?([0-9]+\.?[0-9]*|\.[0-9]*)([eE][+-]?([0-9]*))? *$)");
    static const std::regex comma(R"(^ *[+-]?([0-9]+,?[0-9]*|,[0-9]*)([eE][+-]?([0-9]*))? *$)");
    return separator == ',' ? comma : point;
}

/// Exponent digits are read while their value is below 500: a digit string is read whole
/// when every value before its last digit is below 500.
bool ExponentDigitsReadWhole(const std::string& digits) {
    std::size_t k = 0;
    while (k < digits.size() && digits[k] == '0')
        ++k;
    const std::string significant = digits.substr(k);
    if (significant.size() <= 3) return true;
    if (significant.size() > 4) return false;
    return std::stoi(significant.substr(0, 3)) < 500;
}

void CheckTextToReal(const std::string& text, char separator) {
    std::smatch match;
    bool valid = std::regex_match(text, match, RealGrammar(separator));
    if (valid && match[3].matched) valid = ExponentDigitsReadWhole(match[3].str());

    // The value the text stands for, by strtold in the C locale; a mantissa without digits
    // (a lone separator) is zero.
    extended expected = 0;
    if (valid) {
        std::string c;
        bool mantissaHasDigit = false;
        bool inExponent = false;
        for (char ch : text) {
            if (ch == ' ') continue;
            if (ch == 'e' || ch == 'E') inExponent = true;
            if (!inExponent && ch >= '0' && ch <= '9') mantissaHasDigit = true;
            c += ch == separator ? '.' : ch;
        }
        if (mantissaHasDigit) {
            expected = StrToLongDouble(c);
            if (std::isinf(expected)) valid = false;  // beyond the extended range
        }
    }

    try {
        const extended got = numtext::TextToReal(text);
        if (!valid) Finding("TextToReal accepted an invalid text", text, Bits(got));
        if (!SameValue(got, expected)) {
            Finding("TextToReal gave a wrong value", text,
                    Bits(got) + " expected " + Bits(expected));
        }
    } catch (const core::ConvertError& e) {
        if (valid) Finding("TextToReal rejected a valid text", text, e.what());
        const std::string message = "'" + text + "' is not a valid floating point value";
        if (!SameMessage(e.what(), message)) Finding("TextToReal message", text, e.what());
    }
}

// ---- Reading integers ----

void CheckTextToInt(const std::string& text) {
    static const std::regex grammar(R"(^ *(([+-]?[0-9]+)|(\$|x|X|0x|0X)([0-9a-fA-F]{1,8}))$)");
    std::smatch match;
    bool valid = std::regex_match(text, match, grammar);
    std::int32_t expected = 0;
    if (valid && match[2].matched) {
        errno = 0;
        const long long v = std::strtoll(match[2].str().c_str(), nullptr, 10);
        valid = errno == 0 && v >= INT32_MIN && v <= INT32_MAX;
        expected = static_cast<std::int32_t>(v);
    } else if (valid) {
        expected = static_cast<std::int32_t>(
            static_cast<std::uint32_t>(std::strtoul(match[4].str().c_str(), nullptr, 16)));
    }

    try {
        const std::int32_t got = numtext::TextToInt(text);
        if (!valid) Finding("TextToInt accepted an invalid text", text, std::to_string(got));
        if (got != expected) {
            Finding("TextToInt gave a wrong value", text,
                    std::to_string(got) + " expected " + std::to_string(expected));
        }
    } catch (const core::ConvertError& e) {
        if (valid) Finding("TextToInt rejected a valid text", text, e.what());
        const std::string message = "'" + text + "' is not a valid integer value";
        if (!SameMessage(e.what(), message)) Finding("TextToInt message", text, e.what());
    }
}

// ---- Writing ----

/// The text of a positive normal value by the writing rules, from its exact decimal
/// expansion; also the 15-digit value as a C-locale text.
struct Written {
    std::string text;
    std::string rounded;
};

Written ExpectedText(extended magnitude, bool negative, char separator, int binaryExponent) {
    // value = m x 2^(binaryExponent - 63) with a 64-bit m: its exact expansion has at most
    // 20 + |binaryExponent - 63| significant digits; printing that many is exact.
    const int precision = 40 + std::abs(binaryExponent - 63);
    std::string buffer(static_cast<std::size_t>(precision) + 64, '\0');
    const locale_t previous = uselocale(CLocale());
    const int length = std::snprintf(buffer.data(), buffer.size(), "%.*Le", precision, magnitude);
    uselocale(previous);
    buffer.resize(static_cast<std::size_t>(length));
    const std::size_t e = buffer.find('e');
    std::string digits = buffer.substr(0, 1) + buffer.substr(2, e - 2);
    int exponent = std::atoi(buffer.c_str() + e + 1) + 1;  // value = 0.d1d2... x 10^exponent

    // 15 digits, a 16th of 5 or more rounding up.
    const bool up = digits[15] >= '5';
    digits.resize(15);
    if (up) {
        int k = 14;
        for (; k >= 0 && digits[k] == '9'; --k)
            digits[k] = '0';
        if (k < 0) {
            digits = "1" + digits.substr(0, 14);
            ++exponent;
        } else {
            ++digits[k];
        }
    }
    digits.erase(digits.find_last_not_of('0') + 1);

    Written w;
    w.rounded = (negative ? "-0." : "0.") + digits + "e" + std::to_string(exponent);
    std::string body;
    if (exponent > 15 || exponent < -3) {
        body = digits.substr(0, 1);
        if (digits.size() > 1) body += separator + digits.substr(1);
        body += "E" + std::to_string(exponent - 1);
    } else if (exponent <= 0) {
        body = "0" + std::string(1, separator) + std::string(-exponent, '0') + digits;
    } else {
        std::string padded = digits;
        if (padded.size() < static_cast<std::size_t>(exponent)) padded.resize(exponent, '0');
        body = padded.substr(0, exponent);
        if (padded.size() > static_cast<std::size_t>(exponent)) {
            body += separator + padded.substr(exponent);
        }
    }
    w.text = (negative ? "-" : "") + body;
    return w;
}

void CheckRealToText(const std::uint8_t* bytes, bool smallExponent, char separator) {
    std::uint64_t mantissa;
    std::uint16_t signExponent;
    std::memcpy(&mantissa, bytes, 8);
    std::memcpy(&signExponent, bytes + 8, 2);

    // Any bit pattern, including those no arithmetic produces, is written without harm.
    {
        extended raw = 0;
        std::memcpy(&raw, bytes, 10);
        (void)numtext::RealToText(raw);
    }

    const bool negative = signExponent & 0x8000;
    int biased = signExponent & 0x7FFF;
    if (smallExponent) biased = 16383 + (biased % 2048) - 1024;
    // The canonical encoding: the explicit integer bit is set exactly for non-zero exponents.
    if (biased != 0) {
        mantissa |= std::uint64_t{1} << 63;
    } else {
        mantissa &= ~(std::uint64_t{1} << 63);
    }
    extended value = 0;
    const std::uint16_t top = static_cast<std::uint16_t>((negative ? 0x8000 : 0) | biased);
    std::memcpy(&value, &mantissa, 8);
    std::memcpy(reinterpret_cast<unsigned char*>(&value) + 8, &top, 2);

    const std::string text = numtext::RealToText(value);
    std::string expected;
    std::string rounded;
    if (std::isnan(value)) {
        expected = "NAN";
    } else if (std::isinf(value)) {
        expected = "INF";
    } else if (biased == 0) {
        expected = "0";  // zero or denormal
    } else {
        const Written w = ExpectedText(std::fabs(value), negative, separator, biased - 16383);
        expected = w.text;
        rounded = w.rounded;
    }
    if (text != expected) Finding("RealToText", text, Bits(value) + " expected " + expected);
    if (rounded.empty()) return;

    // Reading the text back gives the extended number nearest the 15-digit value.
    const extended back = numtext::TextToReal(text);
    const extended want = StrToLongDouble(rounded);
    if (!SameValue(back, want)) {
        Finding("written text read back", text,
                Bits(value) + " -> " + Bits(back) + " expected " + Bits(want));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 600) return 0;  // std::regex recurses per character
    const std::uint8_t flags = data[0];
    const char separator = (flags & 1) ? ',' : '.';
    numtext::SetDecimalSeparator(separator);

    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    CheckTextToReal(text, separator);
    CheckTextToInt(text);
    if (size >= 11) CheckRealToText(data + 1, flags & 2, separator);
    return 0;
}
