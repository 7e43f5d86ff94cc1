// Part files and the merge of parts.
#include "files/part.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>

#include "core/echo.h"
#include "files/lines.h"
#include "numtext/numtext.h"
#include "report/electrons.h"

namespace parts {

namespace {

using lines::Checksum;
using lines::Hex;
using lines::Reader;

// CheckedFile takes all that follows this text on the first line as the format number, so the
// space at its end belongs to it. ReadPart reads the same line once more as the keyword "valtrune
// part", which must stay this text without the space.
constexpr const char* kMagic = "valtrune part ";

// The three words stand in the order in which Count reads them back; "line" and "other" entries
// share this form.
std::string CountText(const engine::LineCount& c) {
    return std::to_string(c.electrons) + ' ' + std::to_string(c.inRing) + ' ' +
           c.energySum.ToText();
}

/// The most final kinetic energy an electron can have: its velocity's components are finite
/// doubles. A line's energy sum beyond its electrons times this is not a run's.
core::extended MostEnergy() {
    // The square of DBL_MAX is about 3.2e616, far beyond a double, so the bound exists only
    // because KineticEnergy works in extended precision.
    return engine::KineticEnergy({DBL_MAX, DBL_MAX});
}

/// A line's count: electrons (at most `left`, the flights not yet counted), within the ring,
/// the energy sum.
engine::LineCount Count(Reader& r, std::string_view& rest, std::int64_t left) {
    engine::LineCount c;
    c.electrons = r.Number(rest, 0, INT64_MAX);
    // Refused before the caller adds it, so the running total in ReadPart cannot pass the
    // electrons emitted: with 100 emitted and 97 already counted, left is 3 and a count of 4
    // fails.
    if (c.electrons > left)
        r.Fail("more flights ended than electrons were emitted (" + std::to_string(c.electrons) +
               " here, " + std::to_string(left) + " left to count)");
    // The flights within the ring are some of those just read, so their number is bounded by them.
    c.inRing = r.Number(rest, 0, c.electrons);
    const std::string_view sum = r.Word(rest);
    const std::optional<engine::ExactSum> energy = engine::ExactSum::FromText(std::string(sum));
    if (!energy) r.Fail("\"" + core::Echo(sum) + "\" is not an energy sum");
    c.energySum = *energy;
    if (c.electrons == 0 && !c.energySum.IsZero()) r.Fail("an energy sum without electrons");
    const core::extended most = MostEnergy() * static_cast<core::extended>(c.electrons);
    // The factor leaves room for rounding in the product and in the sum's value. The comparison is
    // negated so that a NaN, which compares false with everything, is refused too.
    if (!(c.energySum.Value() <= most * (1 + 1e-15L)))
        r.Fail("an energy sum beyond what " + std::to_string(c.electrons) + " electrons can carry");
    r.Done(rest);
    return c;
}

/// A setup's whole number (its text converts: ReadSetup has checked it), 0 when negative.
std::int64_t CountOf(const Setup& setup, const char* key) {
    // A negative number becomes 0 just as StartTally does it for the plates; ReadPart compares a
    // part's counts with this value, so the two must treat negatives alike.
    const std::int32_t n = numtext::TextToInt(setup.texts[params::RowOfKey(key)]);
    return n > 0 ? n : 0;
}

/// A double as the shortest text that reads back as it.
std::string DoubleText(double v) {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so the buffer is large enough. No terminating zero is written; the string is cut at end.
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, v);
    return std::string(text, ec == std::errc() ? end : text);
}

/// A finite double of `rest`.
double Real(Reader& r, std::string_view& rest) {
    const std::string_view word = r.Word(rest);
    double v = 0;
    // from_chars stops at the first character it cannot use and also accepts "inf" and "nan".
    // Hence the two further checks: the whole word must be used up, so "1.5x" fails, and the value
    // must be finite.
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || !std::isfinite(v))
        r.Fail("\"" + core::Echo(word) + "\" is not a finite number");
    return v;
}

