// Reading the command line.
#include "cli/commandline.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <map>
#include <new>
#include <stdexcept>

#include "cli/commands.h"
#include "core/core.h"
#include "core/echo.h"
#include "files/files.h"
#include "files/part.h"
#include "params/diagnosis.h"
#include "params/paramfile.h"
#include "picture/picture.h"
#include "picture/png.h"
#include "report/electrons.h"
#include "report/report.h"
#include "runs/executor.h"
#include "runs/workers.h"
#include "studies/stepcheck.h"
#include "studies/stepcheck_study.h"
#include "studies/sweep.h"
#include "studies/sweep_study.h"

namespace {

/// The options that take a value, and the flags.
const char* const kValueOptions[] = {
    "run",       "png", "csv", "max-steps",  "jobs", "part", "save-part", "sweep",     "summary",
    "electrons", "svg", "pdf", "integrator", "size", "zoom", "max-paths", "tolerance", "colour-by"};

bool TakesValue(const std::string& name) {
    for (const char* o : kValueOptions)
        if (name == o) return true;
    return false;
}

/// A whole number in lo ... hi, or an error that says what is wanted.
bool ReadNumber(const std::string& text, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size() && out >= lo && out <= hi;
}
bool TooLarge(const std::string& text) {
    std::int64_t v;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    return ec == std::errc::result_out_of_range && end == text.data() + text.size() &&
           !text.empty() && text[0] != '-';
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
    std::map<std::string, std::string> values;
    std::vector<std::string> positional;
    bool merge = false, help = false, version = false, optionsEnd = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        if (optionsEnd || a.size() < 2 || a[0] != '-') {
            positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnd = true;
            continue;
        }
        if (a == "-h" || a == "--help") {
            help = true;
            continue;
        }
        if (a == "-v" || a == "--version") {
            version = true;
            continue;
        }
        if (a.rfind("--", 0) != 0) return fail("unknown option '" + core::Echo(a) + "'");
        std::string name = a.substr(2), value;
        const auto eq = name.find('=');
        const bool inline_ = eq != std::string::npos;
        if (inline_) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        if (name == "check-step" && !inline_) {
            if (c.checkStep) return fail("--check-step is given twice");
            c.checkStep = true;
            continue;
        }
        if (name == "hit-points" && !inline_) {
            if (c.hitPoints) return fail("--hit-points is given twice");
            c.hitPoints = true;
            continue;
        }
        if (name == "progress" && !inline_) {
            if (c.progress) return fail("--progress is given twice");
            c.progress = true;
            continue;
        }
        if (name == "paths" && !inline_) {
            if (c.paths) return fail("--paths is given twice");
            c.paths = true;
            continue;
        }
        if (name == "merge" && !inline_) {
            if (merge) return fail("--merge is given twice");
            merge = true;
            continue;
        }
        if (!TakesValue(name)) return fail("unknown option '--" + core::Echo(name) + "'");
        if (!inline_) {
            if (i + 1 >= arguments.size()) return fail("--" + name + " needs a value");
            value = arguments[++i];
        }
        if (name == "sweep") {
            c.sweeps.push_back(value);
            continue;
        }
        if (!values.emplace(name, value).second) return fail("--" + name + " is given twice");
    }
    if (help) {
        c.mode = CommandLine::Mode::Help;
        return c;
    }
    if (version) {
        c.mode = CommandLine::Mode::Version;
        return c;
    }
    auto has = [&](const char* name) { return values.count(name) != 0; };
    auto get = [&](const char* name) { return has(name) ? values.at(name) : std::string(); };
    c.picture = get("png");
    c.chartSvg = get("svg");
    c.chartPdf = get("pdf");
    c.table = get("csv");
    c.savePart = get("save-part");
    c.summary = get("summary");
    c.electrons = get("electrons");
    std::string toStandardOutput;
    for (const char* name : {"png", "svg", "pdf", "csv", "summary", "electrons", "save-part"}) {
        if (get(name) != "-") continue;
        if (!toStandardOutput.empty())
            return fail("--" + toStandardOutput + " and --" + name +
                        " both ask for standard output ('-'): at most one output can have it");
        toStandardOutput = name;
    }
    if (has("integrator")) {
        engine::Integrator i;
        if (!engine::IntegratorOf(get("integrator"), i))
            return fail("--integrator " + core::Echo(get("integrator")) +
                        " is not an integrator: " + engine::IntegratorList());
        c.integrator = get("integrator");
        values.erase("integrator");
        if (!has("run")) return fail("--integrator goes with --run");
    }
    if (c.hitPoints && !has("run")) return fail("--hit-points goes with --run");
    if (c.checkStep && (!has("run") || !c.sweeps.empty() || has("part") || has("png") ||
                        has("svg") || has("pdf") || has("electrons") || has("summary")))
        return fail(
            "--check-step goes with --run, and with --csv, --jobs, --max-steps and "
            "--progress only");
    if (has("electrons") && !c.sweeps.empty()) return fail("--electrons does not go with --sweep");
    if (has("summary") && c.sweeps.empty() && !merge)
        return fail("--summary goes with --sweep or with --merge of a sweep's parts");
    for (const char* name : {"svg", "pdf"})
        if (has(name) && !has("run") && !merge)
            return fail("--" + std::string(name) +
                        " writes a run's figure or a sweep's chart: it goes with --run or "
                        "with --merge");
    if (c.paths && (!has("run") || !has("part")))
        return fail(
            "--paths keeps the paths in a part file: it goes with --run, --part and "
            "--save-part (a whole run keeps them for --svg and --pdf)");
    const bool figure =
        has("run") && c.sweeps.empty() && !has("part") && (has("svg") || has("pdf"));
    for (const char* name : {"max-paths", "tolerance", "colour-by"}) {
        if (!has(name)) continue;
        const bool drawn = std::string(name) == "colour-by";
        if (!c.sweeps.empty() || c.checkStep)
            return fail("--" + std::string(name) + " goes with a run's figure, not with " +
                        (c.checkStep ? "--check-step" : "--sweep"));
        if (merge && !drawn)
            return fail("--" + std::string(name) +
                        " goes with --run: a merge draws the paths its parts kept");
        if (!figure && !c.paths && !(merge && (has("svg") || has("pdf"))))
            return fail("--" + std::string(name) + " goes with --svg or --pdf" +
                        (drawn ? "" : ", or with --part and --paths"));
        if (has("part") && drawn) return fail("--colour-by goes with --svg or --pdf");
    }
    if (has("max-paths")) {
        const std::string v = get("max-paths");
        if (!ReadNumber(v, 1, parts::kMostPaths, c.maxPaths))
            return fail("--max-paths takes a whole number of electrons from 1 to " +
                        std::to_string(parts::kMostPaths) + ", such as 200");
    }
    if (has("tolerance")) {
        const std::string v = get("tolerance");
        double mm = 0;
        const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), mm);
        if (ec != std::errc() || end != v.data() + v.size() || !(mm > 0) || !(mm <= 1000))
            return fail(
                "--tolerance takes a length in millimetres above 0 and at most 1000, "
                "such as 0.5");
        c.toleranceMm = mm;
    }
    if (has("colour-by")) {
        const std::string v = get("colour-by");
        if (v != "energy" && v != "fate")
            return fail("--colour-by " + core::Echo(v) + " is not a colouring: energy or fate");
        c.colourByFate = v == "fate";
    }
    if (!c.sweeps.empty() && !has("run")) return fail("--sweep goes with --run");
    if (c.sweeps.size() > 2) return fail("at most two --sweep");
    if (has("max-steps")) {
        const std::string v = get("max-steps");
        if (TooLarge(v))
            return fail("--max-steps " + core::Echo(v) + " is too large: the largest is " +
                        std::to_string(INT64_MAX));
        if (!ReadNumber(v, 1, INT64_MAX, c.maxSteps))
            return fail("--max-steps takes a whole number of at least 1");
    }
    if (has("jobs")) {
        std::int64_t jobs = 0;
        if (!ReadNumber(get("jobs"), 1, 1024, jobs))
            return fail("--jobs takes a whole number from 1 to 1024");
        c.jobs = static_cast<int>(jobs);
    }
    if (has("part")) {
        const std::string v = get("part");
        const auto slash = v.find('/');
        std::int64_t k = -1, m = 0;
        if (slash == std::string::npos || !ReadNumber(v.substr(slash + 1), 1, INT32_MAX, m) ||
            !ReadNumber(v.substr(0, slash), 0, m - 1, k))
            return fail("--part takes K/M: the block K = 0 ... M-1 of M blocks, such as 0/4");
        c.partIndex = k;
        c.partCount = m;
    }
    if (c.progress && !has("run")) return fail("--progress goes with --run");
    if (has("size") || has("zoom")) {
        if (!has("run") || !c.sweeps.empty() || c.checkStep)
            return fail(
                "--size and --zoom go with --run, whole or a part (not with --sweep or "
                "--check-step); a merge takes its parts' own");
        if (has("size")) {
            const std::string v = get("size");
            const auto x = v.find('x');
            std::int64_t w = 0, h = 0;
            if (x == std::string::npos || !ReadNumber(v.substr(0, x), 1, parts::kMaxFrameSide, w) ||
                !ReadNumber(v.substr(x + 1), 1, parts::kMaxFrameSide, h))
                return fail("--size takes WxH: a width and a height of 1 ... " +
                            std::to_string(parts::kMaxFrameSide) + " pixels, such as 540x359");
            if (w * h > parts::kMaxFramePixels)
                return fail("--size " + core::Echo(v) + " is too large: at most " +
                            std::to_string(parts::kMaxFramePixels) + " pixels");
            c.width = static_cast<int>(w);
            c.height = static_cast<int>(h);
        }
        if (has("zoom")) {
            std::int64_t z = 0;
            if (!ReadNumber(get("zoom"), parts::kLeastZoom, parts::kMostZoom, z))
                return fail("--zoom takes a whole number of pixels per metre from " +
                            std::to_string(parts::kLeastZoom) + " to " +
                            std::to_string(parts::kMostZoom));
            c.zoom = static_cast<int>(z);
        }
    }
    if (merge) {
        if (has("run")) return fail("--run and --merge do not go together");
        if (has("max-steps") || has("jobs") || has("part") || has("save-part"))
            return fail("--max-steps, --jobs, --part and --save-part go with --run");
        if (positional.empty()) return fail("--merge needs the part files to merge");
        c.mode = CommandLine::Mode::Merge;
        c.parts = positional;
        return c;
    }
    if (has("run")) {
        if (!positional.empty()) return fail("--run takes one file, and no other may follow");
        if (has("part") != has("save-part")) return fail("--part and --save-part go together");
        if (has("part") && (has("png") || has("svg") || has("pdf") || has("csv") || has("summary")))
            return fail(
                "a part writes a part file only: --png, --svg, --pdf, --csv and --summary go "
                "with a whole run or with --merge");
        c.mode = CommandLine::Mode::Run;
        c.file = get("run");
        return c;
    }
    if (!values.empty())
        return fail("--png, --csv, --max-steps, --jobs, --part and --save-part go with --run");
    if (positional.size() > 1) return fail("at most one parameter file");
    if (!positional.empty()) c.file = positional.front();
    return c;
}
