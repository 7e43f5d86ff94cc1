// valtrune's windows program: the windows, and the command line with the sweep charts, on Qt.
// The program without Qt becomes this one for them; this one's workers are that program.
#include <QTimer>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "charts/from_run.h"
#include "cli/commandline.h"
#include "files/files.h"
#include "forms/chart_module.h"
#include "forms/inputs.h"
#include "forms/windows.h"
#include "platform/application.h"
#include "platform/files.h"
#include "platform/guard.h"
#include "runs/workers.h"

namespace {

/// The folder this program's file lies in; "." when the kernel does not say.
std::string OwnFolderOrHere() {
    const std::string folder = files::OwnFolder();
    return folder.empty() ? "." : folder;
}

}  // namespace

int main(int argc, char** argv) {
    const CommandLine commandLine = ReadCommandLine(std::vector<std::string>(argv, argv + argc));
    // The workers need no Qt: they are the program beside this one's folder.
    parts::SetWorkerCommand(
        {OwnFolderOrHere() + "/" VALTRUNE_PROGRAM_FROM_WINDOWS "/valtrune", "--worker"});
    // The charts are loaded only for a chart to draw.
    SetSweepChartWriter([](const std::string& path, ChartKind kind, const parts::Sweep& sweep) {
        switch (kind) {
            case ChartKind::Png:
                platform::SavePicture(path, Charts().sweepChartPicture(charts::SweepDataOf(sweep)));
                return;
            case ChartKind::Svg:
                Charts().saveSweepChart(path, charts::ChartFormat::Svg, charts::SweepDataOf(sweep));
                return;
            case ChartKind::Pdf:
                Charts().saveSweepChart(path, charts::ChartFormat::Pdf, charts::SweepDataOf(sweep));
                return;
        }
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
