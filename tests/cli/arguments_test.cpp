// The command line as ReadCommandLine reads it: each line of the table, the command it gives
// with every value it sets, or the message it is refused with (exit code 2).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/commandline.h"

namespace {

// Puts the items in brackets with commas between them, in the order the list holds them. Items are
// neither quoted nor escaped, so the two sweeps a=1,2 and b=1,2 come out as [a=1,2,b=1,2], and
// expected texts in the table must be written the same way.
std::string Joined(const std::vector<std::string>& list) {
    std::string text;
    // The comma goes before an item, not after it, so nothing has to be cut off at the end: "a" is
    // added bare, then ",b", then ",c", which gives [a,b,c].
    for (const std::string& s : list)
        text += (text.empty() ? "" : ",") + s;
    return "[" + text + "]";
}

/// The command, then every value that differs from a fresh CommandLine's, in a fixed order.
std::string Described(const CommandLine& c) {
    // A refused line is described by its message alone; whatever values were read before the
    // refusal are left out. As one message is all that is compared, the rows with several faults
    // also fix which check speaks first: with --jobs abc and --integrator bogus the integrator's
    // message is expected, although --jobs stands earlier on the line.
    if (c.mode == CommandLine::Mode::Error) return "error: " + c.error;
    // The names stand in the order of CommandLine::Mode's values, as the mode itself is the index.
    // A mode added to or moved within that enum needs its name here at the same place, or the rows
    // would be described by the wrong word.
    const char* const modes[] = {"windows", "run", "merge", "worker", "help", "version", "error"};
    // The mode is written even where it is the default, so a description is never blank: a line
    // without arguments reads "windows".
    std::string text = modes[static_cast<int>(c.mode)];
    // Supplies the defaults to compare against, so that no default is written in this test. A
    // value given on the line but equal to its default leaves no trace: --run f --png= is expected
    // as just "run file='f'".
    const CommandLine fresh;
    // Whether the value differs is worked out by the caller, because what is compared (a number, a
    // list, a pair) is often not the text that is shown. The lambda appends to `text` by
    // reference, so the order of the calls below is the order of the words in the result.
    auto add = [&](const char* key, const std::string& value, bool differs) {
        if (differs) text += std::string(" ") + key + "=" + value;
    };
    // For the values held as strings: the quotes show where a value begins and ends, and that a
    // value looking like an option was taken as a value, as in file='--run' for the line -- --run.
    // The comparison is made on the bare strings, before the quotes are added.
    auto text_ = [&](const char* key, const std::string& value, const std::string& base) {
        add(key, "'" + value + "'", value != base);
    };
    // From here on the order is fixed by these calls, not by the line read: --png=x.png --run f is
    // still expected as "run file='f' png='x.png'". Moving a call means rewriting the rows that
    // show both of the values concerned.
    text_("file", c.file, fresh.file);
    // The lists themselves are compared, not their joined texts. The files of a merge are expected
    // in the order given, and after -- even a name such as --run is one of them: parts=[a,--run].
    add("parts", Joined(c.parts), c.parts != fresh.parts);
    // The keys from here on are the options' names as typed, not the fields' names: `picture` is
    // shown as png, `chartSvg` as svg, `chartPdf` as pdf and `table` as csv. The table can so be
    // read against the command line without knowing the struct.
    text_("png", c.picture, fresh.picture);
    text_("svg", c.chartSvg, fresh.chartSvg);
    // As svg is added before pdf, the row that gives --pdf first and --svg second still expects
    // svg='c.svg' pdf='c.pdf'.
    text_("pdf", c.chartPdf, fresh.chartPdf);
    text_("csv", c.table, fresh.table);
    // The name of the part file comes well before the block's numbers, which are added near the
    // end: a row with both and a sweep reads save-part='p' sweeps=[a=1] part=0/4.
    text_("save-part", c.savePart, fresh.savePart);
    // Each sweep is shown as the text the command line holds, with its values not split up. The
    // rows expect one or two of them here; a third is refused with a message of its own.
    add("sweeps", Joined(c.sweeps), c.sweeps != fresh.sweeps);
    text_("summary", c.summary, fresh.summary);
    // This is the name of a file to write, such as e.csv or - for standard output, not a number of
    // electrons, hence a quoted text and not a number.
    text_("electrons", c.electrons, fresh.electrons);
    // For a flag the "1" says that it differs from its default; the flag's own value is not
    // printed. Were a flag's default turned to true, a line leaving it alone would show nothing
    // and one clearing it would show 1.
    add("check-step", "1", c.checkStep != fresh.checkStep);
    add("hit-points", "1", c.hitPoints != fresh.hitPoints);
    // The integrator is kept as the name typed, and the rows accept rk4 and leapfrog here. A name
    // outside the list in the message, bogus for one, ends as an error and does not get this far.
    text_("integrator", c.integrator, fresh.integrator);
    // Printed at the field's full width, as std::to_string picks its overload by the type. The
    // table needs that: 9223372036854775807, the largest signed 64-bit number, is expected back
    // digit for digit, and one more is expected to be refused as too large.
    add("max-steps", std::to_string(c.maxSteps), c.maxSteps != fresh.maxSteps);
    // Both ends of the allowed range, 1 and 1024, have rows that expect them to be shown. That
    // holds while neither is the default: a default of 1 would drop "jobs=1" from the description
    // and fail its row though the line was read correctly.
    add("jobs", std::to_string(c.jobs), c.jobs != fresh.jobs);
    add("progress", "1", c.progress != fresh.progress);
    // The block's number and the number of blocks are one value to the reader, so both are shown
    // when either differs. Testing the number alone would not do: in 0/4 the 0 may equal the
    // default, and the 4 is then what tells that --part was given.
    add("part", std::to_string(c.partIndex) + "/" + std::to_string(c.partCount),
        c.partIndex != fresh.partIndex || c.partCount != fresh.partCount);
    // Width and height are shown together in the form --size takes, even if just one of them
    // differs. The rows try the longest side with 32768x512 and the largest area with 4096x4096,
    // which is exactly 16777216 pixels.
    add("size", std::to_string(c.width) + "x" + std::to_string(c.height),
        c.width != fresh.width || c.height != fresh.height);
    // The rows expect plain digits, as in zoom=1000. They rely on the field being an integer:
    // std::to_string writes a floating-point 1000 as 1000.000000.
    add("zoom", std::to_string(c.zoom), c.zoom != fresh.zoom);
    // What follows --worker is expected to be passed on unread: --worker --run f x gives
    // worker=[--run,f,x] and sets no file, while a bare --worker gives the mode alone.
    add("worker", Joined(c.workerArguments), c.workerArguments != fresh.workerArguments);
    return text;
}

// One row of the table. The whole description is compared, so a row checks the values it names and
// also that no other value listed in Described left its default. A field added to CommandLine
// needs a call in Described before the rows can notice it.
struct Case {
    // These are the strings as a shell would hand them over, already split and unquoted. So " 5"
    // really begins with a space, and "--jobs=3" is one argument where "--jobs", "2" are two.
    std::vector<std::string> arguments;  ///< after the program's name
    const char* read;                    ///< what Described gives
};

// clang-format off
const Case kCases[] = {
    // The windows, a parameter file, --, a worker
    {{},
     "windows"},
    {{"f.valtrune"},
     "windows file='f.valtrune'"},
    {{"a.valtrune", "b.valtrune"},
     "error: at most one parameter file"},
    {{"-"},
     "windows file='-'"},
    {{"--", "--run"},
     "windows file='--run'"},
    {{"--", "-h"},
     "windows file='-h'"},
    {{"--worker"},
     "worker"},
    {{"--worker", "--run", "f", "x"},
     "worker worker=[--run,f,x]"},
    // Help and version, before anything else
    {{"-h"},
     "help"},
    {{"--help"},
     "help"},
    {{"--help", "--run", "f", "--bogus"},
     "error: unknown option '--bogus'"},
    {{"-v"},
     "version"},
    {{"--version"},
     "version"},
    {{"-h", "-v"},
     "help"},
    {{"-v", "-h"},
     "help"},
    {{"--help", "--run"},
     "error: --run needs a value"},
    // Unknown options, and flags given a value
    {{"-x"},
     "error: unknown option '-x'"},
    {{"-run"},
     "error: unknown option '-run'"},
    {{"--bogus"},
     "error: unknown option '--bogus'"},
    {{"--bogus=1"},
     "error: unknown option '--bogus'"},
    {{"--check-step=1"},
     "error: unknown option '--check-step'"},
    {{"--hit-points=yes"},
     "error: unknown option '--hit-points'"},
    {{"--progress=1"},
     "error: unknown option '--progress'"},
    {{"--merge=a"},
     "error: unknown option '--merge'"},
    {{"--run"},
     "error: --run needs a value"},
    // --run and its file
    {{"--run=f.valtrune"},
     "run file='f.valtrune'"},
    {{"--run", "f"},
     "run file='f'"},
    {{"--run", "-"},
     "run file='-'"},
    {{"--run", "--png"},
     "run file='--png'"},
    {{"--run="},
     "run"},
    {{"--run", "f", "g"},
     "error: --run takes one file, and no other may follow"},
    {{"--run", "f", "--", "g"},
     "error: --run takes one file, and no other may follow"},
    {{"--run", "f", "--", "--png"},
     "error: --run takes one file, and no other may follow"},
    {{"--png=x.png", "--run", "f"},
     "run file='f' png='x.png'"},
    {{"--run", "f", "--png="},
     "run file='f'"},
    // An option given twice; --sweep's count
    {{"--run", "f", "--check-step", "--check-step"},
     "error: --check-step is given twice"},
    {{"--run", "f", "--hit-points", "--hit-points"},
     "error: --hit-points is given twice"},
    {{"--run", "f", "--progress", "--progress"},
     "error: --progress is given twice"},
    {{"--merge", "--merge", "a"},
     "error: --merge is given twice"},
    {{"--run", "a", "--run", "b"},
     "error: --run is given twice"},
    {{"--run", "f", "--jobs", "2", "--jobs=3"},
     "error: --jobs is given twice"},
    {{"--run", "f", "--png", "a", "--png", "a"},
     "error: --png is given twice"},
    {{"--run", "f", "--csv", "a", "--csv=b"},
     "error: --csv is given twice"},
    {{"--run", "f", "--sweep"},
     "error: --sweep needs a value"},
    {{"--run", "f", "--sweep", "a=1,2", "--sweep", "b=1,2"},
     "run file='f' sweeps=[a=1,2,b=1,2]"},
    {{"--run", "f", "--sweep", "a=1,2", "--sweep", "b=1,2", "--sweep", "c=1"},
     "error: at most two --sweep"},
    {{"--sweep", "a=1,2"},
     "error: --sweep goes with --run"},
    // At most one output on standard output
    {{"--run", "f", "--png", "-", "--csv", "-"},
     "error: --png and --csv both ask for standard output ('-'): at most one output can have it"},
    {{"--run", "f", "--csv", "-", "--png", "-"},
     "error: --png and --csv both ask for standard output ('-'): at most one output can have it"},
    {{"--run", "f", "--sweep", "a=1", "--summary", "-", "--svg", "-"},
     "error: --svg and --summary both ask for standard output ('-'): at most one output can have it"},
    {{"--run", "f", "--save-part", "-", "--electrons", "-"},
     "error: --electrons and --save-part both ask for standard output ('-'): at most one output can have it"},
    {{"--run", "f", "--part", "0/2", "--save-part", "-", "--electrons", "-"},
     "error: --electrons and --save-part both ask for standard output ('-'): at most one output can have it"},
    {{"--run", "f", "--png", "-"},
     "run file='f' png='-'"},
    // --integrator
    {{"--run", "f", "--integrator", "rk4"},
     "run file='f' integrator='rk4'"},
    {{"--run", "f", "--integrator", "leapfrog"},
     "run file='f' integrator='leapfrog'"},
    {{"--run", "f", "--integrator", "bogus"},
     "error: --integrator bogus is not an integrator: model, leapfrog, rk4"},
    {{"--run", "f", "--integrator="},
     "error: --integrator  is not an integrator: model, leapfrog, rk4"},
    {{"--integrator", "rk4"},
     "error: --integrator goes with --run"},
    {{"--integrator", "bogus"},
     "error: --integrator bogus is not an integrator: model, leapfrog, rk4"},
    // --hit-points and --check-step
    {{"--hit-points"},
     "error: --hit-points goes with --run"},
    {{"--run", "f", "--hit-points"},
     "run file='f' hit-points=1"},
    {{"--check-step"},
     "error: --check-step goes with --run, and with --csv, --jobs, --max-steps and --progress only"},
    {{"--run", "f", "--check-step"},
     "run file='f' check-step=1"},
    {{"--run", "f", "--check-step", "--csv", "c", "--jobs", "2", "--max-steps", "10", "--progress"},
     "run file='f' csv='c' check-step=1 max-steps=10 jobs=2 progress=1"},
    {{"--run", "f", "--check-step", "--sweep", "a=1"},
     "error: --check-step goes with --run, and with --csv, --jobs, --max-steps and --progress only"},
    {{"--run", "f", "--check-step", "--part", "0/2", "--save-part", "p"},
     "error: --check-step goes with --run, and with --csv, --jobs, --max-steps and --progress only"},
    {{"--run", "f", "--check-step", "--png", "p"},
     "error: --check-step goes with --run, and with --csv, --jobs, --max-steps and --progress only"},
    {{"--run", "f", "--check-step", "--svg", "p"},
     "error: --check-step goes with --run, and with --csv, --jobs, --max-steps and --progress only"},
    {{"--run", "f", "--check-step", "--pdf", "p"},
     "error: --check-step goes with --run, and with --csv, --jobs, --max-steps and --progress only"},
    {{"--run", "f", "--check-step", "--electrons", "p"},
     "error: --check-step goes with --run, and with --csv, --jobs, --max-steps and --progress only"},
    {{"--run", "f", "--check-step", "--summary", "p"},
     "error: --check-step goes with --run, and with --csv, --jobs, --max-steps and --progress only"},
    {{"--run", "f", "--check-step", "--hit-points"},
     "run file='f' check-step=1 hit-points=1"},
    {{"--run", "f", "--check-step", "--integrator", "rk4"},
     "run file='f' check-step=1 integrator='rk4'"},
    // --electrons, --summary and the charts
    {{"--run", "f", "--electrons", "e.csv"},
     "run file='f' electrons='e.csv'"},
    {{"--run", "f", "--electrons", "e.csv", "--sweep", "a=1"},
     "error: --electrons does not go with --sweep"},
    {{"--run", "f", "--summary", "s.csv"},
     "error: --summary goes with --sweep or with --merge of a sweep's parts"},
    {{"--run", "f", "--summary", "s.csv", "--sweep", "a=1"},
     "run file='f' sweeps=[a=1] summary='s.csv'"},
    {{"--merge", "a", "b", "--summary", "s.csv"},
     "merge parts=[a,b] summary='s.csv'"},
    {{"--summary", "s.csv"},
     "error: --summary goes with --sweep or with --merge of a sweep's parts"},
    // With a run they write its figure.
    {{"--run", "f", "--svg", "c.svg"},
     "run file='f' svg='c.svg'"},
    {{"--run", "f", "--pdf", "c.pdf"},
     "run file='f' pdf='c.pdf'"},
    {{"--run", "f", "--svg", "c.svg", "--sweep", "a=1"},
     "run file='f' svg='c.svg' sweeps=[a=1]"},
    {{"--run", "f", "--pdf", "c.pdf", "--sweep", "a=1", "--png", "c.png"},
     "run file='f' png='c.png' pdf='c.pdf' sweeps=[a=1]"},
    {{"--merge", "a", "--svg", "c.svg", "--pdf", "c.pdf"},
     "merge parts=[a] svg='c.svg' pdf='c.pdf'"},
    {{"--svg", "c.svg"},
     "error: --svg writes a run's figure or a sweep's chart: it goes with --run or with --merge"},
    // --max-steps
    {{"--run", "f", "--max-steps", "1"},
     "run file='f' max-steps=1"},
    {{"--run", "f", "--max-steps", "0"},
     "error: --max-steps takes a whole number of at least 1"},
    {{"--run", "f", "--max-steps", "-1"},
     "error: --max-steps takes a whole number of at least 1"},
    {{"--run", "f", "--max-steps", "abc"},
     "error: --max-steps takes a whole number of at least 1"},
    {{"--run", "f", "--max-steps", "12x"},
     "error: --max-steps takes a whole number of at least 1"},
    {{"--run", "f", "--max-steps", "+5"},
     "error: --max-steps takes a whole number of at least 1"},
    {{"--run", "f", "--max-steps", " 5"},
     "error: --max-steps takes a whole number of at least 1"},
    {{"--run", "f", "--max-steps="},
     "error: --max-steps takes a whole number of at least 1"},
    {{"--run", "f", "--max-steps", "9223372036854775807"},
     "run file='f' max-steps=9223372036854775807"},
    {{"--run", "f", "--max-steps", "9223372036854775808"},
     "error: --max-steps 9223372036854775808 is too large: the largest is 9223372036854775807"},
    {{"--run", "f", "--max-steps", "99999999999999999999"},
     "error: --max-steps 99999999999999999999 is too large: the largest is 9223372036854775807"},
    {{"--run", "f", "--max-steps", "-99999999999999999999"},
     "error: --max-steps takes a whole number of at least 1"},
    {{"--run", "f", "--max-steps"},
     "error: --max-steps needs a value"},
    // --jobs
    {{"--run", "f", "--jobs", "1"},
     "run file='f' jobs=1"},
    {{"--run", "f", "--jobs", "1024"},
     "run file='f' jobs=1024"},
    {{"--run", "f", "--jobs", "0"},
     "error: --jobs takes a whole number from 1 to 1024"},
    {{"--run", "f", "--jobs", "1025"},
     "error: --jobs takes a whole number from 1 to 1024"},
    {{"--run", "f", "--jobs", "x"},
     "error: --jobs takes a whole number from 1 to 1024"},
    {{"--run", "f", "--jobs", "-3"},
     "error: --jobs takes a whole number from 1 to 1024"},
    {{"--run", "f", "--jobs", "99999999999999999999"},
     "error: --jobs takes a whole number from 1 to 1024"},
    // --part and --save-part
    {{"--run", "f", "--part", "0/4", "--save-part", "p"},
     "run file='f' save-part='p' part=0/4"},
    {{"--run", "f", "--part", "3/4", "--save-part", "p"},
     "run file='f' save-part='p' part=3/4"},
    {{"--run", "f", "--part", "4/4", "--save-part", "p"},
     "error: --part takes K/M: the block K = 0 ... M-1 of M blocks, such as 0/4"},
    {{"--run", "f", "--part", "0/0", "--save-part", "p"},
     "error: --part takes K/M: the block K = 0 ... M-1 of M blocks, such as 0/4"},
    {{"--run", "f", "--part", "-1/4", "--save-part", "p"},
     "error: --part takes K/M: the block K = 0 ... M-1 of M blocks, such as 0/4"},
    {{"--run", "f", "--part", "04", "--save-part", "p"},
     "error: --part takes K/M: the block K = 0 ... M-1 of M blocks, such as 0/4"},
    {{"--run", "f", "--part", "a/4", "--save-part", "p"},
     "error: --part takes K/M: the block K = 0 ... M-1 of M blocks, such as 0/4"},
    {{"--run", "f", "--part", "0/", "--save-part", "p"},
     "error: --part takes K/M: the block K = 0 ... M-1 of M blocks, such as 0/4"},
    {{"--run", "f", "--part", "/4", "--save-part", "p"},
     "error: --part takes K/M: the block K = 0 ... M-1 of M blocks, such as 0/4"},
    {{"--run", "f", "--part", "0/2147483647", "--save-part", "p"},
     "run file='f' save-part='p' part=0/2147483647"},
    {{"--run", "f", "--part", "0/2147483648", "--save-part", "p"},
     "error: --part takes K/M: the block K = 0 ... M-1 of M blocks, such as 0/4"},
    {{"--run", "f", "--part", "1/2/3", "--save-part", "p"},
     "error: --part takes K/M: the block K = 0 ... M-1 of M blocks, such as 0/4"},
    {{"--run", "f", "--part", "0/4"},
     "error: --part and --save-part go together"},
    {{"--run", "f", "--save-part", "p"},
     "error: --part and --save-part go together"},
    {{"--run", "f", "--part", "0/4", "--save-part", "p", "--png", "x"},
     "error: a part writes a part file only: --png, --svg, --pdf, --csv and --summary go with a whole run or with --merge"},
    {{"--run", "f", "--part", "0/4", "--save-part", "p", "--svg", "x"},
     "error: a part writes a part file only: --png, --svg, --pdf, --csv and --summary go with a whole run or with --merge"},
    {{"--run", "f", "--part", "0/4", "--save-part", "p", "--pdf", "x"},
     "error: a part writes a part file only: --png, --svg, --pdf, --csv and --summary go with a whole run or with --merge"},
    {{"--run", "f", "--part", "0/4", "--save-part", "p", "--csv", "x"},
     "error: a part writes a part file only: --png, --svg, --pdf, --csv and --summary go with a whole run or with --merge"},
    {{"--run", "f", "--part", "0/4", "--save-part", "p", "--summary", "x", "--sweep", "a=1"},
     "error: a part writes a part file only: --png, --svg, --pdf, --csv and --summary go with a whole run or with --merge"},
    {{"--run", "f", "--part", "0/4", "--save-part", "p", "--electrons", "e"},
     "run file='f' save-part='p' electrons='e' part=0/4"},
    {{"--run", "f", "--part", "0/4", "--save-part", "p", "--sweep", "a=1"},
     "run file='f' save-part='p' sweeps=[a=1] part=0/4"},
    // --progress, --size and --zoom
    {{"--progress"},
     "error: --progress goes with --run"},
    {{"--run", "f", "--progress"},
     "run file='f' progress=1"},
    {{"--size", "10x10"},
     "error: --size and --zoom go with --run, whole or a part (not with --sweep or --check-step); a merge takes its parts' own"},
    {{"--zoom", "2000"},
     "error: --size and --zoom go with --run, whole or a part (not with --sweep or --check-step); a merge takes its parts' own"},
    {{"--run", "f", "--size", "540x359"},
     "run file='f' size=540x359"},
    {{"--run", "f", "--zoom", "1000"},
     "run file='f' zoom=1000"},
    {{"--run", "f", "--zoom", "11000"},
     "run file='f' zoom=11000"},
    {{"--run", "f", "--zoom", "999"},
     "error: --zoom takes a whole number of pixels per metre from 1000 to 11000"},
    {{"--run", "f", "--zoom", "11001"},
     "error: --zoom takes a whole number of pixels per metre from 1000 to 11000"},
    {{"--run", "f", "--zoom", "x"},
     "error: --zoom takes a whole number of pixels per metre from 1000 to 11000"},
    {{"--run", "f", "--size", "540x359", "--zoom", "2000"},
     "run file='f' size=540x359 zoom=2000"},
    {{"--run", "f", "--size", "540x359", "--sweep", "a=1"},
     "error: --size and --zoom go with --run, whole or a part (not with --sweep or --check-step); a merge takes its parts' own"},
    {{"--run", "f", "--zoom", "2000", "--check-step"},
     "error: --size and --zoom go with --run, whole or a part (not with --sweep or --check-step); a merge takes its parts' own"},
    {{"--run", "f", "--size", "32768x512"},
     "run file='f' size=32768x512"},
    {{"--run", "f", "--size", "32769x1"},
     "error: --size takes WxH: a width and a height of 1 ... 32768 pixels, such as 540x359"},
    {{"--run", "f", "--size", "0x5"},
     "error: --size takes WxH: a width and a height of 1 ... 32768 pixels, such as 540x359"},
    {{"--run", "f", "--size", "5x0"},
     "error: --size takes WxH: a width and a height of 1 ... 32768 pixels, such as 540x359"},
    {{"--run", "f", "--size", "540"},
     "error: --size takes WxH: a width and a height of 1 ... 32768 pixels, such as 540x359"},
    {{"--run", "f", "--size", "540x"},
     "error: --size takes WxH: a width and a height of 1 ... 32768 pixels, such as 540x359"},
    {{"--run", "f", "--size", "x540"},
     "error: --size takes WxH: a width and a height of 1 ... 32768 pixels, such as 540x359"},
    {{"--run", "f", "--size", "540X359"},
     "error: --size takes WxH: a width and a height of 1 ... 32768 pixels, such as 540x359"},
    {{"--run", "f", "--size", "4097x4097"},
     "error: --size 4097x4097 is too large: at most 16777216 pixels"},
    {{"--run", "f", "--size", "4096x4096"},
     "run file='f' size=4096x4096"},
    {{"--run", "f", "--size", "4096x4096x1"},
     "error: --size takes WxH: a width and a height of 1 ... 32768 pixels, such as 540x359"},
    {{"--run", "f", "--part", "0/2", "--save-part", "p", "--size", "100x100", "--zoom", "3000"},
     "run file='f' save-part='p' part=0/2 size=100x100 zoom=3000"},
    {{"--merge", "a", "--size", "10x10"},
     "error: --size and --zoom go with --run, whole or a part (not with --sweep or --check-step); a merge takes its parts' own"},
    // --merge
    {{"--merge"},
     "error: --merge needs the part files to merge"},
    {{"--merge", "a"},
     "merge parts=[a]"},
    {{"--merge", "a", "b", "c"},
     "merge parts=[a,b,c]"},
    {{"--merge", "--run", "f", "a"},
     "error: --run and --merge do not go together"},
    {{"--merge", "a", "--max-steps", "5"},
     "error: --max-steps, --jobs, --part and --save-part go with --run"},
    {{"--merge", "a", "--jobs", "2"},
     "error: --max-steps, --jobs, --part and --save-part go with --run"},
    {{"--merge", "a", "--part", "0/2"},
     "error: --max-steps, --jobs, --part and --save-part go with --run"},
    {{"--merge", "a", "--save-part", "p"},
     "error: --max-steps, --jobs, --part and --save-part go with --run"},
    {{"--merge", "a", "--png", "x.png", "--csv", "x.csv", "--electrons", "e.csv"},
     "merge parts=[a] png='x.png' csv='x.csv' electrons='e.csv'"},
    {{"--merge", "a", "--hit-points"},
     "error: --hit-points goes with --run"},
    {{"--merge", "a", "--progress"},
     "error: --progress goes with --run"},
    {{"--merge", "a", "--check-step"},
     "error: --check-step goes with --run, and with --csv, --jobs, --max-steps and --progress only"},
    {{"--merge", "a", "--integrator", "rk4"},
     "error: --integrator goes with --run"},
    {{"--merge", "a", "--sweep", "a=1"},
     "error: --sweep goes with --run"},
    // A run's options without --run
    {{"--png", "x.png"},
     "error: --png, --csv, --max-steps, --jobs, --part and --save-part go with --run"},
    {{"--csv", "x.csv"},
     "error: --png, --csv, --max-steps, --jobs, --part and --save-part go with --run"},
    {{"--jobs", "2"},
     "error: --png, --csv, --max-steps, --jobs, --part and --save-part go with --run"},
    {{"--max-steps", "5"},
     "error: --png, --csv, --max-steps, --jobs, --part and --save-part go with --run"},
    {{"--part", "0/2"},
     "error: --png, --csv, --max-steps, --jobs, --part and --save-part go with --run"},
    {{"--save-part", "p"},
     "error: --png, --csv, --max-steps, --jobs, --part and --save-part go with --run"},
    {{"--electrons", "e"},
     "error: --png, --csv, --max-steps, --jobs, --part and --save-part go with --run"},
    {{"--png", "x.png", "f.valtrune"},
     "error: --png, --csv, --max-steps, --jobs, --part and --save-part go with --run"},
    // Lines of many options
    {{"--run", "f", "--sweep", "a=1", "--jobs", "3", "--part", "1/3", "--save-part", "p", "--progress"},
     "run file='f' save-part='p' sweeps=[a=1] jobs=3 progress=1 part=1/3"},
    {{"--run", "f", "--sweep", "a=1", "--png", "c.png", "--svg", "c.svg", "--pdf", "c.pdf", "--summary", "s", "--csv", "l"},
     "run file='f' png='c.png' svg='c.svg' pdf='c.pdf' csv='l' sweeps=[a=1] summary='s'"},
    {{"--run", "f", "--png", "p.png", "--csv", "c.csv", "--electrons", "e.csv", "--hit-points", "--integrator", "rk4", "--max-steps", "77", "--jobs", "5", "--progress"},
     "run file='f' png='p.png' csv='c.csv' electrons='e.csv' hit-points=1 integrator='rk4' max-steps=77 jobs=5 progress=1"},
    // Lines with more than one fault: the first is said
    {{"--jobs=abc", "--run", "f"},
     "error: --jobs takes a whole number from 1 to 1024"},
    {{"--run", "f", "--jobs", "abc", "--integrator", "bogus"},
     "error: --integrator bogus is not an integrator: model, leapfrog, rk4"},
    {{"--run", "f", "--max-steps", "0", "--jobs", "0"},
     "error: --max-steps takes a whole number of at least 1"},
    {{"--run", "f", "--part", "9/2", "--size", "0x0"},
     "error: --part takes K/M: the block K = 0 ... M-1 of M blocks, such as 0/4"},
    {{"--run", "f", "--sweep", "a=1", "--electrons", "e", "--check-step"},
     "error: --check-step goes with --run, and with --csv, --jobs, --max-steps and --progress only"},
    {{"--run", "f", "--png", "-", "--integrator", "bogus"},
     "error: --integrator bogus is not an integrator: model, leapfrog, rk4"},
    {{"--run", "f", "--svg", "c.svg", "--summary", "s.csv"},
     "error: --summary goes with --sweep or with --merge of a sweep's parts"},
    {{"--run", "f", "--pdf", "c.pdf", "--svg", "c.svg"},
     "run file='f' svg='c.svg' pdf='c.pdf'"},
    {{"--size", "0x0"},
     "error: --size and --zoom go with --run, whole or a part (not with --sweep or --check-step); a merge takes its parts' own"},
    {{"--zoom", "1"},
     "error: --size and --zoom go with --run, whole or a part (not with --sweep or --check-step); a merge takes its parts' own"},
    {{"--merge", "a", "--run", "f", "--integrator", "rk4"},
     "error: --run and --merge do not go together"},
    {{"--merge", "a", "--size", "0x0", "--max-steps", "0"},
     "error: --max-steps takes a whole number of at least 1"},
    {{"--merge", "a", "--jobs", "2", "--run", "f"},
     "error: --run and --merge do not go together"},
    {{"--run", "f", "--part", "0/2", "--save-part", "p", "--csv", "c", "a.valtrune"},
     "error: --run takes one file, and no other may follow"},
    {{"--run", "f", "--save-part", "p", "--png", "x"},
     "error: --part and --save-part go together"},
    {{"--run", "f", "--sweep", "a=1", "--sweep", "b=1", "--sweep", "c=1", "--max-steps", "0"},
     "error: at most two --sweep"},
    {{"--max-steps", "0", "--sweep", "a=1"},
     "error: --sweep goes with --run"},
    {{"--run", "f", "--check-step", "--size", "0x0"},
     "error: --size and --zoom go with --run, whole or a part (not with --sweep or --check-step); a merge takes its parts' own"},
    {{"--run", "f", "--check-step", "--save-part", "p"},
     "error: --part and --save-part go together"},
    {{"--run", "f", "--electrons", "-", "--sweep", "a=1", "--summary", "-"},
     "error: --summary and --electrons both ask for standard output ('-'): at most one output can have it"},
    {{"--png", "x.png", "--progress"},
     "error: --progress goes with --run"},
    {{"--jobs", "0", "--part", "9/2"},
     "error: --jobs takes a whole number from 1 to 1024"},
    {{"--run", "f", "--png", "x", "-h"},
     "help"},
    {{"--run", "f", "--bogus", "-h"},
     "error: unknown option '--bogus'"},
    {{"--run", "f", "-h", "--jobs"},
     "error: --jobs needs a value"},
    {{"--run", "f", "--jobs", "2", "--run"},
     "error: --run needs a value"},
    {{"--", "--run", "f", "--jobs", "0"},
     "error: at most one parameter file"},
    {{"f.valtrune", "--", "--help"},
     "error: at most one parameter file"},
    {{"--merge", "a", "--", "--run"},
     "merge parts=[a,--run]"},
};
// clang-format on

std::string Shown(const std::vector<std::string>& arguments) {
    // Builds the line for a failure's message. The quotes keep arguments apart that hold spaces or
    // nothing: --max-steps followed by " 5" is shown as '--max-steps' ' 5'.
    std::string text;
    // An argument adds at least its two quotes, so `text` is empty before the first one only, and
    // the space is put between arguments even where one of them is empty.
    for (const std::string& a : arguments)
        text += (text.empty() ? "" : " ") + ("'" + a + "'");
    return text;
}

// The rows share one test and do not depend on each other: each is read from a new list of
// arguments into a new CommandLine. Reading is all that is done here; no row's command is run, so
// the files named in the table need not exist.
TEST(CommandLineTest, EachLineIsReadOrRefusedAsTheTableSays) {
    // Being set is enough to turn the printing on, whatever the variable holds, as just the
    // pointer is tested. The printed lines show what was read, not what the table expects, which
    // helps when many messages change at once.
    const bool print = std::getenv("VALTRUNE_PRINT_READ") != nullptr;
    // The row's place in the table, counted from 0. It is used in the printed lines alone, so a
    // row inserted in the middle shifts the numbers after it and changes no result.
    int k = 0;
    for (const Case& c : kCases) {
        // The program's name comes first because ReadCommandLine is given the whole of argv, as
        // main passes it. Without it a row's first argument would stand in the name's place.
        std::vector<std::string> arguments{"valtrune"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // Errors come back as a CommandLine too, with the mode Error, so accepted and refused
        // lines take the same path through Described and need no separate tables.
        const std::string read = Described(ReadCommandLine(arguments));
        // Printed before the comparison, so a row that fails is listed as well. The fields are
        // parted by tabs, since the description itself holds spaces.
        if (print) std::printf("CASE\t%d\t%s\n", k, read.c_str());
        // EXPECT, not ASSERT: a row that differs is reported and the loop goes on, so one run
        // shows all the rows a change has touched. As `read` is a std::string, the characters are
        // compared and not the pointers.
        EXPECT_EQ(read, c.read) << "valtrune " << Shown(c.arguments);
        // Counts the row whether it was printed or not and whether it matched or not, so the
        // number stays the row's index.
        ++k;
    }
}

// Follows one refused line a step further than the table does: from the mode Error to the exit
// code, which main returns as it is for a mode other than Windows.
TEST(CommandLineTest, ARefusedLineIsExitCodeTwo) {
    // The fault is the 0, below the smallest number of jobs. The rest of the line is in order,
    // with --run and its file present, so the refusal comes from the value and not from a missing
    // option.
    CommandLine c = ReadCommandLine({"valtrune", "--jobs", "0", "--run", "f"});
    // ASSERT ends the test here if the line was accepted after all. Going on would hand RunCommand
    // a real run of a file named f, and a 2 or another code from that would say nothing about
    // refused lines.
    ASSERT_EQ(c.mode, CommandLine::Mode::Error);
    // Just the code is checked, not what is written about the error. The windows program's main
    // returns the same 2 when it finds no display, so scripts see one code for both.
    EXPECT_EQ(RunCommand(c), 2);
}

}  // namespace
