// valtrune: electrons flying through a coaxial arrangement of emitter, accelerator and a ring
// of collector and deflector plates.
#include <QTimer>

#include <cstdio>
#include <cstdlib>

#include "charts/sweep_chart.h"
#include "commandline.h"
#include "forms/inputs.h"
#include "forms/windows.h"
#include "platform/application.h"
#include "platform/files.h"
#include "platform/guard.h"

int main(int argc, char** argv) {
    const CommandLine commandLine = ReadCommandLine(std::vector<std::string>(argv, argv + argc));
    SetSweepChartWriter([](const std::string& path, const parts::Sweep& sweep) {
        platform::SavePicture(path, charts::SweepChartPicture(sweep));
    });
    // Everything but the windows runs without a display, and without Qt's application.
    if (commandLine.mode != CommandLine::Mode::Windows) return RunCommand(commandLine);

    // Qt would abort without a display; say what to do instead.
    if (!getenv("DISPLAY") && !getenv("WAYLAND_DISPLAY") && !getenv("QT_QPA_PLATFORM")) {
        std::fputs(
            "valtrune: the windows need a display (none is set in DISPLAY or "
            "WAYLAND_DISPLAY); 'valtrune --run FILE' runs without one\n",
            stderr);
        return 2;
    }
    // A save to a pipe nobody reads fails as any other save does.
    platform::IgnoreWriteSignals();
    platform::UseUnixEventDispatcher();
    platform::TApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(VALTRUNE_VERSION);
    OpenWindows();
    if (!commandLine.file.empty())
        QTimer::singleShot(
            0, [&] { platform::Guard([&] { inputsForm->OpenParameters(commandLine.file); }); });
    const int code = app.exec();
    CloseWindows();
    return code;
}
