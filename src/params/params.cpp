// The parameter rows' default texts and Accept.
#include "params/params.h"

#include "numtext/numtext.h"

namespace params {

Texts DefaultTexts() {
    // The defaults are written with the locale's decimal separator, so the program's own
    // defaults are accepted whatever the locale.
    Texts texts;
    for (int row = 0; row < kRowCount; ++row) {
        std::string s = kRows[row].value;
        if (s.find_first_not_of("0123456789.") == std::string::npos)
            for (char& c : s)
                if (c == '.') c = numtext::DecimalSeparator();
        texts[row] = s;
    }
    return texts;
}

void Accept(const Texts& texts) {
    // All or nothing: every row is converted and the emission speed derived before anything
    // is stored, so a failing row leaves the whole parameter set as it was.
    struct Value {
        extended real = 0;
        std::int32_t integer = 0;
    };
    std::array<Value, kRowCount> values;
    extended energy = engine::emissionEnergy;
    for (int row = 0; row < kRowCount; ++row) {
        const Row& r = kRows[row];
        try {
            if (r.real) values[row].real = numtext::TextToReal(texts[row]) / r.divisor;
            if (r.integer) values[row].integer = numtext::TextToInt(texts[row]);
        } catch (const core::ConvertError& e) {
            throw RowError(row, e.what());
        }
        if (r.real == &engine::emissionEnergy) energy = values[row].real;
    }
    const extended speed = engine::EmissionSpeedOf(energy);

    for (int row = 0; row < kRowCount; ++row) {
        if (kRows[row].real) *kRows[row].real = values[row].real;
        if (kRows[row].integer) *kRows[row].integer = values[row].integer;
    }
    engine::emissionSpeed = speed;
}

void LoadDefaults() {
    Accept(DefaultTexts());
}

}  // namespace params
