// The memory a window run's records take: COMP in the shown windows with ELECTRONS electrons
// whose flights end at their first step (a sensitivity of 4 rad: every direction is near line
// 0), the records kept as the windows keep them, then "Save electrons…" to a file. Prints the
// resident size before the run, after it and after the save, the peak, and the seconds.
//
//   records_window_bench [ELECTRONS]   (default 5000000)
//
// Offscreen unless DISPLAY names an X server. Not a test: the figures depend on the machine.
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/engine.h"
#include "forms/draw.h"
#include "forms/inputs.h"
#include "forms/results.h"
#include "forms/windows.h"
#include "params/params.h"
#include "platform/application.h"
#include "platform/files.h"
#include "platform/guard.h"

namespace {

/// A line of /proc/self/status in KiB: VmRSS now, VmHWM the peak.
long StatusKiB(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    return -1;
}

double Since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

std::string lastError;

int Run(long electrons) {
    const std::string count = std::to_string(electrons);
    inputsForm->inputGrid->SetCell(1, params::RowOfKey("electrons"), count.c_str());
    inputsForm->inputGrid->SetCell(1, params::RowOfKey("sensitivity_rad"), "4");
    QTest::mouseClick(inputsForm->acceptButton, Qt::LeftButton);
    if (engine::electronCount != electrons || !lastError.empty()) {
        std::printf("the parameters were not taken: %s\n", lastError.c_str());
        return 1;
    }
    const long before = StatusKiB("VmRSS");
    auto t = std::chrono::steady_clock::now();
    QTest::mouseClick(drawForm->compButton, Qt::LeftButton);
    const double run = Since(t);
    const long afterRun = StatusKiB("VmRSS"), peakRun = StatusKiB("VmHWM");
    char folder[] = "/tmp/records-window-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const std::string path = std::string(folder) + "/electrons.csv";
    platform::SetFileDialogFunctions(
        [&](const std::string&, const std::string&, const std::string&) { return path; }, {});
    OpenResults();
    t = std::chrono::steady_clock::now();
    platform::Guard([] { resultsForm->saveElectronsClick(); });
    const double save = Since(t);
    struct stat s {};
    stat(path.c_str(), &s);
    unlink(path.c_str());
    rmdir(folder);
    std::printf("%ld electrons of one step each: %lld emitted\n", electrons,
                static_cast<long long>(engine::tally.emitted));
    std::printf("resident: %ld KiB before COMP, %ld KiB after (%+ld KiB, %.1f bytes an electron)\n",
                before, afterRun, afterRun - before,
                static_cast<double>(afterRun - before) * 1024 / static_cast<double>(electrons));
    std::printf("peak resident: %ld KiB after the run, %ld KiB after the save\n", peakRun,
                StatusKiB("VmHWM"));
    std::printf("the run took %.1f s; Save electrons %.1f s, %lld bytes%s\n", run, save,
                static_cast<long long>(s.st_size), lastError.empty() ? "" : lastError.c_str());
    return lastError.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const long electrons = argc > 1 ? std::atol(argv[1]) : 5000000;
    if (!std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::TApplication app(argc, argv);
    platform::SetErrorBoxFunction([](const std::string& caption, const std::string& text) {
        lastError = caption + ": " + text;
    });
    OpenWindows();
    int code = 1;
    QTimer::singleShot(100, [&] {
        code = Run(electrons);
        QCoreApplication::exit(code);
    });
    app.exec();
    CloseWindows();
    return code;
}
