// The batch run timed as whole processes, from outside: a default `--run` against the floor
// of a Qt program that writes one PNG, and a 4000-electron run on two workers against one.
// Medians of rounds that alternate the two commands, and the median of their ratios.
//   batch_bench VALTRUNE PNG_FLOOR [ROUNDS]
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../cpu_model.h"
#include "../median.h"

namespace {

/// Wall seconds of one run of the command, its output thrown away.
double Time(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        freopen("/dev/null", "w", stdout);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed\n", command[0].c_str());
        std::exit(1);
    }
    return s;
}

struct Pair {
    double a, b, ratio;
};

/// Rounds of A then B (after a warm-up of each): the medians and the median ratio A / B.
Pair Compare(const std::vector<std::string>& a, const std::vector<std::string>& b, int rounds) {
    Time(a);
    Time(b);
    std::vector<double> ta, tb, ratios;
    for (int r = 0; r < rounds; ++r) {
        ta.push_back(Time(a));
        tb.push_back(Time(b));
        ratios.push_back(ta.back() / tb.back());
    }
    return {Median(ta), Median(tb), Median(ratios)};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: batch_bench VALTRUNE PNG_FLOOR [ROUNDS]\n");
        return 2;
    }
    char* real = realpath(argv[1], nullptr);
    const std::string valtrune = real ? real : argv[1], floorProgram = argv[2];
    free(real);
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 11;
    char dir[] = "/tmp/valtrune-batch-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string d = dir;
    std::ofstream(d + "/default.valtrune") << "# the defaults\n";
    std::ofstream(d + "/many.valtrune") << "electrons = 4000\n";

    std::printf("CPU: %s, %ld processors; %d rounds, medians\n", CpuModel().c_str(),
                sysconf(_SC_NPROCESSORS_ONLN), rounds);
    const Pair start = Compare({valtrune, "--run", d + "/default.valtrune", "--png", d + "/a.png"},
                               {floorProgram, d + "/b.png"}, rounds);
    std::printf(
        "default --run with --png: %.1f ms; a Qt program writing one PNG: %.1f ms; "
        "ratio %.2f (target at most 1.30)\n",
        start.a * 1e3, start.b * 1e3, start.ratio);
    const Pair jobs = Compare({valtrune, "--run", d + "/many.valtrune", "--jobs", "2"},
                              {valtrune, "--run", d + "/many.valtrune", "--jobs", "1"}, rounds);
    std::printf(
        "4000 electrons: --jobs 2 %.1f ms, --jobs 1 %.1f ms; ratio %.2f (target at "
        "most 0.60)\n",
        jobs.a * 1e3, jobs.b * 1e3, jobs.ratio);

    // A 41-case sweep of the deflection voltage, 1000 electrons a case, on two workers,
    // against the ideal: the same cases flown one after another in one process (the engine's
    // time and one start) over two cores; and the shell loop a user would write instead.
    // Flights are given up after 20000 steps, which at low voltages many would never end.
    std::ofstream(d + "/sweep.valtrune") << "electrons = 1000\ndeflection_voltage_v = 0\n";
    const int sweepRounds = rounds < 3 ? rounds : 3;
    const std::vector<std::string> sweep = {
        valtrune,      "--run", d + "/sweep.valtrune", "--sweep", "deflection_voltage_v=0:20:41",
        "--max-steps", "20000"};
    auto with = [](std::vector<std::string> v, const char* n) {
        v.push_back("--jobs");
        v.push_back(n);
        return v;
    };
    const std::string loop =
        "cd " + d +
        " && for i in $(seq 0 40); do u=$(echo \"$i / 2\" | awk '{print $1 / 2}'); "
        "sed \"s/^deflection_voltage_v = .*/deflection_voltage_v = $u/\" sweep.valtrune > "
        "case.valtrune; " +
        valtrune +
        " --run case.valtrune --jobs 1 --max-steps 20000 "
        "--csv case$i.csv > case$i.txt; done";
    std::vector<double> two, one, shell, ratios;
    for (int r = 0; r < sweepRounds; ++r) {
        two.push_back(Time(with(sweep, "2")));
        one.push_back(Time(with(sweep, "1")));
        shell.push_back(Time({"/bin/sh", "-c", loop}));
        ratios.push_back(two.back() / (one.back() / 2));
    }
    std::printf(
        "41-case sweep, 1000 electrons a case: --jobs 2 %.2f s; the cases in one process "
        "%.2f s, ideal on 2 cores %.2f s; ratio to the ideal %.2f (target at most 1.25); "
        "the shell loop of one --run a case %.2f s (%d rounds)\n",
        Median(two), Median(one), Median(one) / 2, Median(ratios), Median(shell), sweepRounds);
    std::system(("rm -rf " + d).c_str());
    return 0;
}