// Indexed by the numeric value of engine::Fate: PathsText looks a word up by it and ReadPaths
// casts the index found back to it. The order here must follow the enumeration, and the 4 in
// ReadPaths is this array's length.
constexpr const char* kFateWords[] = {"landed", "stopped", "given_up", "error"};

/// The paths section: "paths MAX_PATHS TOLERANCE COUNT", then a line "path ELECTRON FATE LINE
/// ENERGY POINTS X Y ..." for each, the numbers of the points in metres.
std::string PathsText(const Paths& paths) {
    std::string text = "paths " + std::to_string(paths.request.maxPaths) + ' ' +
                       DoubleText(paths.request.tolerance) + ' ' +
                       std::to_string(paths.paths.size()) + '\n';
    // The number of points goes before the points themselves, since ReadPaths needs it to know how
    // many pairs to take from the line.
    for (const Path& p : paths.paths) {
        text += "path " + std::to_string(p.electron) + ' ' + kFateWords[static_cast<int>(p.fate)] +
                ' ' + std::to_string(p.line) + ' ' + DoubleText(p.energy) + ' ' +
                std::to_string(p.points.size());
        for (const engine::TVec2& v : p.points) {
            text += ' ';
            text += DoubleText(v.x);
            text += ' ';
            text += DoubleText(v.y);
        }
        text += '\n';
    }
    return text;
}

/// Reads what PathsText writes, for a part of `block` with `emitted` electrons emitted on
/// `plates` plates.
Paths ReadPaths(Reader& r, engine::RunBlock block, std::int64_t emitted, std::int32_t plates) {
    Paths paths;
    std::string_view rest = r.Next("paths");
    paths.request.maxPaths = r.Number(rest, 1, kMostPaths);
    paths.request.tolerance = Real(r, rest);
    if (!(paths.request.tolerance > 0)) r.Fail("a tolerance of 0 or less");
    // How many of the block's emitted electrons have a number below maxPaths, which counts from
    // the start of the run and not of the block. With first 100, 50 emitted and maxPaths 120 it is
    // min(150, 120) - 100 = 20, electrons 100 ... 119; with first 200 the difference is negative
    // and becomes 0.
    const std::int64_t kept = std::max<std::int64_t>(
        0, std::min(block.first + emitted, paths.request.maxPaths) - block.first);
    const std::int64_t count = r.Number(rest, 0, kept);
    r.Done(rest);
    std::int64_t previous = block.first - 1;
    for (std::int64_t i = 0; i < count; ++i) {
        rest = r.Next("path");
        Path p;
        // Numbers must rise from path to path, which rules out duplicates, but they may skip
        // electrons. Merge relies on this order when it puts the parts' paths one after another.
        p.electron = r.Number(rest, previous + 1, block.first + kept - 1);
        previous = p.electron;
        const std::string_view fate = r.Word(rest);
        int f = 0;
        while (f < 4 && fate != kFateWords[f])
            ++f;
        if (f == 4) r.Fail("\"" + core::Echo(fate) + "\" is not how a flight ends");
        p.fate = static_cast<engine::Fate>(f);
        // Only a landed flight has a plate line; the other fates must carry -1. With 0 plates the
        // upper limit is -1, below the lower one, so a landed path is then refused whatever its
        // line.
        p.line = p.fate == engine::Fate::Landed ? r.Number(rest, 0, 2 * std::int64_t{plates} - 1)
                                                : r.Number(rest, -1, -1);
        p.energy = Real(r, rest);
        const std::int64_t n = r.Number(rest, 1, kMaxPathPoints);
        // The count has been limited to kMaxPathPoints just above, so a damaged number cannot ask
        // for more memory than that many points.
        p.points.reserve(static_cast<std::size_t>(n));
        for (std::int64_t k = 0; k < n; ++k) {
            // Both coordinates are taken from the same rest, each call moving past its word, so x
            // has to be read before y.
            const double x = Real(r, rest);
            p.points.push_back({x, Real(r, rest)});
        }
        r.Done(rest);
        paths.paths.push_back(std::move(p));
    }
    return paths;
}

