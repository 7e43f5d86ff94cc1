// Reading the command line, and the batch run it can ask for.
#include "commandline.h"

#include <QCommandLineParser>

#include <cstdio>
#include <exception>

#include "core/core.h"
#include "engine/tally.h"
#include "forms/batch.h"
#include "params/paramfile.h"
#include "platform/files.h"
#include "platform/guard.h"
#include "report/report.h"

namespace {

/// The parser with the program's options.
struct Parser {
    Parser() {
        parser.setApplicationDescription(
            "Electrons flying through a coaxial arrangement of emitter, accelerator and a ring "
            "of collector and deflector plates.");
        help = parser.addHelpOption();
        version = parser.addVersionOption();
        parser.addOptions({run, png, csv, maxSteps});
        parser.addPositionalArgument(
            "FILE", "Starts the windows with the parameters of FILE accepted.", "[FILE]");
    }

    QCommandLineParser parser;
    QCommandLineOption help{"h"}, version{"v"};
    QCommandLineOption run{"run",
                           "Runs once without windows, with the parameters of FILE, and prints "
                           "the results table.",
                           "FILE"};
    QCommandLineOption png{"png", "With --run: writes the drawing as a PNG picture.", "PICTURE"};
    QCommandLineOption csv{"csv", "With --run: writes the results table as CSV.", "TABLE"};
    QCommandLineOption maxSteps{"max-steps",
                                "With --run: gives up a flight that has not reached a plate "
                                "after N steps (default 10000000).",
                                "N", "10000000"};
};

}  // namespace

CommandLine ReadCommandLine(const QStringList& arguments) {
    Parser p;
    CommandLine c;
    auto fail = [&](const QString& why) {
        c.mode = CommandLine::Mode::Error;
        c.error = why.toStdString();
        return c;
    };
    if (!p.parser.parse(arguments)) return fail(p.parser.errorText());
    if (p.parser.isSet(p.help)) {
        c.mode = CommandLine::Mode::Help;
        return c;
    }
    if (p.parser.isSet(p.version)) {
        c.mode = CommandLine::Mode::Version;
        return c;
    }
    const QStringList positional = p.parser.positionalArguments();
    if (p.parser.isSet(p.run)) {
        if (!positional.isEmpty()) return fail("--run takes one file, and no other may follow");
        c.mode = CommandLine::Mode::Batch;
        c.file = p.parser.value(p.run).toStdString();
        c.picture = p.parser.value(p.png).toStdString();
        c.table = p.parser.value(p.csv).toStdString();
        bool ok = false;
        c.maxSteps = p.parser.value(p.maxSteps).toLongLong(&ok);
        if (!ok || c.maxSteps < 1) return fail("--max-steps takes a whole number of at least 1");
        return c;
    }
    if (p.parser.isSet(p.png) || p.parser.isSet(p.csv) || p.parser.isSet(p.maxSteps))
        return fail("--png, --csv and --max-steps go with --run");
    if (positional.size() > 1) return fail("at most one parameter file");
    if (!positional.isEmpty()) c.file = positional.first().toStdString();
    return c;
}

void ShowHelpOrVersion(CommandLine::Mode mode) {
    Parser p;
    if (mode == CommandLine::Mode::Version) p.parser.showVersion();
    p.parser.showHelp(0);
}

int RunBatchCommand(const CommandLine& c) {
    // Nobody is there to close an error box: whatever would show one is written down instead.
    platform::SetErrorBoxFunction([](const std::string&, const std::string& text) {
        std::fprintf(stderr, "valtrune: %s\n", text.c_str());
    });
    params::Texts texts;
    try {
        texts =
            params::ParseParameterFile(platform::ReadText(c.file, params::kMaxFileBytes), c.file);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "valtrune: %s\n", e.what());
        return 2;
    }
    BatchOutcome outcome;
    try {
        outcome = RunBatch(texts, c.maxSteps);
    } catch (const std::exception& e) {  // the parameters did not accept
        std::fprintf(stderr, "valtrune: \"%s\": %s\n", c.file.c_str(), e.what());
        return 2;
    }
    const report::Table table = report::ResultsTable(engine::tally, '.');
    std::fputs(report::Aligned(table).c_str(), stdout);
    std::printf("%s\n", report::Summary(engine::tally).c_str());
    std::fflush(stdout);
    int code = 0;
    try {
        if (!c.picture.empty()) platform::SavePicture(c.picture, outcome.picture);
        if (!c.table.empty()) platform::SaveText(c.table, report::Csv(engine::tally));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "valtrune: %s\n", e.what());
        code = 4;
    }
    if (!outcome.error.empty()) {
        std::fprintf(stderr, "valtrune: %s\n", outcome.error.c_str());
        return 3;
    }
    return code;
}
