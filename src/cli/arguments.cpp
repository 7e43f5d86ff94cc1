// Reading the command line: the options from a table (each with its value's reader and what it
// goes with), then the few rules of a whole line.
#include <charconv>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cli/commandline.h"
#include "core/echo.h"
#include "engine/integrator.h"
#include "files/part.h"

namespace {

/// The options a line gives, each with its values in order (a flag with one empty value), and
/// the words that are no option.
struct Given {
    std::map<std::string, std::vector<std::string>> values;
    std::vector<std::string> positional;

    bool Has(std::string_view name) const { return values.count(std::string(name)) != 0; }
    /// Whether any of the options `names` (separated by spaces) is given.
    bool Any(std::string_view names) const {
        while (!names.empty()) {
            const auto space = names.find(' ');
            if (Has(names.substr(0, space))) return true;
            names = space == std::string_view::npos ? std::string_view{} : names.substr(space + 1);
        }
        return false;
    }
    const std::string& Value(const char* name) const { return values.at(name).front(); }
};

/// Stores an option's values in the command line; what is wrong with them, or "".
using Reader = std::string (*)(const std::vector<std::string>& values, CommandLine& c);

/// What follows an option's name: nothing (a flag), a value, or a value each time it is given.
enum class Takes { Flag, Value, Values };
/// An option whose value is read before what it goes with is checked.
constexpr bool kValueFirst = true;

/// One option `--name`, or `--name VALUE` / `--name=VALUE`. It goes with a line that gives one of
/// the options it `needs` (any line when none are named) and none it `refuses`, else `refusal`
/// is said; then `read` takes its values.
struct Option {
    const char* name;
    Takes takes;
    const char* needs;    ///< option names, separated by spaces
    const char* refuses;  ///< option names, separated by spaces
    const char* refusal;
    Reader read;
    bool valueFirst = false;
};

/// A whole number in lo ... hi.
bool ReadNumber(const std::string& text, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= lo && out <= hi;
}
/// A whole number above the largest one that can be held (no sign).
bool TooLarge(const std::string& text) {
    std::int64_t v;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc::result_out_of_range && end == text.data() + text.size() &&
           !text.empty() && text[0] != '-';
}

template <std::string CommandLine::*field>
std::string Text(const std::vector<std::string>& values, CommandLine& c) {
    c.*field = values.front();
    return "";
}
template <bool CommandLine::*field>
std::string Flag(const std::vector<std::string>&, CommandLine& c) {
    c.*field = true;
    return "";
}
std::string Nothing(const std::vector<std::string>&, CommandLine&) {
    return "";
}

std::string Sweeps(const std::vector<std::string>& values, CommandLine& c) {
    if (values.size() > 2) return "at most two --sweep";
    c.sweeps = values;
    return "";
}

std::string Integrator(const std::vector<std::string>& values, CommandLine& c) {
    engine::Integrator i;
    if (!engine::IntegratorOf(values.front(), i))
        return "--integrator " + core::Echo(values.front()) +
               " is not an integrator: " + engine::IntegratorList();
    c.integrator = values.front();
    return "";
}

std::string MaxSteps(const std::vector<std::string>& values, CommandLine& c) {
    const std::string& v = values.front();
    if (TooLarge(v))
        return "--max-steps " + core::Echo(v) + " is too large: the largest is " +
               std::to_string(INT64_MAX);
    if (!ReadNumber(v, 1, INT64_MAX, c.maxSteps))
        return "--max-steps takes a whole number of at least 1";
    return "";
}

std::string Jobs(const std::vector<std::string>& values, CommandLine& c) {
    std::int64_t jobs = 0;
    if (!ReadNumber(values.front(), 1, 1024, jobs))
        return "--jobs takes a whole number from 1 to 1024";
    c.jobs = static_cast<int>(jobs);
    return "";
}

std::string Part(const std::vector<std::string>& values, CommandLine& c) {
    const std::string& v = values.front();
    const auto slash = v.find('/');
    std::int64_t k = -1, m = 0;
    if (slash == std::string::npos || !ReadNumber(v.substr(slash + 1), 1, INT32_MAX, m) ||
        !ReadNumber(v.substr(0, slash), 0, m - 1, k))
        return "--part takes K/M: the block K = 0 ... M-1 of M blocks, such as 0/4";
    c.partIndex = k;
    c.partCount = m;
    return "";
}

std::string Size(const std::vector<std::string>& values, CommandLine& c) {
    const std::string& v = values.front();
    const auto x = v.find('x');
    std::int64_t w = 0, h = 0;
    if (x == std::string::npos || !ReadNumber(v.substr(0, x), 1, parts::kMaxFrameSide, w) ||
        !ReadNumber(v.substr(x + 1), 1, parts::kMaxFrameSide, h))
        return "--size takes WxH: a width and a height of 1 ... " +
               std::to_string(parts::kMaxFrameSide) + " pixels, such as 540x359";
    if (w * h > parts::kMaxFramePixels)
        return "--size " + core::Echo(v) + " is too large: at most " +
               std::to_string(parts::kMaxFramePixels) + " pixels";
    c.width = static_cast<int>(w);
    c.height = static_cast<int>(h);
    return "";
}

std::string Zoom(const std::vector<std::string>& values, CommandLine& c) {
    std::int64_t z = 0;
    if (!ReadNumber(values.front(), parts::kLeastZoom, parts::kMostZoom, z))
        return "--zoom takes a whole number of pixels per metre from " +
               std::to_string(parts::kLeastZoom) + " to " + std::to_string(parts::kMostZoom);
    c.zoom = static_cast<int>(z);
    return "";
}

constexpr const char* kSizeAndZoom =
    "--size and --zoom go with --run, whole or a part (not with --sweep or --check-step); a "
    "merge takes its parts' own";

// The options given are taken in this order, so a line with more than one fault is refused
// for the first here. The outputs that can go to standard output are checked before.
// clang-format off
constexpr Option kOptions[] = {
    // name       takes         needs          refuses
    {"run",        Takes::Value, "",            "", "", Nothing},
    {"merge",      Takes::Flag,  "",            "", "", Nothing},
    {"png",        Takes::Value, "",            "", "", Text<&CommandLine::picture>},
    {"csv",        Takes::Value, "",            "", "", Text<&CommandLine::table>},
    {"save-part",  Takes::Value, "",            "", "", Text<&CommandLine::savePart>},
    {"integrator", Takes::Value, "run",         "",
     "--integrator goes with --run",
     Integrator, kValueFirst},
    {"hit-points", Takes::Flag,  "run",         "",
     "--hit-points goes with --run",
     Flag<&CommandLine::hitPoints>},
    {"check-step", Takes::Flag,  "run",         "sweep part png svg pdf electrons summary",
     "--check-step goes with --run, and with --csv, --jobs, --max-steps and --progress only",
     Flag<&CommandLine::checkStep>},
    {"electrons",  Takes::Value, "",            "sweep",
     "--electrons does not go with --sweep",
     Text<&CommandLine::electrons>},
    {"summary",    Takes::Value, "sweep merge", "",
     "--summary goes with --sweep or with --merge of a sweep's parts",
     Text<&CommandLine::summary>},
    {"svg",        Takes::Value, "run merge",   "",
     "--svg writes a run's figure or a sweep's chart: it goes with --run or with --merge",
     Text<&CommandLine::chartSvg>},
    {"pdf",        Takes::Value, "run merge",   "",
     "--pdf writes a run's figure or a sweep's chart: it goes with --run or with --merge",
     Text<&CommandLine::chartPdf>},
    {"paths",      Takes::Flag,  "part",        "",
     "--paths keeps the paths in a part file: it goes with --run, --part and --save-part (a "
     "whole run keeps them for --svg and --pdf)",
     Flag<&CommandLine::paths>},
    // What these go with is a rule of the figure's (FigureRules), read before their values.
    {"max-paths",  Takes::Value, "",            "", "", Nothing},
    {"tolerance",  Takes::Value, "",            "", "", Nothing},
    {"colour-by",  Takes::Value, "",            "", "", Nothing},
    {"sweep",      Takes::Values, "run",        "",
     "--sweep goes with --run",
     Sweeps},
    {"max-steps",  Takes::Value, "",            "", "", MaxSteps},
    {"jobs",       Takes::Value, "",            "", "", Jobs},
    {"part",       Takes::Value, "",            "", "", Part},
    {"progress",   Takes::Flag,  "run",         "",
     "--progress goes with --run",
     Flag<&CommandLine::progress>},
    {"size",       Takes::Value, "run",         "sweep check-step", kSizeAndZoom, Size},
    {"zoom",       Takes::Value, "run",         "sweep check-step", kSizeAndZoom, Zoom},
};
// clang-format on

/// Whether every name in `names` (separated by spaces) is an option of the table.
constexpr bool AllOptions(std::string_view names) {
    while (!names.empty()) {
        const auto space = names.find(' ');
        const std::string_view name = names.substr(0, space);
        bool known = false;
        for (const Option& o : kOptions)
            known |= name == o.name;
        if (!known) return false;
        names = space == std::string_view::npos ? std::string_view{} : names.substr(space + 1);
    }
    return true;
}
/// Whether what each option needs and refuses names options of the table: a misspelt name
/// would make its rule never apply.
constexpr bool RulesNameOptions() {
    for (const Option& o : kOptions)
        if (!AllOptions(o.needs) || !AllOptions(o.refuses)) return false;
    return true;
}
static_assert(RulesNameOptions(), "an option's needs or refuses names no option of the table");

const Option* OptionNamed(const std::string& name) {
    for (const Option& o : kOptions)
        if (name == o.name) return &o;
    return nullptr;
}

bool GoesWith(const Option& o, const Given& g) {
    return (*o.needs == '\0' || g.Any(o.needs)) && !g.Any(o.refuses);
}

/// At most one output written to standard output ('-'); the two that ask for it, or "".
std::string OneStandardOutput(const Given& g) {
    std::string first;
    for (const char* name : {"png", "svg", "pdf", "csv", "summary", "electrons", "save-part"}) {
        if (!g.Has(name) || g.Value(name) != "-") continue;
        if (!first.empty())
            return "--" + first + " and --" + name +
                   " both ask for standard output ('-'): at most one output can have it";
        first = name;
    }
    return "";
}

/// --max-paths, --tolerance and --colour-by: what they go with, then their values.
std::string FigureRules(const Given& g, CommandLine& c) {
    const bool merge = g.Has("merge"),
               figure = g.Has("run") && !g.Has("sweep") && !g.Has("part") && g.Any("svg pdf");
    for (const char* name : {"max-paths", "tolerance", "colour-by"}) {
        if (!g.Has(name)) continue;
        const bool drawn = std::string(name) == "colour-by";
        if (g.Any("sweep check-step"))
            return "--" + std::string(name) + " goes with a run's figure, not with " +
                   (g.Has("check-step") ? "--check-step" : "--sweep");
        if (merge && !drawn)
            return "--" + std::string(name) +
                   " goes with --run: a merge draws the paths its parts kept";
        if (!figure && !c.paths && !(merge && g.Any("svg pdf")))
            return "--" + std::string(name) + " goes with --svg or --pdf" +
                   (drawn ? "" : ", or with --part and --paths");
        if (g.Has("part") && drawn) return "--colour-by goes with --svg or --pdf";
    }
    if (g.Has("max-paths") && !ReadNumber(g.Value("max-paths"), 1, parts::kMostPaths, c.maxPaths))
        return "--max-paths takes a whole number of electrons from 1 to " +
               std::to_string(parts::kMostPaths) + ", such as 200";
    if (g.Has("tolerance")) {
        const std::string& v = g.Value("tolerance");
        double mm = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), mm);
        if (ec != std::errc() || end != v.data() + v.size() || !(mm > 0) || !(mm <= 1000))
            return "--tolerance takes a length in millimetres above 0 and at most 1000, such as "
                   "0.5";
        c.toleranceMm = mm;
    }
    if (g.Has("colour-by")) {
        const std::string& v = g.Value("colour-by");
        if (v != "energy" && v != "fate")
            return "--colour-by " + core::Echo(v) + " is not a colouring: energy or fate";
        c.colourByFate = v == "fate";
    }
    return "";
}

