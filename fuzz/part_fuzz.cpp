// Fuzzes the part-file reader and the merge. The input is a part file without its end line:
// the harness adds the right checksum (a fuzzer cannot), so the reader's checks behind it are
// reached. Any input either reads or is refused with a PartError; a part that reads is
// written back to a file that reads to the same part, and merging it, alone or with the rest
// of its run flown afresh, either gives the whole run's table or is refused with a message.
// Its electrons' records are as many as it emitted, every row one a run of its setup could
// write, and merged alone they are its rows byte for byte.
// A sweep's part file is read by its own reader: one that reads is written back to the same
// text, and merged alone it is the whole sweep or refused.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "parts/fly.h"
#include "parts/part.h"
#include "parts/sweep.h"
#include "report/electrons.h"
#include "report/report.h"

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
            parts::Merge(named, part.program);
        } catch (const core::SystemError&) {
            // Refused (or a setup Accept refuses): a message, not a crash.
        }
    }
    return 0;
}
