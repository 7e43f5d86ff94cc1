// A sweep's cases and its part file.
#include "files/sweep_part.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "core/echo.h"
#include "files/lines.h"
#include "numtext/numtext.h"
#include "params/paramfile.h"

namespace parts {

using core::extended;

namespace {

// Turns the axes of a parameter sweep into numbered cases, and carries blocks of finished cases
// through text files back into one sweep. CaseCount bounds the product of the axes and CaseAt
// decodes a case number into values and a setup, so equal base and axes give equal cases in every
// process. WriteSweepPart and ReadSweepPart mirror each other line by line, embedding each
// finished run as a complete run part. MergeSweep rebuilds the cases from the first part and holds
// the others against them. Values travel as text in the one spelling ValueText gives, which lets
// setups be compared exactly.
bool IsCountRow(int row) {
    return params::kRows[row].integer != nullptr;
}

}  // namespace

namespace sweepvalues {

// Gives the one spelling of a value: on a row of whole numbers 3.0 becomes "3", while 2.5 or
// anything outside the 32-bit range raises SweepError. The finite check comes first because rows
// of real numbers return straight after it.
std::string ValueText(int row, extended v) {
    if (!std::isfinite(v)) throw SweepError("a value beyond the range");
    if (!IsCountRow(row)) return numtext::RealToText(v, '.');
    if (v != std::nearbyint(v) || v < INT32_MIN || v > INT32_MAX)
        throw SweepError(numtext::RealToText(v, '.') + " is not a whole number, and " +
                         params::kRows[row].key + " takes whole numbers only");
    return std::to_string(static_cast<long long>(v));
}

// The reverse of ValueText, reading by the row's kind. A conversion error is raised again as
// SweepError, the type ReadSweepPart catches when it tests a value.
extended Number(int row, const std::string& text) {
    try {
        if (IsCountRow(row)) return numtext::TextToInt(text);
        return numtext::TextToReal(text, '.');
    } catch (const core::ConvertError& e) {
        throw SweepError(core::EchoedIn(e.what(), text));
    }
}

// Raises SweepError for an unknown name, so the initial Model is never returned in place of a name
// that was not recognised.
engine::Integrator IntegratorValue(const std::string& text) {
    engine::Integrator integrator = engine::Integrator::Model;
    if (!engine::IntegratorOf(text, integrator))
        throw SweepError("\"" + core::Echo(text) +
                         "\" is not an integrator: " + engine::IntegratorList());
    return integrator;
}

}  // namespace sweepvalues

using sweepvalues::IntegratorValue;
using sweepvalues::Number;
using sweepvalues::ValueText;

// The product of the axes' lengths: axes of 3 and 4 values make 12 cases, and no axes make one,
// the base itself. Raises SweepError when two axes share a row, since the later would overwrite
// the earlier's value in the setup.
std::size_t CaseCount(const std::vector<SweepAxis>& axes) {
    std::set<int> rows;
    std::size_t count = 1;
    for (const SweepAxis& a : axes) {
        if (!rows.insert(a.row).second) throw SweepError("--sweep " + a.key + " is given twice");
        count *= a.values.size();
        // Tested after each axis, so no multiplication starts from a product already above the
        // limit.
        if (count > kMaxCases)
            throw SweepError("a sweep of more than " + std::to_string(kMaxCases) + " cases");
    }
    return count;
}

// Reads `i` as a number with one digit per axis, the last axis being the lowest digit. With axes
// of 2 and 3 values, case 4 takes index 4 % 3 = 1 on the last axis, then 4 / 3 = 1 leaves index 1
// on the first. Every axis needs at least one value, or the remainder divides by zero. Without
// `setup` the values and the integrator are still filled in, but c.setup stays at its defaults.
SweepCase CaseAt(const Setup& base, const std::vector<SweepAxis>& axes, std::size_t i, bool setup) {
    SweepCase c;
    c.values.resize(axes.size());
    c.integrator = base.integrator;
    if (setup) c.setup = base;
    // The last axis varies fastest.
    for (std::size_t a = axes.size(); a-- > 0;) {
        const std::string& v = axes[a].values[i % axes[a].values.size()];
        i /= axes[a].values.size();
        c.values[a] = v;
        // The integrator's axis is told apart before the row is used as an index, because the
        // integrator is a field of the setup and not one of its texts.
        if (axes[a].row == kIntegratorAxis)
            c.integrator = IntegratorValue(v);
        else if (setup)
            c.setup.texts[axes[a].row] = v;
    }
    // Set after the loop, when an integrator axis has had its chance to replace the base's
    // integrator.
    if (setup) c.setup.integrator = c.integrator;
    return c;
}

// The position in the result is the case number that part files and MergeSweep use. CaseCount runs
// first, so repeated axes and oversized sweeps are refused before anything is reserved.
std::vector<SweepCase> SweepCases(const Setup& base, const std::vector<SweepAxis>& axes) {
    const std::size_t count = CaseCount(axes);
    std::vector<SweepCase> cases;
    cases.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        cases.push_back(CaseAt(base, axes, i));
    return cases;
}

namespace {

// Ends in a space because the format number follows directly. IsSweepPart compares up to that
// space, so it recognises the file whatever its format number.
constexpr const char* kSweepMagic = "valtrune sweep part ";

/// Two axes alike: the same key and the same values.
bool SameAxes(const std::vector<SweepAxis>& a, const std::vector<SweepAxis>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].key != b[i].key || a[i].values != b[i].values) return false;
    return true;
}

}  // namespace

