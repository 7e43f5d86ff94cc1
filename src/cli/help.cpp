// The help text.
#include "cli/commands.h"

namespace cli {

namespace {

// The whole text --help prints, held as one constant: the compiler joins the adjacent literals, so
// each line needs its own \n, and a line without one would run into the next. RunMode fetches it
// through HelpText and hands it to cli::Print, which writes it unchanged, so wrapping and column
// alignment are fixed here by hand. The figures in it are plain text, not built from the constants
// the program uses: changing parts::kDefaultMaxSteps, for instance, leaves the 1000000 below as it
// is. The closing order of exit codes likewise has to agree with kExitPrecedence, which Worse
// walks.
constexpr const char* kHelp =
    "Usage: valtrune [FILE]\n"
    "       valtrune --run FILE [--png PICTURE] [--csv TABLE] [--electrons RECORDS]\n"
    "                [--max-steps N] [--jobs N]\n"
    "       valtrune --run FILE --part K/M --save-part PART [--max-steps N] [--jobs N]\n"
    "       valtrune --merge PART... [--png PICTURE] [--csv TABLE]\n"
    "       valtrune --run FILE --sweep KEY=FROM:TO:COUNT [--sweep KEY=V1,V2,...] [--jobs N]\n"
    "                [--csv TABLE] [--summary CASES] [--png CHART] [--svg CHART]\n"
    "                [--pdf CHART] [--max-steps N] [--part K/M --save-part PART]\n"
    "       valtrune --merge PART... [--csv TABLE] [--summary CASES] [--png CHART]\n"
    "                [--svg CHART] [--pdf CHART]\n"
    "       valtrune --run FILE --check-step [--csv TABLE] [--jobs N] [--max-steps N]\n"
    "\n"
    "Electrons flying through a coaxial arrangement of emitter, accelerator and a ring of\n"
    "collector and deflector plates.\n"
    "\n"
    "  FILE                 starts the windows with the parameters of FILE accepted\n"
    "  --run FILE           runs once without windows or display, with the parameters of\n"
    "                       FILE, and prints the results table\n"
    "  --png PICTURE        writes the drawing as a PNG picture (540 x 359)\n"
    "  --csv TABLE          writes the results table as CSV\n"
    "  --max-steps N        gives up a flight that has not reached a plate after N steps\n"
    "                       (default 1000000: about 17 times the longest landing flight\n"
    "                       measured; a flight that never lands costs about a second)\n"
    "  --jobs N             flies the electrons on N worker processes (default: one per\n"
    "                       processor, one per 500 electrons at most; 1: in this process);\n"
    "                       the results are the same\n"
    "  --part K/M           flies only the K-th of M blocks of electrons (K = 0 ... M-1)\n"
    "  --save-part PART     writes that block's results to the part file PART\n"
    "  --merge PART...      puts the part files of one run (or of one sweep) together: prints\n"
    "                       and writes what the whole run (or sweep) gives\n"
    "  --electrons RECORDS  writes every electron's record as CSV (with --run, a part or\n"
    "                       --merge of parts run with --electrons)\n"
    "  --check-step         runs FILE at its time step, at half and at a quarter of it, and\n"
    "                       prints what changes: per line, and which electrons move; --csv\n"
    "                       writes the per-line comparison\n"
    "  --sweep KEY=FROM:TO:COUNT, --sweep KEY=V1,V2,...\n"
    "                       runs FILE once for each value of the parameter file's KEY (two\n"
    "                       --sweep: every pair) and prints a row per case; --csv writes\n"
    "                       every case's results table, --summary the rows, as CSV, --png\n"
    "                       the chart (800 x 500), --svg and --pdf the chart as an SVG\n"
    "                       drawing and a PDF page (160 x 100 mm); --part takes a block of\n"
    "                       the cases\n"
    "  -h, --help           shows this help\n"
    "  -v, --version        shows the version\n"
    "\n"
    "A parameter file has one 'key = value' a line (a point as decimal separator, '#' starts\n"
    "a comment); a key left out keeps its default. docs/parameters.md lists the keys.\n"
    "\n"
    "A setup that runs but cannot mean what is wanted (a time step or a sensitivity of 0 or\n"
    "below, a negative electron count, a collectors' start radius not below their end\n"
    "radius) gets a 'warning:' line on standard error before the run, which goes on. An\n"
    "arithmetic error's message names its cause when it is a known one.\n"
    "\n"
    "An output (--png, --svg, --pdf, --csv, --summary, --electrons, --save-part) named '-'\n"
    "goes to standard output, and the printout is then left out; at most one output can be\n"
    "'-'. A named pipe or a device is written straight through; any other file is written\n"
    "whole or not at all.\n"
    "Every output's folder is checked before any work starts.\n"
    "\n"
    "Exit codes: 0 done; 2 the command line, a file or a part is wrong; 3 the run ended with\n"
    "an arithmetic error; 4 an output could not be written; 5 a worker process died;\n"
    "6 out of memory (\"out of memory while ...\" says what it was doing). When several\n"
    "apply: 6, then 5, then 4, then 3 (2 ends a command before any work; every output that\n"
    "can be written is written)";

}  // namespace

// The text has internal linkage in this file, so other files reach it only through this function.
// RunMode turns the outcome of printing it into the exit code: 0 when standard output took every
// byte and the flush succeeded, 4 otherwise. A wrong command line doesn't print this text; it gets
// a short message on standard error that points to --help, and exit code 2.
const char* HelpText() {
    // The pointer refers to a string literal, which lives as long as the program: the caller
    // neither frees it nor has to copy it, and every call gives the same text. Its length isn't
    // passed along; cli::Print takes a std::string, which is built up to the terminating null, so
    // a \0 inside the text would cut the help short there.
    return kHelp;
}

}  // namespace cli
