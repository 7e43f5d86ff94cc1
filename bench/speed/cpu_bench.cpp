// The command line's start-up as CPU time (user + system, from the kernel's accounting of the
// finished child): a 0-electron `--run` against /bin/true, and a default `--run --png` against
// a program that links only libpng and writes one picture of the same size. Rounds alternate
// the two commands of a pair (after a warm-up of each); medians of each and of the ratios.
//   cpu_bench VALTRUNE LIBPNG_FLOOR [ROUNDS]
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "../cpu_model.h"
#include "../median.h"

namespace {

/// CPU milliseconds of one run of the command, its output thrown away.
double CpuMs(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& a : command)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (!freopen("/dev/null", "w", stdout)) _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "cpu_bench: %s failed\n", command[0].c_str());
        std::exit(1);
    }
    auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void Compare(const char* name, const std::vector<std::string>& a, const std::vector<std::string>& b,
             const char* floorName, int rounds, double target) {
    CpuMs(a);
    CpuMs(b);
    std::vector<double> ta, tb, ratios;
    for (int r = 0; r < rounds; ++r) {
        ta.push_back(CpuMs(a));
        tb.push_back(CpuMs(b));
        ratios.push_back(ta.back() / tb.back());
    }
    std::printf("%-22s %8.1f ms  %-14s %8.1f ms  ratio %.2f (target at most %.2f)\n", name,
                Median(ta), floorName, Median(tb), Median(ratios), target);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: cpu_bench VALTRUNE LIBPNG_FLOOR [ROUNDS]\n");
        return 2;
    }
    const std::string valtrune = argv[1], floorProgram = argv[2];
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 41;
    char dir[] = "/tmp/valtrune-cpu-bench-XXXXXX";
    if (!mkdtemp(dir)) return 1;
    const std::string d = dir;
    std::ofstream(d + "/empty.valtrune") << "electrons = 0\n";
    std::ofstream(d + "/default.valtrune") << "# the defaults\n";

    std::printf("CPU: %s, %ld processors; %d rounds alternated, medians of CPU time\n",
                CpuModel().c_str(), sysconf(_SC_NPROCESSORS_ONLN), rounds);
    Compare("0-electron --run", {valtrune, "--run", d + "/empty.valtrune"}, {"/bin/true"},
            "/bin/true", rounds, 2.0);
    Compare("default --run --png",
            {valtrune, "--run", d + "/default.valtrune", "--png", d + "/a.png"},
            {floorProgram, d + "/b.png"}, "libpng floor", rounds, 1.3);
    for (const char* f : {"/empty.valtrune", "/default.valtrune", "/a.png", "/b.png"})
        std::remove((d + f).c_str());
    rmdir(dir);
    return 0;
}