/// A part file's name as messages give it.
std::string Quoted(const std::string& name) {
    return "\"" + core::Echo(name, core::kEchoNameLength) + "\"";
}

}  // namespace

// Negative sides become 0, and the pixel count is rounded up to whole 64-bit words: 10 x 10 gives
// (100 + 63) / 64 = 2 words. The size of bits_ comes from width_ and height_, so the class must
// declare both before it.
PixelMask::PixelMask(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      bits_((static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) + 63) / 64) {}

// Pixels are numbered row by row: at width 100, x 10 and y 1 give i = 110, which is bit 46 of word
// 1. A position outside the picture is ignored, and it is compared as 64 bits before any
// conversion to an index.
void PixelMask::Set(std::int64_t x, std::int64_t y) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                          static_cast<std::size_t>(x);
    bits_[i / 64] |= std::uint64_t{1} << (i % 64);
}

// Uses the same numbering as Set; a position outside the picture reads as not set.
bool PixelMask::Get(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return false;
    const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                          static_cast<std::size_t>(x);
    return (bits_[i / 64] >> (i % 64)) & 1;
}

// Joins whole words, so a bit means the same pixel in both masks only when their widths agree;
// Merge compares the frames before it gets here. A pixel set in both stays one pixel.
void PixelMask::Add(const PixelMask& other) {
    for (std::size_t i = 0; i < bits_.size() && i < other.bits_.size(); ++i)
        bits_[i] |= other.bits_[i];
}

// Counts whole words without masking the last one: Set refuses positions outside the picture, so
// the spare bits beyond width x height stay 0.
std::int64_t PixelMask::Count() const {
    std::int64_t n = 0;
    for (std::uint64_t w : bits_)
        n += __builtin_popcountll(w);
    return n;
}

