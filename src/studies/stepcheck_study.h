// The time step check as a study: the setup's three runs (its time step, half and a quarter of
// it) flown on an executor, each with every electron's record, and the check they make. The
// command line and the step check's window run it alike.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include "runs/executor.h"
#include "studies/blocks.h"
#include "studies/stepcheck.h"
#include "studies/study.h"

namespace studies {

class StepCheckStudy {
  public:
    /// The three setups of `setup`, each converted as Accept would convert it, storing nothing:
    /// raises what Accept raises, before anything flies.
    explicit StepCheckStudy(const parts::Setup& setup);

    /// The time steps' texts (ns), known before any run.
    const std::array<std::string, 3>& Steps() const { return check_.steps; }
    /// The runs ended so far; once all three have, the whole check.
    const parts::StepCheck& Result() const { return check_; }

    /// Starts the three runs, plotted on `frame`, each cut into blocks of electrons for the
    /// executor's workers (see Blocks).
    void Start(runs::Executor& executor, parts::Frame frame);
    /// Takes what the executor finished, waiting up to `timeoutMs` (-1: until a run ends); false
    /// once nothing is left running.
    bool Poll(int timeoutMs);
    void Stop();
    bool Running() const { return batch_ != nullptr; }
    /// The runs that ended, those whose workers failed among them.
    int Done() const { return done_; }
    /// The electrons of the three runs, and those of them in blocks that ended.
    std::int64_t Electrons() const { return blocks_.Electrons(); }
    std::int64_t ElectronsFinished() const { return blocks_.ElectronsTaken(); }
    /// Why the worker of the first run that failed (at the coarsest step) gave no run:
    /// "the worker of the run at STEP ns " and why; "" while none failed.
    std::string Failure() const;

    /// Start, then Poll until every run has ended or `cancel` is set; `progress` hears of every
    /// block that ends (the runs ended, of 3: ElectronsFinished says how far they are). Raises
    /// parts::WorkerError when a run's worker failed.
    void Run(runs::Executor& executor, parts::Frame frame, const Progress& progress = {},
             const Cancel* cancel = nullptr);

  private:
    std::array<parts::Setup, 3> setups_;
    parts::StepCheck check_;
    std::array<core::Failure, 3> failures_;
    std::unique_ptr<runs::Batch> batch_;
    Blocks blocks_;
    int done_ = 0;
    Progress progress_;
};

}  // namespace studies
