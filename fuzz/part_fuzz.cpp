// Fuzzes the part-file reader and the merge. The input is a part file without its end line:
// the harness adds the right checksum (a fuzzer cannot), so the reader's checks behind it are
// reached. Any input either reads or is refused with a PartError; a part that reads is
// written back to a file that reads to the same part, and merging it, alone or with the rest
// of its run flown afresh, either gives the whole run's table or is refused with a message.
// A part that reads, and every merge of it, is one a run of its setup could give: its counts
// add up (without overflow) to the electrons emitted, at most its block's, its plate count is
// its setup's and its surface one the program draws on; the sanitizers catch an overflow in
// the merge itself.
// Its electrons' records are as many as it emitted, every row one a run of its setup could
// write, written again from the cells it was read as the file's row, and merged alone they
// are its rows byte for byte.
// A sweep's part file is read by its own reader: one that reads is written back to the same
// text, and merged alone it is the whole sweep or refused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "files/part.h"
#include "numtext/numtext.h"
#include "report/electrons.h"
#include "report/report.h"
#include "runs/fly.h"
#include "studies/sweep.h"

namespace {

[[noreturn]] void Finding(const char* what, const std::string& detail) {
    std::fprintf(stderr, "FINDING: %s\n%s\n", what, detail.c_str());
    std::abort();
}

std::uint64_t Checksum(const std::string& text) {
    std::uint64_t h = 14695981039346656037ull;
    for (unsigned char c : text) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

bool Same(const parts::Part& a, const parts::Part& b) {
    return a.program == b.program && a.setup == b.setup && a.total == b.total &&
           a.block.first == b.block.first && a.block.count == b.block.count && a.tally == b.tally &&
           a.error == b.error && a.frame == b.frame && a.pixels == b.pixels &&
           a.hasElectrons == b.hasElectrons &&
           report::ElectronsCsv(a.electrons) == report::ElectronsCsv(b.electrons);
}

/// A setup's whole number, 0 when negative or when it does not convert.
std::int64_t SetupCount(const parts::Setup& setup, const char* key) {
    try {
        const std::int64_t n = numtext::TextToInt(setup.texts[params::RowOfKey(key)]);
        return n > 0 ? n : 0;
    } catch (const core::ConvertError&) {
        return -1;
    }
}

/// Checks what a run of the part's setup and block could give; `what` names the part.
void CheckAddsUp(const parts::Part& p, const char* what, const std::string& input) {
    const engine::Tally& t = p.tally;
    auto fail = [&](const char* rule) {
        Finding((std::string(what) + ": " + rule).c_str(), input);
    };
    if (p.total != SetupCount(p.setup, "electrons")) fail("a run other than its setup's");
    if (t.plates != SetupCount(p.setup, "plate_pairs")) fail("plates other than its setup's");
    if (p.block.first < 0 || p.block.count < 0 || p.block.first > p.total ||
        p.block.count > p.total - p.block.first)
        fail("a block beyond the run");
    std::int64_t sum = 0;
    auto add = [&](std::int64_t n) {
        if (n < 0) fail("a negative count");
        if (__builtin_add_overflow(sum, n, &sum)) fail("counts whose sum overflows");
    };
    for (const auto& [line, c] : t.lines) {
        if (line < 0 || line >= 2 * std::int64_t{t.plates}) fail("a line beyond the plates");
        if (c.inRing < 0 || c.inRing > c.electrons) fail("more within the ring than landed");
        add(c.electrons);
    }
    if (t.other.inRing < 0 || t.other.inRing > t.other.electrons)
        fail("more within the ring than landed");
    add(t.other.electrons);
    add(t.stopped);
    add(t.notLanded);
    if (t.emitted < 0 || t.emitted > p.block.count) fail("more emitted than the block holds");
    if (t.endedWithError ? (sum > t.emitted || sum < t.emitted - 1)
                         : (sum != t.emitted || t.emitted != p.block.count))
        fail("counts that do not add up to the electrons emitted");
    const parts::Frame f = p.frame;
    if (f.width < 0 || f.height < 0 || (f.width == 0) != (f.height == 0) ||
        f.width > parts::kMaxFrameSide || f.height > parts::kMaxFrameSide ||
        std::int64_t{f.width} * f.height > parts::kMaxFramePixels || f.zoom < parts::kLeastZoom ||
        f.zoom > parts::kMostZoom)
        fail("a surface the program does not draw on");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 200000) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    if (!text.empty() && text.back() != '\n') text += '\n';
    char end[32];
    std::snprintf(end, sizeof end, "end %016llx\n",
                  static_cast<unsigned long long>(Checksum(text)));
    text += end;
    if (parts::IsSweepPart(text)) {
        parts::SweepPart sweep;
        try {
            sweep = parts::ReadSweepPart(text, "fuzz");
        } catch (const parts::PartError&) {
            return 0;
        }
        for (const parts::CaseResult& r : sweep.results)
            if (r.ran) CheckAddsUp(r.run, "a sweep's case that reads", text);
        const std::string written = parts::WriteSweepPart(sweep);
        try {
            if (parts::WriteSweepPart(parts::ReadSweepPart(written, "written")) != written)
                Finding("a sweep part written back reads differently", text);
        } catch (const parts::PartError& e) {
            Finding("a sweep part written back does not read", e.what());
        }
        try {
            const parts::Sweep whole = parts::MergeSweep({{"fuzz", sweep}}, sweep.program);
            if (sweep.block.first != 0 ||
                sweep.block.count != static_cast<std::int64_t>(whole.cases.size()))
                Finding("a part of a sweep merged alone", text);
        } catch (const parts::PartError&) {
        }
        return 0;
    }
    parts::Part part;
    try {
        part = parts::ReadPart(text, "fuzz");
    } catch (const parts::PartError&) {
        return 0;
    }
    CheckAddsUp(part, "a part that reads", text);
    if (part.hasElectrons) {
        // Its rows, written again from the cells they were read as, are the file's rows.
        std::size_t at = text.find("\nelectrons ");
        at = text.find('\n', at + 1) + 1;
        part.electrons.ForEachRow([&](std::string_view row) {
            std::string_view line = std::string_view(text).substr(at, text.find('\n', at) - at);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line != row) Finding("a part's row written again is another text", text);
            at = text.find('\n', at) + 1;
        });
    }
    parts::Part back;
    try {
        back = parts::ReadPart(parts::WritePart(part), "written");
    } catch (const parts::PartError& e) {
        Finding("a part written back does not read", e.what());
    }
    if (!Same(part, back)) Finding("a part written back reads differently", text);
    // Alone: the merge of one part is the run when the part is the whole run, else refused.
    try {
        const parts::Part whole = parts::Merge({{"fuzz", part}}, part.program);
        CheckAddsUp(whole, "a part merged alone", text);
        if (part.block.first != 0 || part.block.count != part.total)
            Finding("a part of a run merged alone", text);
        if (report::Csv(whole.tally) != report::Csv(part.tally))
            Finding("a whole run's part merged alone changed its table", text);
        // The electrons CSV is the part's rows, byte for byte, each a row a run could write.
        if (report::ElectronsCsv(whole.electrons) != report::ElectronsCsv(part.electrons))
            Finding("a whole run's part merged alone changed its records", text);
    } catch (const parts::PartError&) {
    }
    if (part.hasElectrons) {
        if (part.electrons.Count() != part.tally.emitted)
            Finding("a part holds another number of records than it emitted", text);
        std::int64_t i = 0;
        part.electrons.ForEachRow([&](std::string_view row) {
            report::RowLimits limits{part.block.first + i, part.tally.plates, part.setup.maxSteps,
                                     part.tally.endedWithError && i == part.tally.emitted - 1};
            if (!report::RowRule(row, limits).empty())
                Finding("a part read holds a row that breaks a rule", std::string(row));
            ++i;
        });
    }
    // With its siblings flown afresh (small runs only): refused, or the run's table.
    if (part.total > 0 && part.total <= 5 && part.setup.maxSteps > 0 &&
        part.setup.maxSteps <= 2000 && part.frame.width <= 600 && part.frame.height <= 400) {
        try {
            std::vector<parts::NamedPart> named{{"fuzz", part}};
            if (part.block.first > 0)
                named.push_back({"before", parts::FlyBlock(part.setup, {0, part.block.first},
                                                           part.frame, part.program)});
            const std::int64_t after = part.block.first + part.block.count;
            if (after < part.total)
                named.push_back({"after", parts::FlyBlock(part.setup, {after, part.total - after},
                                                          part.frame, part.program)});
            CheckAddsUp(parts::Merge(named, part.program), "a part merged with its run", text);
        } catch (const core::SystemError&) {
            // Refused (or a setup Accept refuses): a message, not a crash.
        }
    }
    return 0;
}
