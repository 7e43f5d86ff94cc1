// A sweep's scaling and memory, timed as whole processes from outside: sweeps of one-electron
// cases (1,000, 10,000, 100,000 by default) on one worker and on the default workers (one a
// processor), in rounds that alternate the two. For each: the median wall time, the CPU time
// of the program and its workers, and the peak resident size of the largest of them; then
// the default workers' time against one worker's over the processors (the linear ideal), and
// the memory a case costs, from the difference of the peaks of the largest and the smallest
// sweep.
//   sweep_bench VALTRUNE [ROUNDS [CASES...]]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../cpu_model.h"
#include "../median.h"

namespace {

struct Usage {
    double wall = 0, cpu = 0;
    long peakKb = 0;
};

/// One run of the command, its output thrown away: wall and CPU seconds, peak resident size.
Usage Measure(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    Usage u;
    u.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    u.cpu = static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
            static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) * 1e-6;
    u.peakKb = use.ru_maxrss;  // the largest of the program and the workers it waited for
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", command[0].c_str());
        std::exit(1);
    }
    return u;
}

struct Medians {
    double wall, cpu, peakKb;
};

Medians Of(const std::vector<Usage>& runs) {
    std::vector<double> wall, cpu, peak;
    for (const Usage& u : runs) {
        wall.push_back(u.wall);
        cpu.push_back(u.cpu);
        peak.push_back(static_cast<double>(u.peakKb));
    }
    return {Median(wall), Median(cpu), Median(peak)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sweep_bench VALTRUNE [ROUNDS [CASES...]]\n");
        return 2;
    }
    char* real = realpath(argv[1], nullptr);
    const std::string valtrune = real ? real : argv[1];
    free(real);
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
    std::vector<long> counts;
    for (int i = 3; i < argc; ++i)
        counts.push_back(std::atol(argv[i]));
    if (counts.empty()) counts = {1000, 10000, 100000};
    char dir[] = "/tmp/valtrune-sweep-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string d = dir;
    std::ofstream(d + "/one.valtrune") << "electrons = 1\n";
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    std::printf("CPU: %s, %ld processors; %d rounds, medians; load average at start: ",
                CpuModel().c_str(), processors, rounds);
    std::ifstream load("/proc/loadavg");
    std::string l1;
    load >> l1;
    std::printf("%s\n", l1.c_str());

    std::vector<Medians> one, all;
    for (long n : counts) {
        // The summary and the long table written, as a study would.
        const std::vector<std::string> sweep = {valtrune,
                                                "--run",
                                                d + "/one.valtrune",
                                                "--sweep",
                                                "deflection_voltage_v=0:10:" + std::to_string(n),
                                                "--max-steps",
                                                "20000",
                                                "--summary",
                                                d + "/summary.csv",
                                                "--csv",
                                                d + "/long.csv"};
        std::vector<std::string> single = sweep;
        single.push_back("--jobs");
        single.push_back("1");
        std::vector<Usage> a, b;
        for (int r = 0; r < rounds; ++r) {
            a.push_back(Measure(single));
            b.push_back(Measure(sweep));
        }
        one.push_back(Of(a));
        all.push_back(Of(b));
        const Medians& s = one.back();
        const Medians& m = all.back();
        std::printf(
            "%7ld cases: --jobs 1 %7.2f s (CPU %7.2f s, peak %7.0f KB); default workers %7.2f s "
            "(CPU %7.2f s, peak %7.0f KB); default against one worker a processor %.2f "
            "(goal at most 1.20)\n",
            n, s.wall, s.cpu, s.peakKb, m.wall, m.cpu, m.peakKb,
            m.wall / (s.wall / static_cast<double>(processors)));
    }
    if (counts.size() > 1 && counts.back() > counts.front()) {
        const double cases = static_cast<double>(counts.back() - counts.front());
        std::printf("memory a case: --jobs 1 %.0f bytes, default workers %.0f bytes\n",
                    (one.back().peakKb - one.front().peakKb) * 1024 / cases,
                    (all.back().peakKb - all.front().peakKb) * 1024 / cases);
    }
    std::system(("rm -rf " + d).c_str());
    return 0;
}
