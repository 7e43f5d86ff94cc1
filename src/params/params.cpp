// The parameter rows' default texts and Accept.
#include "params/params.h"

#include "numtext/numtext.h"

namespace params {

Texts DefaultTexts() {
    // The defaults are written with the locale's decimal separator, so the program's own
    // defaults are accepted whatever the locale.
    return DefaultTexts(numtext::DecimalSeparator());
}

Texts DefaultTexts(char separator) {
    Texts texts;
    for (int row = 0; row < kRowCount; ++row)
        texts[row] = kRows[row].value;
    return WithSeparator(texts, separator);
}

Texts WithSeparator(Texts pointTexts, char separator) {
    // A text that reads with a point reads the same with the point exchanged for any other
    // separator: it cannot hold that separator, or it would not have read.
    for (int row = 0; row < kRowCount; ++row)
        if (kRows[row].IsRead())
            for (char& c : pointTexts[row])
                if (c == '.') c = separator;
    return pointTexts;
}

Texts WithPoint(Texts texts, char separator) {
    // A text that converts holds no point where the separator is another: exchanging them
    // changes nothing else.
    for (int row = 0; row < kRowCount; ++row)
        if (kRows[row].IsRead())
            for (char& c : texts[row])
                if (c == separator) c = '.';
    return texts;
}

namespace {
Texts& Accepted() {
    static Texts accepted = DefaultTexts('.');
    return accepted;
}
}  // namespace

const Texts& AcceptedTexts() {
    return Accepted();
}

void Accept(const Texts& texts) {
    Accept(texts, numtext::DecimalSeparator());
}

namespace {

/// Every read row's value, converted, and the emission speed derived from them.
struct Converted {
    struct Value {
        extended real = 0;
        std::int32_t integer = 0;
    };
    std::array<Value, kRowCount> values;
    extended speed = 0;
};

Converted Convert(const Texts& texts, char separator) {
    Converted c;
    extended energy = engine::emissionEnergy;
    for (int row = 0; row < kRowCount; ++row) {
        const Row& r = kRows[row];
        try {
            if (r.real) c.values[row].real = numtext::TextToReal(texts[row], separator) / r.divisor;
            if (r.integer) c.values[row].integer = numtext::TextToInt(texts[row]);
        } catch (const core::ConvertError& e) {
            throw RowError(row, e.what());
        }
        if (r.real == &engine::emissionEnergy) energy = c.values[row].real;
    }
    c.speed = engine::EmissionSpeedOf(energy);
    return c;
}

}  // namespace

void Accept(const Texts& texts, char separator) {
    // All or nothing: every row is converted and the emission speed derived before anything
    // is stored, so a failing row leaves the whole parameter set as it was.
    const Converted c = Convert(texts, separator);
    for (int row = 0; row < kRowCount; ++row) {
        if (kRows[row].real) *kRows[row].real = c.values[row].real;
        if (kRows[row].integer) *kRows[row].integer = c.values[row].integer;
    }
    engine::emissionSpeed = c.speed;
    Accepted() = WithPoint(texts, separator);
}

void Check(const Texts& texts, char separator) {
    Convert(texts, separator);
}

int RowOfKey(std::string_view key) {
    for (int row = 0; row < kRowCount; ++row)
        if (kRows[row].key != nullptr && key == kRows[row].key) return row;
    return -1;
}

void LoadDefaults() {
    Accept(DefaultTexts());
}

}  // namespace params
