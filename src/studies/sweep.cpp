// Sweeps: the value grammar and the cases' texts.
#include "studies/sweep.h"

#include <utility>

#include "core/echo.h"
#include "numtext/numtext.h"
#include "params/paramfile.h"

namespace parts {

using core::extended;

namespace {

using sweepvalues::IntegratorValue;
using sweepvalues::Number;
using sweepvalues::ValueText;

// Empty pieces are kept: "1,,2" gives "1", "" and "2", and an empty text gives one empty piece.
// There is thus always one piece more than separators, which ReadSweep counts on.
std::vector<std::string> Split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find(at, start);
        // On the last piece `end` is npos, and substr cuts the overlong length at the text's end.
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) return parts;
        start = end + 1;
    }
}

}  // namespace

// The integrator's axis has no row in kRows, so it is told apart before the table is indexed.
std::string AxisLabel(const SweepAxis& axis) {
    return axis.row == kIntegratorAxis ? "integrator" : params::kRows[axis.row].label;
}

// Both ends belong to the range: from 1 to 2 with a count of 5 gives 1, 1.25, 1.5, 1.75 and 2.
SweepAxis SweepRange(int row, const std::string& fromText, const std::string& toText,
                     const std::string& countText) {
    SweepAxis axis;
    axis.key = params::kRows[row].key;
    axis.row = row;
    const extended from = Number(row, fromText);
    const extended to = Number(row, toText);
    // One message serves both a count that does not convert and one out of range.
    const auto refuse = [&] {
        return SweepError("the count \"" + core::Echo(countText) +
                          "\" is not a whole number from 1 to 100000");
    };
    long long count = 0;
    try {
        count = numtext::TextToInt(countText);
    } catch (const core::ConvertError&) {
        throw refuse();
    }
    if (count < 1 || count > 100000) throw refuse();
    for (long long i = 0; i < count; ++i) {
        const extended v =
            count == 1 ? from : from + (to - from) * static_cast<extended>(i) / (count - 1);
        // The last value is `to` itself, so rounding in the formula cannot make the range miss its
        // end.
        axis.values.push_back(ValueText(row, i == count - 1 ? to : v));
    }
    return axis;
}

SweepAxis ReadSweep(const std::string& text) {
    const auto eq = text.find('=');
    if (eq == std::string::npos)
        throw SweepError("--sweep takes KEY=FROM:TO:COUNT or KEY=V1,V2,... (no \"=\" in \"" +
                         core::Echo(text) + "\")");
    const std::string key = text.substr(0, eq);
    const int row = key == params::kIntegratorKey ? kIntegratorAxis : params::RowOfKey(key);
    if (row == -1)
        throw SweepError("--sweep: \"" + core::Echo(key) + "\" is not a parameter file's key");
    const std::string values = text.substr(eq + 1);
    // The number of pieces chooses the form: three are a range, one is a list, and "1:2" with two
    // is refused.
    const std::vector<std::string> range = Split(values, ':');
    try {
        if (row == kIntegratorAxis) {
            // Names, not numbers: a list only.
            SweepAxis axis{key, row, Split(values, ',')};
            // Called for its check alone: the result is dropped and the names stay as typed.
            for (const std::string& v : axis.values)
                IntegratorValue(v);
            return axis;
        }
        if (range.size() == 3) return SweepRange(row, range[0], range[1], range[2]);
        if (range.size() != 1) throw SweepError("FROM:TO:COUNT takes three numbers");
        SweepAxis axis;
        axis.key = key;
        axis.row = row;
        for (const std::string& v : Split(values, ','))
            axis.values.push_back(ValueText(row, Number(row, v)));
        // The same limit as a range's count.
        if (axis.values.size() > 100000) throw SweepError("more than 100000 values");
        return axis;
    } catch (const SweepError& e) {
        // Adds the key to messages raised inside the try. Those thrown before it name --sweep
        // themselves, and errors of other types pass unchanged.
        throw SweepError("--sweep " + key + ": " + e.what());
    }
}

// The case must hold one value per axis, in the order of the axes.
std::string CaseText(const std::vector<SweepAxis>& axes, const SweepCase& c) {
    std::string text;
    for (std::size_t a = 0; a < axes.size(); ++a)
        text += (a > 0 ? ", " : "") + axes[a].key + " = " + c.values[a];
    return text;
}

CaseResult CaseOf(const TaskResult& r) {
    // The copy is a temporary, so this picks the moving overload and not itself, and the caller's
    // result stays whole.
    return CaseOf(TaskResult(r));
}

CaseResult CaseOf(TaskResult&& r) {
    CaseResult result;
    if (r.failure.empty()) {
        result.ran = true;
        result.error = r.part.error;
        // Moved last, after the error has been copied out of the part.
        result.run = std::move(r.part);
    } else {
        result.failure = core::Failure::OfWorker("the worker " + r.failure.Text());
    }
    return result;
}

}  // namespace parts