// The order of the sections is the format: ReadPart takes them in exactly this order, so a change
// here needs its counterpart there. The whole text is built in memory because the last line is a
// checksum over all that precedes it.
std::string WritePart(const Part& part) {
    std::string text = kMagic + std::to_string(kPartFormat) + '\n';
    text += "program " + part.program + '\n';
    text += lines::SetupLines(part.setup);
    text += "run_electrons " + std::to_string(part.total) + '\n';
    text +=
        "block " + std::to_string(part.block.first) + ' ' + std::to_string(part.block.count) + '\n';
    const engine::Tally& t = part.tally;
    text += "plates " + std::to_string(t.plates) + '\n';
    text += "emitted " + std::to_string(t.emitted) + '\n';
    text += "stopped " + std::to_string(t.stopped) + '\n';
    text += "given_up " + std::to_string(t.notLanded) + '\n';
    // A run without an error still writes the bare keyword, which Reader::Next gives back as an
    // empty text.
    text += "error" + (t.endedWithError ? ' ' + part.error.Text() : std::string()) + '\n';
    for (const auto& [line, count] : t.lines)
        text += "line " + std::to_string(line) + ' ' + CountText(count) + '\n';
    // Written even when all its counts are 0, because ReadPart's loop over the "line" entries ends
    // only at this one.
    text += "other " + CountText(t.other) + '\n';
    if (part.hasElectrons) {
        text += "electrons " + std::to_string(part.electrons.Count()) + '\n';
        part.electrons.WriteRows([&](std::string_view rows) { text += rows; });
    }
    if (part.paths.request.Asked()) text += PathsText(part.paths);
    // The pixels row by row, as runs: the first column and the length of each.
    const PixelMask& m = part.pixels;
    // Gathered apart from text, since the "pixels" line gives the number of rows and stands before
    // them.
    std::string rows;
    int rowCount = 0;
    for (int y = 0; y < m.Height(); ++y) {
        std::string row;
        // x is moved by the body, past one unset pixel or past a whole run. Row 7 with pixels 3,
        // 4, 5 and 9 set becomes "row 7 3 3 9 1": three pixels from 3, one from 9.
        for (int x = 0; x < m.Width();) {
            if (!m.Get(x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < m.Width() && m.Get(end, y))
                ++end;
            row += ' ' + std::to_string(x) + ' ' + std::to_string(end - x);
            x = end;
        }
        // A row with no pixel set is left out and not counted; the reader knows each row by its
        // number.
        if (row.empty()) continue;
        rows += "row " + std::to_string(y) + row + '\n';
        ++rowCount;
    }
    text += "pixels " + std::to_string(m.Width()) + ' ' + std::to_string(m.Height()) + ' ' +
            std::to_string(part.frame.zoom) + ' ' + std::to_string(rowCount) + '\n' + rows;
    // The checksum is worked out before the line is appended, so it covers everything up to and
    // including the preceding line end, which is the body CheckedBody compares it with.
    text += "end " + Hex(Checksum(text)) + '\n';
    return text;
}

Part ReadPart(std::string_view text, const std::string& name) {
    const std::string where = Quoted(name);
    // Holds the text when CRLF line ends had to be turned into LF; body and the reader then look
    // into it, so it must outlive both.
    std::string lf;
    const std::string_view body =
        lines::CheckedFile(lines::LfText(text, lf), where, kMagic, "part file");

    // Every count is checked against the setup and the block, as a run of them could give
    // it: a part that reads merges without overflow, and its counts add up.
    Reader r(body, name);
    Part part;
    // The format is already checked, but the line is still in body. Reading it here also keeps the
    // reader's line numbers equal to the file's.
    r.Next("valtrune part");
    part.program = std::string(r.Next("program"));
    if (part.program.empty()) r.Fail("no program version");
    part.setup = lines::ReadSetup(r);
    std::string_view rest = r.Next("run_electrons");
    part.total = r.Number(rest, 0, INT32_MAX);
    r.Done(rest);
    if (part.total != CountOf(part.setup, "electrons"))
        r.Fail("a run of " + std::to_string(part.total) + " electrons, and its setup's has " +
               std::to_string(CountOf(part.setup, "electrons")));
    rest = r.Next("block");
    part.block.first = r.Number(rest, 0, part.total);
    // The limit depends on first, so that the block ends within the run: of 1000 electrons, a
    // block starting at 900 can hold at most 100.
    part.block.count = r.Number(rest, 0, part.total - part.block.first);
    r.Done(rest);
    engine::Tally& t = part.tally;
    rest = r.Next("plates");
    t.plates = static_cast<std::int32_t>(r.Number(rest, 0, INT32_MAX));
    r.Done(rest);
    if (t.plates != CountOf(part.setup, "plate_pairs"))
        r.Fail(std::to_string(t.plates) + " plates, and its setup has " +
               std::to_string(CountOf(part.setup, "plate_pairs")));
    rest = r.Next("emitted");
    // Each limit builds on the number before it: emitted within the block, stopped within emitted,
    // given up within what is left. The count of finished flights therefore starts no higher than
    // emitted.
    t.emitted = r.Number(rest, 0, part.block.count);
    r.Done(rest);
    rest = r.Next("stopped");
    t.stopped = r.Number(rest, 0, t.emitted);
    r.Done(rest);
    rest = r.Next("given_up");
    t.notLanded = r.Number(rest, 0, t.emitted - t.stopped);
    r.Done(rest);
    const std::string_view error = r.Next("error");
    // The text must be one that OfMathText knows, else the failure stays empty and the part is
    // refused. Whether the run ended with an error is derived from it and not stored separately.
    part.error = core::Failure::OfMathText(error);
    if (!error.empty() && part.error.empty())
        r.Fail("\"" + core::Echo(error) + "\" is not an error a run ends with");
    t.endedWithError = !part.error.empty();
    // The flights counted so far: never more than the electrons emitted.
    std::int64_t finished = t.stopped + t.notLanded;
    std::int64_t previous = -1;
    for (;;) {
        rest = r.Line();
        // A "line" or the "other" line that closes the counts.
        const std::string_view keyword = r.Word(rest);
        if (keyword == "other") {
            t.other = Count(r, rest, t.emitted - finished);
            finished += t.other.electrons;
            break;
        }
        if (keyword != "line") r.Fail("\"line\" or \"other\" expected");
        // Widened before doubling, since twice a plate count near INT32_MAX does not fit 32 bits.
        const std::int64_t line = r.Number(rest, previous + 1, 2 * std::int64_t{t.plates} - 1);
        const engine::LineCount count = Count(r, rest, t.emitted - finished);
        // StartTally's map has entries only for lines a flight ended on, so WritePart has none
        // with 0 to write.
        if (count.electrons == 0) r.Fail("a line without electrons");
        t.lines[line] = count;
        previous = line;
        finished += count.electrons;
    }
    // Without an error every electron of the block flew to its end; an error ends the flight
    // of the electron it struck, or its emission.
    if (t.endedWithError ? (finished < t.emitted - 1 || finished > t.emitted)
                         : (finished != t.emitted || t.emitted != part.block.count))
        r.Fail("the counts do not add up to the electrons emitted: " + std::to_string(finished) +
               " flights ended of " + std::to_string(t.emitted) + " emitted, in a block of " +
               std::to_string(part.block.count) +
               (t.endedWithError ? " that ended with an error" : ""));
    // The section is optional, so the line is only looked at until its keyword is known; otherwise
    // it is left for the checks below.
    if (r.Peek().substr(0, 10) == "electrons ") {
        // Every emitted electron's record, in order.
        rest = r.Next("electrons");
        // Equal limits make this a test for one value: there must be a record for each electron
        // emitted.
        const std::int64_t count = r.Number(rest, t.emitted, t.emitted);
        r.Done(rest);
        part.hasElectrons = true;
        // Each row as a run of this setup could write it, read once into its cells: written
        // again from them, it is the same text, and the merged CSV is the whole run's bytes.
        report::RowLimits limits;
        limits.plates = t.plates;
        limits.maxSteps = part.setup.maxSteps;
        limits.hits = HitColumnsOf(part.setup);
        // Room for the rows the text can hold (a row takes more than 30 bytes), not for what
        // a damaged count says.
        std::vector<report::RowCells> rows;
        rows.reserve(static_cast<std::size_t>(
            std::min<std::int64_t>(count, static_cast<std::int64_t>(body.size() / 30))));
        for (std::int64_t i = 0; i < count; ++i) {
            const std::string_view row = r.Line();
            limits.electron = part.block.first + i;
            // Only the last electron emitted can be the one an error struck, since the run ends
            // there.
            limits.mayBeError = t.endedWithError && i == count - 1;
            // ReadRow fills the cells just added at the end of rows and returns the rule the row
            // breaks, or an empty text when it keeps them all.
            const std::string rule = report::ReadRow(row, limits, rows.emplace_back());
            if (!rule.empty())
                r.Fail("electron " + std::to_string(limits.electron) + "'s record: " + rule);
        }
        part.electrons.AddRows(std::move(rows));
        part.electrons.SetHitColumns(limits.hits);
    }
    if (r.Peek().substr(0, 6) == "paths ")
        part.paths = ReadPaths(r, part.block, t.emitted, t.plates);
    rest = r.Next("pixels");
    // A surface of 0 x 0 is a part that plots nothing: a whole sweep's cases are flown so.
    const auto width = static_cast<int>(r.Number(rest, 0, kMaxFrameSide));
    const auto height = static_cast<int>(r.Number(rest, 0, kMaxFrameSide));
    if ((width == 0) != (height == 0)) r.Fail("a picture of no pixels in one direction only");
    // Multiplied as 64 bits, so that the product is compared before it could overflow an int.
    if (static_cast<std::int64_t>(width) * height > kMaxFramePixels)
        r.Fail("a picture larger than " + std::to_string(kMaxFramePixels) + " pixels");
    part.frame = {width, height, static_cast<int>(r.Number(rest, kLeastZoom, kMostZoom))};
    const std::int64_t rows = r.Number(rest, 0, height);
    r.Done(rest);
    part.pixels = PixelMask(width, height);
    std::int64_t y = -1;
    for (std::int64_t i = 0; i < rows; ++i) {
        rest = r.Next("row");
        // Rows must rise, as WritePart writes them, so each appears at most once and their number
        // cannot exceed the height.
        y = r.Number(rest, y + 1, height - 1);
        std::int64_t x = 0;
        while (!rest.empty()) {
            // A run may not start before the end of the last one, nor reach past the row. At width
            // 10, "3 3 9 1" allows a length of up to 7 from 3 and moves x to 6; the next run may
            // start at 6 ... 9, and from 9 its length can only be 1.
            const std::int64_t from = r.Number(rest, x, width - 1);
            const std::int64_t length = r.Number(rest, 1, width - from);
            for (std::int64_t k = from; k < from + length; ++k)
                part.pixels.Set(k, y);
            x = from + length;
        }
    }
    if (!r.AtEnd()) r.Next("end");  // nothing may follow the pixels
    return part;
}

std::string ElectronsText(engine::RunBlock b) {
    // The text names the last electron itself, so a block of first 40 and count 10 reads
    // "electrons 40 ... 49".
    if (b.count <= 0) return "no electrons";
    if (b.count == 1) return "electron " + std::to_string(b.first);
    return "electrons " + std::to_string(b.first) + " ... " + std::to_string(b.first + b.count - 1);
}

// Block k of m ends at the very value where block k + 1 starts, so the blocks leave no gap and do
// not overlap, whatever the rounding. For 10 electrons in 3 parts the limits are 0, 3, 6 and 10,
// with sizes 3, 3 and 4. With m above total some blocks are empty. m must not be 0.
engine::RunBlock BlockOf(std::int64_t k, std::int64_t m, std::int64_t total) {
    // Both below 2^31: the product fits.
    const auto at = [&](std::int64_t i) { return i * total / m; };
    return {at(k), at(k + 1) - at(k)};
}

std::int64_t ElectronsOf(const Setup& setup) {
    const int row = params::RowOfKey("electrons");
    const std::int32_t n = numtext::TextToInt(setup.texts[row]);
    return n > 0 ? n : 0;
}

Part Merge(const std::vector<NamedPart>& given, const std::string& program) {
    if (given.empty()) throw PartError("no part to merge");
    // The whole run is taken from the first part's total; the other overload then refuses any part
    // whose total differs.
    return Merge(given, program, {0, given.front().part.total});
}

// Works in three passes: every part is compared with the first, then the blocks are checked to
// cover the wanted one exactly, and only then are counts, pixels, records and paths joined. The
// parts may be given in any order.
Part Merge(const std::vector<NamedPart>& given, const std::string& program,
           engine::RunBlock block) {
    if (given.empty()) throw PartError("no part to merge");
    const NamedPart& first = given.front();
    for (const NamedPart& p : given) {
        const std::string where = Quoted(p.name);
        if (p.part.program != program)
            throw PartError(where + ": written by valtrune " + core::Echo(p.part.program) +
                            "; this is valtrune " + program);
        if (!(p.part.setup == first.part.setup) || p.part.total != first.part.total)
            throw PartError(where + ": a part of another setup than " + Quoted(first.name));
        if (!(p.part.frame == first.part.frame))
            throw PartError(where + ": a picture of another size or zoom than " +
                            Quoted(first.name));
        if (p.part.hasElectrons != first.part.hasElectrons)
            throw PartError(where + (p.part.hasElectrons ? " holds" : " does not hold") +
                            " the electrons' records, and " + Quoted(first.name) +
                            (p.part.hasElectrons ? " does not" : " does") +
                            ": make every part with --electrons or none");
        if (!(p.part.paths.request == first.part.paths.request))
            throw PartError(where + ": keeps other paths than " + Quoted(first.name) +
                            ": make every part with the same --paths, --max-paths and "
                            "--tolerance");
    }
    // Pointers into given, so that sorting moves no part's data; they hold as long as given is not
    // changed.
    std::vector<const NamedPart*> order;
    for (const NamedPart& p : given)
        order.push_back(&p);
    std::stable_sort(order.begin(), order.end(), [](const NamedPart* a, const NamedPart* b) {
        return a->part.block.first < b->part.block.first;
    });
    auto range = [](std::int64_t from, std::int64_t to) {
        return ElectronsText({from, to - from});
    };
    // The first electron not yet covered. After a part with electrons 0 ... 39 it is 40; if the
    // next part starts at 50, the message names electrons 40 ... 49 as missing.
    std::int64_t next = block.first;
    const NamedPart* previous = nullptr;
    for (const NamedPart* p : order) {
        const engine::RunBlock b = p->part.block;
        if (b.count == 0) continue;  // an empty block (more parts than electrons) holds nothing
        // Before any part has been taken, next is still the start of the wanted block, so a lower
        // first lies outside it and overlaps no other part.
        if (b.first < next && previous == nullptr)
            throw PartError(Quoted(p->name) + ": " + range(b.first, next) +
                            " lie outside the electrons to merge");
        // The overlap ends where the shorter of the two ends: with next at 50, a part of electrons
        // 20 ... 29 is reported as overlapping in just those.
        if (b.first < next)
            throw PartError(Quoted(p->name) + ": its electrons overlap those of " +
                            Quoted(previous->name) + " (" +
                            range(b.first, std::min(next, b.first + b.count)) + ")");
        if (b.first > next)
            throw PartError("no part holds " + range(next, b.first) + " of the run (before " +
                            Quoted(p->name) + ")");
        next = b.first + b.count;
        previous = p;
    }
    const std::int64_t end = block.first + block.count;
    if (next < end) throw PartError("no part holds " + range(next, end) + " of the run (its last)");
    if (next > end)
        throw PartError(Quoted(previous->name) + ": " + range(end, next) +
                        " lie beyond the electrons to merge");

    Part whole;
    whole.program = program;
    whole.setup = first.part.setup;
    whole.total = first.part.total;
    whole.block = block;
    whole.frame = first.part.frame;
    whole.tally.plates = first.part.tally.plates;
    whole.pixels = PixelMask(whole.frame.width, whole.frame.height);
    whole.hasElectrons = first.part.hasElectrons;
    whole.paths.request = first.part.paths.request;
    engine::Tally& t = whole.tally;
    for (const NamedPart* p : order) {
        const Part& part = p->part;
        const engine::Tally& pt = part.tally;
        // A part read from a file cannot overflow the sums (its counts are at most its
        // block's electrons, the blocks do not overlap); one made otherwise is refused.
        auto add = [&](std::int64_t& sum, std::int64_t value) {
            // The builtin stores the sum and tells whether it overflowed; a negative value is
            // refused before it is added.
            if (value < 0 || __builtin_add_overflow(sum, value, &sum))
                throw PartError(Quoted(p->name) + ": counts beyond the electrons of the run");
        };
        for (const auto& [line, count] : pt.lines) {
            // Makes a zero count the first time a line is met, so a line that flights of several
            // parts ended on is summed into one entry.
            engine::LineCount& c = t.lines[line];
            add(c.electrons, count.electrons);
            add(c.inRing, count.inRing);
            c.energySum += count.energySum;
        }
        add(t.other.electrons, pt.other.electrons);
        add(t.other.inRing, pt.other.inRing);
        t.other.energySum += pt.other.energySum;
        add(t.emitted, pt.emitted);
        add(t.stopped, pt.stopped);
        add(t.notLanded, pt.notLanded);
        whole.pixels.Add(part.pixels);
        // The parts come sorted by their first electron, so appending leaves the records, and the
        // paths below, in the order of the run.
        whole.electrons.Append(part.electrons);
        whole.paths.paths.insert(whole.paths.paths.end(), part.paths.paths.begin(),
                                 part.paths.paths.end());
        // Checked after this part's own counts are in, as the single run has them too. Later parts
        // are left out although their blocks were checked, and whole.block stays the one asked
        // for, so fewer electrons may be emitted than it holds; ReadPart accepts that only for a
        // part with an error.
        if (pt.endedWithError) {
            // The single run ends here: it never flies the electrons after this one.
            t.endedWithError = true;
            whole.error = part.error;
            break;
        }
    }
    return whole;
}

}  // namespace parts
