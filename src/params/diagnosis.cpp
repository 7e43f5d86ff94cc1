// Known causes of arithmetic errors, and the warnings for setups that run to no purpose.
#include "params/diagnosis.h"

#include "core/core.h"
#include "numtext/numtext.h"

namespace params {

namespace {

using Kind = core::MathError::Kind;

// The lengths are compared first because `text.size() - end.size()` is unsigned and would wrap
// round for a text shorter than `end`.
bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

/// A parameter as the user knows it: its key and its grid row's label.
std::string Name(int row) {
    return std::string(kRows[row].key) + " (\"" + kRows[row].label + "\")";
}

/// The rows the checks read, and their values.
struct Read {
    const Values& values;
    char separator;

    // Keys must be spelled as in kRows: RowOfKey answers an unknown one with a negative row, which
    // Has, Value and Text would use as an index.
    int Row(const char* key) const { return RowOfKey(key); }
    bool Has(const char* key) const { return values[Row(key)].has_value(); }
    // A row without a value reads as 0, which several checks take for a cause, so each of them
    // asks Has first.
    extended Value(const char* key) const { return values[Row(key)].value_or(0); }
    /// The value as the row holds it (before the division Accept makes).
    std::string Text(const char* key) const {
        const params::Row& r = kRows[Row(key)];
        // ValuesOf stores integers undivided, so they print as they are; a real row is multiplied
        // back. With a divisor of, say, 1000, a text of 5 is stored as 0.005 and shown as 5 again.
        if (r.integer) return std::to_string(static_cast<std::int64_t>(Value(key)));
        return numtext::RealToText(Value(key) * r.divisor, separator);
    }
    /// "is 0" or "is negative (-2)".
    std::string IsZeroOrNegative(const char* key) const {
        // Call it only for a value of 0 or below: a positive one would be worded as negative.
        return Value(key) == 0 ? "is 0" : "is negative (" + Text(key) + ")";
    }
};

const char* const kEmitter = "emitter_radius_mm";
const char* const kAccelerator = "accelerator_radius_mm";

}  // namespace

Values ValuesOf(const Texts& texts, char separator) {
    Values values;
    for (int row = 0; row < kRowCount; ++row) {
        const Row& r = kRows[row];
        try {
            if (r.real) values[row] = numtext::TextToReal(texts[row], separator) / r.divisor;
            if (r.integer) values[row] = numtext::TextToInt(texts[row]);
        } catch (const core::ConvertError&) {
            // No value: no cause or warning is found in this row.
        }
    }
    return values;
}

Values CurrentValues() {
    Values values;
    for (int row = 0; row < kRowCount; ++row) {
        // Nothing is divided here, as the variables already hold what Accept stored. The result is
        // a copy that later changes to them do not reach.
        if (kRows[row].real) values[row] = *kRows[row].real;
        if (kRows[row].integer) values[row] = *kRows[row].integer;
    }
    return values;
}

std::string ErrorCause(const Values& values, std::string_view message,
                       const std::optional<engine::TVec2>& electronAt, char separator) {
    Kind kind;
    // Only the end of the message is compared, so a caller may put a place, such as a file name
    // and line, in front. Any other ending returns "" before a value is looked at.
    if (EndsWith(message, core::MathError::MessageOf(Kind::DivideByZero)))
        kind = Kind::DivideByZero;
    else if (EndsWith(message, core::MathError::MessageOf(Kind::Invalid)))
        kind = Kind::Invalid;
    else
        return "";
    const Read v{values, separator};
    const bool divide = kind == Kind::DivideByZero, invalid = kind == Kind::Invalid;

    // In the order the model meets them: Accept derives the emission speed; a step first
    // divides by the plate count, then the radial field divides by r ln(ratio of the radii).
    if (invalid && v.Has("emission_energy_ev") && v.Value("emission_energy_ev") < 0)
        return Name(v.Row("emission_energy_ev")) + " is negative (" + v.Text("emission_energy_ev") +
               "): the emission speed is the square root of a negative number";
    if (divide && v.Has("plate_pairs") && v.Value("plate_pairs") == 0)
        return Name(v.Row("plate_pairs")) +
               " is 0: the angle between plate lines, pi / 0, divides by zero";
    if (v.Has(kEmitter) && v.Has(kAccelerator)) {
        const extended rE = v.Value(kEmitter), rA = v.Value(kAccelerator);
        const std::string both = Name(v.Row(kEmitter)) + " and " + Name(v.Row(kAccelerator));
        // 0 / 0 is the invalid operation, not a division by zero, so this case is kept apart from
        // the single zero radius below.
        if (invalid && rE == 0 && rA == 0)
            return both + " are both 0: the radial field's ratio of the radii is 0 / 0";
        // No kind is asked for: a divisor of 0 gives a division by zero under a nonzero numerator
        // and an invalid operation under 0. Radii of 20 and 20 have the ratio 1, and ln 1 = 0.
        if (rE == rA && rE != 0)
            return both + " are equal (" + v.Text(kEmitter) +
                   "): the radial field divides by the logarithm of their ratio, ln 1 = 0";
        if (divide && (rE == 0) != (rA == 0))
            return Name(v.Row(rE == 0 ? kEmitter : kAccelerator)) +
                   " is 0: the radial field's ratio of the radii, or its logarithm, divides by "
                   "zero";
        // Two negative radii have a positive ratio and are no cause: -10 and -20 pass, -10 and 20
        // are named.
        if (invalid && ((rE < 0 && rA > 0) || (rE > 0 && rA < 0)))
            return both + " have opposite signs (" + v.Text(kEmitter) + " and " +
                   v.Text(kAccelerator) +
                   "): the radial field takes the logarithm of their negative ratio";
    }
    // Comes last, so a cause in the setup is named before one that depends on where the electron
    // is. The radius is 0 only when both coordinates are, and either kind of error is accepted.
    if (electronAt && electronAt->x == 0 && electronAt->y == 0)
        return "the electron in flight is at the centre, where the radial field divides by its "
               "radius 0";
    return "";
}

std::string WithCause(const std::string& message, const Values& values,
                      const std::optional<engine::TVec2>& electronAt, char separator) {
    const std::string cause = ErrorCause(values, message, electronAt, separator);
    // A message that already carries a cause no longer ends in the error's own text, so passing it
    // through again changes nothing.
    return cause.empty() ? message : message + "; cause: " + cause;
}

std::vector<std::string> SetupWarnings(const Values& values, std::int64_t stepLimit,
                                       char separator) {
    const Read v{values, separator};
    // What a flight that can never end comes to: `such` is " such" or "".
    auto endless = [stepLimit](const std::string& such) {
        // A limit of 0 or below means none. With 500, endless(" such") gives "every such flight is
        // given up after 500 steps"; with 0, "the first such flight goes on until STOP".
        return stepLimit > 0 ? "every" + such + " flight is given up after " +
                                   std::to_string(stepLimit) + " steps"
                             : "the first" + such + " flight goes on until STOP";
    };
    std::vector<std::string> warnings;
    const char* const start = "collectors_start_radius_mm";
    const char* const end = "collectors_end_radius_mm";
    if (v.Has(start) && v.Has(end) && v.Value(start) >= v.Value(end))
        warnings.push_back(Name(v.Row(start)) + " is " + v.Text(start) + ", not below " +
                           Name(v.Row(end)) + ", " + v.Text(end) +
                           ": the ring of plates is empty, so there is no deflection field");
    if (v.Has("time_step_ns") && v.Value("time_step_ns") == 0)
        warnings.push_back(
            Name(v.Row("time_step_ns")) +
            " is 0: no electron moves; one emitted off a plate line's angle never lands, and " +
            endless(" such"));
    else if (v.Has("time_step_ns") && v.Value("time_step_ns") < 0)
        warnings.push_back(Name(v.Row("time_step_ns")) + " is negative (" + v.Text("time_step_ns") +
                           "): the motion runs backwards in time");
    // Only a negative count is warned of; a count of 0 adds no line.
    if (v.Has("electrons") && v.Value("electrons") < 0)
        warnings.push_back(Name(v.Row("electrons")) + " is negative (" + v.Text("electrons") +
                           "): no electron is emitted");
    if (v.Has("sensitivity_rad") && v.Value("sensitivity_rad") <= 0)
        warnings.push_back(Name(v.Row("sensitivity_rad")) + " " +
                           v.IsZeroOrNegative("sensitivity_rad") +
                           ": no electron can land on a plate, so " + endless(""));
    return warnings;
}

}  // namespace params