// A text shorter than the magic compares unequal; substr from 0 does not throw.
bool IsSweepPart(std::string_view text) {
    return text.substr(0, std::string_view(kSweepMagic).size()) == kSweepMagic;
}

// The order of the lines is fixed by ReadSweepPart, which asks for each by its keyword. There must
// be block.count results, in case order: the reader expects exactly that many, numbered on from
// block.first.
std::string WriteSweepPart(const SweepPart& part) {
    std::string text = kSweepMagic + std::to_string(kPartFormat) + '\n';
    text += "program " + part.program + '\n';
    text += lines::SetupLines(part.base);
    text += "axes " + std::to_string(part.axes.size()) + '\n';
    for (const SweepAxis& a : part.axes) {
        text += "axis " + a.key;
        for (const std::string& v : a.values)
            text += ' ' + v;
        text += '\n';
    }
    text += "cases " + std::to_string(part.totalCases) + '\n';
    text +=
        "block " + std::to_string(part.block.first) + ' ' + std::to_string(part.block.count) + '\n';
    for (std::size_t i = 0; i < part.results.size(); ++i) {
        const CaseResult& r = part.results[i];
        const std::string number = std::to_string(part.block.first + static_cast<std::int64_t>(i));
        // A worker's failure takes precedence over an error and picks the word "failed". One of
        // the two must give a reason, as the reader refuses a case not run without one.
        if (!r.ran) {
            // One line: an error's text has no line break (a worker's message is one line).
            std::string why = r.failure.empty() ? r.error.Text() : r.failure.Text();
            // A line break left in the reason would make its remainder look like the next case's
            // line.
            for (char& c : why)
                if (c == '\n') c = ' ';
            text += "case " + number + (r.failure.empty() ? " not_run " : " failed ") + why + '\n';
            continue;
        }
        // The line count goes before the run so that the reader can lift the run out whole,
        // without mistaking the run's own lines for the sweep's.
        const std::string run = WritePart(r.run);
        text += "case " + number + " run " +
                std::to_string(std::count(run.begin(), run.end(), '\n')) + '\n' + run;
    }
    // The right side is evaluated before the append, so the checksum covers everything up to, but
    // not including, the "end" line.
    text += "end " + lines::Hex(lines::Checksum(text)) + '\n';
    return text;
}

