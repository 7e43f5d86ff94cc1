// The sweep as a study: its cases checked, the runnable ones flown on an executor, and what
// each gave, kept in case order as it ends. The command line and the sweep window run it alike.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "runs/executor.h"
#include "studies/blocks.h"
#include "studies/study.h"
#include "studies/sweep.h"

namespace studies {

/// Called as a case ends (refused, run, or failed by its worker), with its index.
using CaseDone = std::function<void(std::size_t, const parts::CaseResult&)>;

class SweepStudy {
  public:
    /// No sweep: no axes, no cases.
    SweepStudy() = default;
    /// The cases of `base` swept over `axes` (raises parts::SweepError as SweepCases does).
    SweepStudy(const parts::Setup& base, std::vector<parts::SweepAxis> axes);

    /// The axes, the cases, and what each case that ended gave. A case holds its values and
    /// integrator; its setup, made as its tasks are, only in a study not lean once it started,
    /// and for a case refused.
    const parts::Sweep& Result() const { return sweep_; }
    /// The setup of case `i`.
    parts::Setup CaseSetup(std::size_t i) const;

    /// Starts the cases `which` (indices, in the order they are to fly), plotted on `frame`, each
    /// cut into blocks of electrons for the executor's workers (see Blocks).
    /// Each case's setup is made as its tasks are, and first converted as Accept would convert
    /// it, storing nothing: a case refused so ends at once, its error its values and why, and
    /// keeps its setup. With `lean`, a case gives its setup to its task and a run that ended
    /// without an error keeps none (a whole sweep of up to a million cases needs them no more).
    /// `caseDone` hears of every case that ends, refused ones too. While `cancel` is set, a task
    /// that fails fails no case: what cancelled the study (Ctrl+C on a terminal reaches the workers
    /// too) ended its worker.
    void Start(runs::Executor& executor, const std::vector<std::size_t>& which, parts::Frame frame,
               bool lean, CaseDone caseDone, const Cancel* cancel = nullptr);
    /// Takes what the executor finished, waiting up to `timeoutMs` (-1: until a task ends);
    /// false once nothing is left running.
    bool Poll(int timeoutMs);
    /// Ends the cases still running; those that ended stay.
    void Stop();
    bool Running() const { return batch_ != nullptr; }
    /// The cases the last Start gave the executor (refused ones not), and those that ended.
    std::size_t Tasks() const { return flown_; }
    std::size_t TasksFinished() const { return finished_; }
    /// The electrons of those cases, and those of them in blocks that ended.
    std::int64_t Electrons() const { return blocks_.Electrons(); }
    std::int64_t ElectronsFinished() const { return blocks_.ElectronsTaken(); }

    /// Start, then Poll until every case has ended, or `cancel` is set; `progress` hears of
    /// every block that ends (the cases ended, of those that fly: Electrons and
    /// ElectronsFinished say how far a case still flying is).
    void Run(runs::Executor& executor, const std::vector<std::size_t>& which, parts::Frame frame,
             bool lean, const CaseDone& caseDone = {}, const Progress& progress = {},
             const Cancel* cancel = nullptr);

    /// The indices first ... first + count - 1.
    static std::vector<std::size_t> CasesOf(engine::RunBlock block);

  private:
    parts::Setup base_;
    parts::Sweep sweep_;
    std::unique_ptr<runs::Batch> batch_;
    Blocks blocks_;
    std::size_t flown_ = 0, finished_ = 0;
    bool lean_ = false;
    CaseDone caseDone_;
    Progress progress_;               // while Run runs
    const Cancel* cancel_ = nullptr;  // while Run runs
};

}  // namespace studies
