// A study's runs cut into blocks of electrons, so that the workers share a slow run as they
// share many fast ones, and the blocks put back together: each block starts at its first
// electron with the random sequence a single run has there (engine::RunElectrons), so the
// exact merge of a run's blocks is the single run, whatever the cut. Plain C++.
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

/// The most electrons a block holds in a study of `electrons` on `workers` workers.
std::int64_t BlockSize(std::int64_t electrons, int workers);

/// A study's runs as tasks of blocks, and what they gave, merged per run as its last block ends.
class Blocks {
  public:
    explicit Blocks(std::int64_t blockSize = INT64_MAX) : size_(blockSize) {}

    /// Appends to `tasks` the blocks of `count` electrons of `setup`, the run `run` of the study.
    void Add(std::size_t run, parts::Setup setup, std::int64_t count, bool electrons,
             std::vector<parts::Task>& tasks);
    /// Takes what task `t` gave. When it was its run's last block, returns true with the run's
    /// index and the whole run: the merge of its blocks, or the failure of the first of them
    /// that failed (in block order).
    bool Take(std::size_t t, parts::TaskResult r, std::size_t& run, parts::TaskResult& whole);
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
    };
    std::int64_t size_;
    std::vector<std::size_t> taskRun_;
    std::vector<engine::RunBlock> taskBlock_;
    std::map<std::size_t, Pending> pending_;  // the runs cut in several blocks, not all ended
    std::int64_t electrons_ = 0, taken_ = 0;
};

}  // namespace studies
