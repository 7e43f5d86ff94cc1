// The memory a run's records take: a million electrons flown with their records kept, on a
// setup whose flights end within a few steps (a wide sensitivity), so that the run is quick;
// the records do not depend on how far the electrons fly. Prints the records' bytes and the
// growth of the process's peak resident size over the run, and the time the run took against
// the same run without records.
//
//   records_bench [ELECTRONS]   (default 1000000)
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/records.h"
#include "engine/run.h"
#include "params/params.h"

namespace {

long PeakKilobytes() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

/// The run's seconds, with or without its records.
double Run(long electrons, bool keep) {
    engine::ResetState();
    params::LoadDefaults();
    engine::electronCount = static_cast<std::int32_t>(electrons);
    engine::sensitivity = 0.155L;
    engine::records = {};
    engine::records.keep = keep;
    engine::RunObserver none;
    const auto start = std::chrono::steady_clock::now();
    engine::RunElectrons(none, engine::WholeRun());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
    const long electrons = argc > 1 ? std::atol(argv[1]) : 1000000;
    const double plain = Run(electrons, false);
    const long before = PeakKilobytes();
    const double kept = Run(electrons, true);
    const long after = PeakKilobytes();
    const double bytes =
        static_cast<double>(engine::records.list.capacity() * sizeof(engine::ElectronRecord));
    std::printf(
        "%ld electrons, %zu records of %zu bytes: %.1f MB of records, peak resident size "
        "grew by %.1f MB\n",
        electrons, engine::records.list.size(), sizeof(engine::ElectronRecord), bytes / 1e6,
        static_cast<double>(after - before) / 1e3);
    std::printf("the run took %.3f s with records, %.3f s without (%.3f)\n", kept, plain,
                kept / plain);
    return 0;
}
