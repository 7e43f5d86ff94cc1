// A study's runs cut into blocks of electrons, so that the workers share a slow run as they
// share many fast ones, and the blocks put back together: each block starts at its first
// electron with the random sequence a single run has there (engine::RunElectrons), so the
// exact merge of a run's blocks is the single run, whatever the cut and whatever the order
// the blocks end in. Plain C++.
//
// On several workers a run is not cut at once: its first few electrons fly first, as a pilot
// block that says what an electron of the run costs. Its rest is then cut into blocks of
// about equal cost, a slow run into more than a fast one, and each block goes out with its
// expected cost, so that the pool flies the longest first and the study ends with short
// blocks on every worker rather than one long one on a worker while the others wait.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "files/part.h"
#include "runs/workers.h"

namespace studies {

/// The blocks a worker should get of a study at least, so that the last ones to end, whatever
/// their runs cost, are a small share of its time.
inline constexpr std::int64_t kBlocksPerWorker = 64;
/// The fewest electrons a block is cut to: below it a block's start (Accept, its part) costs
/// more than the share it evens out.
inline constexpr std::int64_t kLeastBlock = 16;
/// The electrons of a run's pilot block, on several workers.
inline constexpr std::int64_t kPilotBlock = 16;
/// The least expected time of a block cut from a run's rest, in seconds: a block's start,
/// its part and its merge stay a small share of it.
inline constexpr double kLeastBlockSeconds = 0.02;
/// The cost a pilot block, and a run not cut, go out with: before every block of a run's rest.
inline constexpr double kPilotCost = 1e300;

/// The most electrons a block holds in a study of `electrons` on `workers` workers.
std::int64_t BlockSize(std::int64_t electrons, int workers);

/// A study's runs as tasks of blocks, and what they gave, merged per run as its last block ends.
class Blocks {
  public:
    /// On one worker, blocks of at most `blockSize` electrons, cut at once in run order; on
    /// several, a pilot block of each run first, and its rest cut by its cost.
    explicit Blocks(std::int64_t blockSize = INT64_MAX, int workers = 1)
        : size_(blockSize), workers_(workers) {}

    /// Appends to `tasks` the blocks of `count` electrons of `setup`, the run `run` of the study
    /// (on several workers its pilot block, the rest to come from Next).
    void Add(std::size_t run, parts::Setup setup, std::int64_t count, bool electrons,
             std::vector<parts::Task>& tasks);
    /// Takes what task `t` gave. When it was its run's last block, returns true with the run's
    /// index and the whole run: the merge of its blocks, or the failure of the first of them
    /// that failed (in block order). A pilot block that ended the run with an error is the
    /// whole run.
    bool Take(std::size_t t, parts::TaskResult r, std::size_t& run, parts::TaskResult& whole);
    /// The blocks cut from the runs whose pilot blocks were taken since the last call, each with
    /// its expected cost, numbered on from the tasks before: the executor's batch is to get
    /// them.
    std::vector<parts::Task> Next();
    /// The tasks and the electrons they hold: all, and those of the tasks taken.
    std::size_t Tasks() const { return taskRun_.size(); }
    std::int64_t Electrons() const { return electrons_; }
    std::int64_t ElectronsTaken() const { return taken_; }

  private:
    struct Pending {
        std::size_t left = 0;
        std::vector<parts::NamedPart> parts;
        std::int64_t failedAt = INT64_MAX;  ///< the first failed block's first electron
        parts::TaskResult failed;
        // A run whose rest waits for its pilot block: its setup and what its rest holds.
        parts::Setup setup;
        engine::RunBlock rest{0, 0};
        std::int64_t count = 0;
        bool electrons = false;
    };
    /// The seconds the whole study is expected to take on one worker, from the blocks taken.
    double ExpectedSeconds() const;
    void Cut(Pending& p, std::size_t run, double secondsPerElectron);
    std::int64_t size_;
    int workers_;
    std::vector<std::size_t> taskRun_;
    std::vector<engine::RunBlock> taskBlock_;
    std::vector<bool> taskPilot_;
    std::map<std::size_t, Pending> pending_;  // the runs cut in several blocks, not all ended
    std::vector<parts::Task> next_;           // the blocks Next is to give
    std::int64_t electrons_ = 0, taken_ = 0;
    // For the expected cost: the pilot blocks' (and uncut runs') seconds and electrons, and
    // the expected seconds and electrons of the runs they were of.
    double pilotSeconds_ = 0, timedSeconds_ = 0;
    std::int64_t pilotElectrons_ = 0, timedElectrons_ = 0;
};

}  // namespace studies