/// --merge PART...: no run's options, and at least one part.
std::string MergeRules(const Given& g) {
    if (g.Has("run")) return "--run and --merge do not go together";
    if (g.Any("max-steps jobs part save-part"))
        return "--max-steps, --jobs, --part and --save-part go with --run";
    if (g.positional.empty()) return "--merge needs the part files to merge";
    return "";
}

/// --run FILE: no other file; a part is saved, and writes its part file only.
std::string RunRules(const Given& g) {
    if (!g.positional.empty()) return "--run takes one file, and no other may follow";
    if (g.Has("part") != g.Has("save-part")) return "--part and --save-part go together";
    if (g.Has("part") && g.Any("png svg pdf csv summary"))
        return "a part writes a part file only: --png, --svg, --pdf, --csv and --summary go "
               "with a whole run or with --merge";
    return "";
}

/// The windows: none of a run's options, at most one parameter file.
std::string WindowsRules(const Given& g) {
    if (g.Any("png csv max-steps jobs part save-part electrons"))
        return "--png, --csv, --max-steps, --jobs, --part and --save-part go with --run";
    if (g.positional.size() > 1) return "at most one parameter file";
    return "";
}

}  // namespace

CommandLine ReadCommandLine(const std::vector<std::string>& arguments) {
    CommandLine c;
    auto fail = [&](const std::string& why) {
        c.mode = CommandLine::Mode::Error;
        c.error = why;
        return c;
    };
    if (arguments.size() >= 2 && arguments[1] == "--worker") {
        c.mode = CommandLine::Mode::Worker;
        c.workerArguments.assign(arguments.begin() + 2, arguments.end());
        return c;
    }
    Given g;
    bool help = false, version = false, optionsEnd = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (optionsEnd || a.size() < 2 || a[0] != '-') {
            g.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnd = true;
        } else if (a == "-h" || a == "--help") {
            help = true;
        } else if (a == "-v" || a == "--version") {
            version = true;
        } else {
            if (a.rfind("--", 0) != 0) return fail("unknown option '" + core::Echo(a) + "'");
            std::string name = a.substr(2), value;
            const auto eq = name.find('=');
            const bool inline_ = eq != std::string::npos;
            if (inline_) {
                value = name.substr(eq + 1);
                name = name.substr(0, eq);
            }
            const Option* o = OptionNamed(name);
            if (o == nullptr || (inline_ && o->takes == Takes::Flag))
                return fail("unknown option '--" + core::Echo(name) + "'");
            if (o->takes != Takes::Flag && !inline_) {
                if (i + 1 >= arguments.size()) return fail("--" + name + " needs a value");
                value = arguments[++i];
            }
            std::vector<std::string>& values = g.values[name];
            if (!values.empty() && o->takes != Takes::Values)
                return fail("--" + name + " is given twice");
            values.push_back(value);
        }
    }
    if (help) {
        c.mode = CommandLine::Mode::Help;
        return c;
    }
    if (version) {
        c.mode = CommandLine::Mode::Version;
        return c;
    }
    if (const std::string why = OneStandardOutput(g); !why.empty()) return fail(why);
    for (const Option& o : kOptions) {
        if (!g.Has(o.name)) continue;
        const std::vector<std::string>& values = g.values.at(o.name);
        if (o.valueFirst)
            if (const std::string why = o.read(values, c); !why.empty()) return fail(why);
        if (!GoesWith(o, g)) return fail(o.refusal);
        if (!o.valueFirst)
            if (const std::string why = o.read(values, c); !why.empty()) return fail(why);
    }
    if (const std::string why = FigureRules(g, c); !why.empty()) return fail(why);
    if (g.Has("merge")) {
        if (const std::string why = MergeRules(g); !why.empty()) return fail(why);
        c.mode = CommandLine::Mode::Merge;
        c.parts = g.positional;
        return c;
    }
    if (g.Has("run")) {
        if (const std::string why = RunRules(g); !why.empty()) return fail(why);
        c.mode = CommandLine::Mode::Run;
        c.file = g.Value("run");
        return c;
    }
    if (const std::string why = WindowsRules(g); !why.empty()) return fail(why);
    if (!g.positional.empty()) c.file = g.positional.front();
    return c;
}