// Reads the lines in the order WriteSweepPart puts them and checks each count against those before
// it. It does not look for an axis given twice; MergeSweep finds that when it makes the cases.
SweepPart ReadSweepPart(std::string_view text, const std::string& name) {
    const std::string where = "\"" + core::Echo(name, core::kEchoNameLength) + "\"";
    std::string lf;
    const std::string_view body =
        lines::CheckedFile(lines::LfText(text, lf), where, kSweepMagic, "sweep part file");
    lines::Reader r(body, name);
    SweepPart part;
    r.Next("valtrune sweep part");
    part.program = std::string(r.Next("program"));
    if (part.program.empty()) r.Fail("no program version");
    part.base = lines::ReadSetup(r);
    std::string_view rest = r.Next("axes");
    // The bounds are inclusive: a sweep part has one or two axes.
    const std::int64_t axes = r.Number(rest, 1, 2);
    r.Done(rest);
    std::int64_t total = 1;
    for (std::int64_t a = 0; a < axes; ++a) {
        rest = r.Next("axis");
        SweepAxis axis;
        axis.key = std::string(r.Word(rest));
        axis.row =
            axis.key == params::kIntegratorKey ? kIntegratorAxis : params::RowOfKey(axis.key);
        if (axis.row == -1)
            r.Fail("\"" + core::Echo(axis.key) + "\" is not a parameter file's key");
        while (!rest.empty()) {
            // A value as the sweep's grammar gives it, so that every case's setup is one a
            // parameter file could hold.
            const std::string value(r.Word(rest));
            // A value must come back from its number spelled the same: "007" on a whole-number row
            // would return as "7" and is refused. Otherwise equal setups could differ as text. The
            // catch words its own message, so the thrown one's text does not matter.
            try {
                if (axis.row == kIntegratorAxis)
                    IntegratorValue(value);
                else if (ValueText(axis.row, Number(axis.row, value)) != value)
                    throw SweepError("");
            } catch (const SweepError&) {
                r.Fail("\"" + core::Echo(value) + "\" is not a value of " + axis.key +
                       " as a sweep gives it");
            }
            axis.values.push_back(value);
        }
        // With at most two axes, this limit keeps the product at 10,000,000,000 or less, which
        // fits 64 bits, so the limit on cases can wait until after the loop.
        if (axis.values.empty() || axis.values.size() > 100000)
            r.Fail("an axis takes 1 to 100000 values");
        total *= static_cast<std::int64_t>(axis.values.size());
        part.axes.push_back(axis);
    }
    rest = r.Next("cases");
    if (total > static_cast<std::int64_t>(kMaxCases))
        r.Fail("a sweep of more than " + std::to_string(kMaxCases) + " cases");
    // Equal bounds accept one number alone, the product of the axes.
    part.totalCases = r.Number(rest, total, total);
    r.Done(rest);
    rest = r.Next("block");
    part.block.first = r.Number(rest, 0, part.totalCases);
    // The block must end within the sweep: of 10 cases, one starting at 8 holds at most 2. A block
    // of no cases is allowed, even starting at the very end.
    part.block.count = r.Number(rest, 0, part.totalCases - part.block.first);
    r.Done(rest);
    for (std::int64_t i = 0; i < part.block.count; ++i) {
        rest = r.Next("case");
        // Cases must stand in order without gaps, so a result's place in the vector gives its case
        // number.
        r.Number(rest, part.block.first + i, part.block.first + i);
        const std::string_view kind = r.Word(rest);
        CaseResult result;
        if (kind == "not_run" || kind == "failed") {
            std::string why(rest);
            if (why.empty()) r.Fail("a case not run without the reason");
            // Parts written before "failed" was a kind of its own gave a worker's failure as a
            // case not run; such a reason begins so, a refused case's with its values.
            if (kind == "failed" || why.rfind("the worker ", 0) == 0)
                result.failure = core::Failure::OfWorker(std::move(why));
            else
                result.error = core::Failure::OfSystem(std::move(why));
        } else if (kind == "run") {
            const std::int64_t count = r.Number(rest, 1, INT32_MAX);
            r.Done(rest);
            std::string run;
            // Takes the counted lines unparsed and puts back their line ends, rebuilding the text
            // WritePart gave for ReadPart to check by its own rules.
            for (std::int64_t k = 0; k < count; ++k) {
                run += r.Line();
                run += '\n';
            }
            result.ran = true;
            result.run = ReadPart(run, name + ", case " + std::to_string(part.block.first + i));
            // Copied up so that result.error tells of an error whether the case ran or not.
            result.error = result.run.error;
        } else {
            r.Fail("\"run\", \"not_run\" or \"failed\" expected");
        }
        part.results.push_back(std::move(result));
    }
    if (!r.AtEnd()) r.Next("end");  // nothing may follow the cases
    return part;
}

