// Window tests whose windows start worker processes: the workers are the built program (this
// test is no worker), a count of this process's children, and waiting in the event loop.
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>

#include <dirent.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "runs/workers.h"

inline void UseTheProgramAsWorker() {
    parts::SetWorkerCommand({VALTRUNE_PROGRAM, "--worker"});
}
inline void UseThisProcessAsWorker() {
    parts::SetWorkerCommand({"/proc/self/exe", "--worker"});
}

/// The process ids of the worker processes this process has now (its children).
inline std::vector<long> ChildIds() {
    std::vector<long> ids;
    const std::string tasks = "/proc/" + std::to_string(getpid()) + "/task";
    DIR* dir = opendir(tasks.c_str());
    if (!dir) return ids;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream children(tasks + "/" + e->d_name + "/children");
        for (long pid; children >> pid;)
            ids.push_back(pid);
    }
    closedir(dir);
    return ids;
}

/// How many worker processes this process has now.
inline int Children() {
    return static_cast<int>(ChildIds().size());
}

/// Runs the event loop until `done` holds or `ms` pass; whether it held.
inline bool WaitFor(const std::function<bool()>& done, int ms = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}
