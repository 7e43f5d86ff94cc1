// valtrune: electrons flying through a coaxial arrangement of emitter, accelerator and a ring
// of collector and deflector plates.
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "commandline.h"
#include "forms/inputs.h"
#include "forms/windows.h"
#include "platform/application.h"
#include "platform/guard.h"

int main(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const CommandLine commandLine = ReadCommandLine(arguments);
    // Everything but the windows works without a display.
    if (commandLine.mode != CommandLine::Mode::Windows) setenv("QT_QPA_PLATFORM", "offscreen", 1);

    platform::UseUnixEventDispatcher();
    platform::TApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(VALTRUNE_VERSION);
    switch (commandLine.mode) {
        case CommandLine::Mode::Error:
            std::fprintf(stderr, "valtrune: %s\nTry 'valtrune --help'.\n",
                         commandLine.error.c_str());
            return 2;
        case CommandLine::Mode::Help:
        case CommandLine::Mode::Version:
            ShowHelpOrVersion(commandLine.mode);
        case CommandLine::Mode::Batch:
            return RunBatchCommand(commandLine);
        case CommandLine::Mode::Windows:
            break;
    }
    OpenWindows();
    if (!commandLine.file.empty())
        QTimer::singleShot(
            0, [&] { platform::Guard([&] { inputsForm->OpenParameters(commandLine.file); }); });
    const int code = app.exec();
    CloseWindows();
    return code;
}