// Accepts parts in any order, placing each result by its case number. Raises PartError unless
// every case is covered exactly once; a case that was not run counts as covered and keeps its
// reason.
Sweep MergeSweep(const std::vector<NamedSweepPart>& given, const std::string& program) {
    if (given.empty()) throw PartError("no sweep part to merge");
    const SweepPart& first = given.front().part;
    Sweep sweep;
    sweep.axes = first.axes;
    // The cases as this program makes them from the first part's setup and axes: every case
    // run must be the run of its case's setup.
    try {
        sweep.cases = SweepCases(first.base, first.axes);
    } catch (const SweepError& e) {
        throw PartError("\"" + core::Echo(given.front().name, core::kEchoNameLength) +
                        "\": " + e.what());
    }
    // For each case, the index in `given` of the part that holds it, or -1 while none does.
    std::vector<int> owner(sweep.cases.size(), -1);
    sweep.results.resize(sweep.cases.size());
    for (std::size_t p = 0; p < given.size(); ++p) {
        const auto& [name, part] = given[p];
        const std::string where = "\"" + core::Echo(name, core::kEchoNameLength) + "\": ";
        if (part.program != program)
            throw PartError(where + "a part of valtrune " + core::Echo(part.program) +
                            ", not of valtrune " + program + "; run every part with one version");
        // The first part goes through this too, which tests its stated total against the cases
        // just made. From here a block within its part's total is also within `owner` and the
        // results.
        if (!(part.base == first.base) || !SameAxes(part.axes, first.axes) ||
            part.totalCases != static_cast<std::int64_t>(sweep.cases.size()))
            throw PartError(where + "a part of another sweep than \"" +
                            core::Echo(given.front().name, core::kEchoNameLength) + "\"");
        for (std::int64_t i = 0; i < part.block.count; ++i) {
            const std::size_t c = static_cast<std::size_t>(part.block.first + i);
            if (owner[c] >= 0)
                throw PartError(where + "case " + std::to_string(c) + " is in \"" +
                                core::Echo(given[static_cast<std::size_t>(owner[c])].name,
                                           core::kEchoNameLength) +
                                "\" too");
            owner[c] = static_cast<int>(p);
            const CaseResult& r = part.results[static_cast<std::size_t>(i)];
            // A run must have its case's exact setup and cover all its electrons: of 100, block 0
            // with count 100 passes, while count 50 does not.
            if (r.ran && (!(r.run.setup == sweep.cases[c].setup) || r.run.block.first != 0 ||
                          r.run.block.count != r.run.total))
                throw PartError(where + "case " + std::to_string(c) +
                                " is not the whole run of its case's setup");
            sweep.results[c] = r;
        }
    }
    for (std::size_t c = 0; c < owner.size(); ++c)
        if (owner[c] < 0) {
            // Extends to the end of the first gap, so cases 3, 4 and 5 missing are reported
            // together as "cases 3 ... 5". Later gaps are not listed.
            std::size_t end = c;
            while (end + 1 < owner.size() && owner[end + 1] < 0)
                ++end;
            throw PartError("the parts leave out " +
                            (end == c
                                 ? "case " + std::to_string(c)
                                 : "cases " + std::to_string(c) + " ... " + std::to_string(end)) +
                            " of the sweep's " + std::to_string(owner.size()));
        }
    return sweep;
}

}  // namespace parts
