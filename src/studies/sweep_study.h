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

/// The time a task of cheap cases is cut for: long enough that the parent's share of it (its
/// text, its answer) is small, short enough that the last ones end together.
inline constexpr double kGroupSeconds = 0.004;
/// The time after which a worker answers the cases of a task it flew so far, the rest flying
/// in another task: a task whose cases turned out slow keeps no worker long.
inline constexpr double kGroupLimitSeconds = 0.02;
/// The most cases of a task.
inline constexpr std::size_t kMostGroup = 256;
/// The tasks a study keeps given to the batch and not ended, a worker: more than a pool gives
/// a worker ahead, so that some always wait.
inline constexpr std::size_t kGivenPerWorker = 16;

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
    std::int64_t Electrons() const { return blocks_.Electrons() + cheapElectrons_; }
    std::int64_t ElectronsFinished() const { return blocks_.ElectronsTaken() + cheapTaken_; }

    /// Start, then Poll until every case has ended, or `cancel` is set; `progress` hears of
    /// every block that ends (the cases ended, of those that fly: Electrons and
    /// ElectronsFinished say how far a case still flying is).
    void Run(runs::Executor& executor, const std::vector<std::size_t>& which, parts::Frame frame,
             bool lean, const CaseDone& caseDone = {}, const Progress& progress = {},
             const Cancel* cancel = nullptr);

    /// The indices first ... first + count - 1.
    static std::vector<std::size_t> CasesOf(engine::RunBlock block);

  private:
    /// Cases of the cheap ones flown as one task: `count` of cheap_ from `from`.
    struct Group {
        std::size_t from = 0, count = 0;
    };
    /// Tasks of cheap cases for the batch until enough wait, each as many cases as fly in about
    /// kGroupSeconds by what the answered ones took.
    void Feed(std::vector<parts::Task>& tasks);
    std::size_t GroupSize() const;
    /// What a task of cheap cases gave.
    void TakeGroup(std::size_t g, const parts::TaskResult& r);
    /// Task `t` of the batch, numbered as Start and Poll gave them to it.
    void Given(bool group, std::size_t index);

    parts::Setup base_;
    parts::Sweep sweep_;
    std::unique_ptr<runs::Batch> batch_;
    Blocks blocks_;
    std::size_t flown_ = 0, finished_ = 0;
    bool lean_ = false;
    CaseDone caseDone_;
    Progress progress_;               // while Run runs
    const Cancel* cancel_ = nullptr;  // while Run runs
    // The cheap cases (a run of one block, in a study that keeps no setup, on an executor that
    // takes tasks of runs): the cases, in the order they fly, made into tasks as the batch needs
    // them; those not yet given, and the rests of tasks whose workers answered them in part.
    parts::Frame frame_;
    int workers_ = 1;
    std::vector<std::size_t> cheap_;
    std::size_t cheapNext_ = 0;
    std::vector<Group> retry_;
    std::vector<Group> groups_;
    std::vector<int> rows_;  // the swept rows, the integrator's as parts::kIntegratorAxis
    // The batch's tasks: a group's index (isGroup_) or the block's in blocks_; those not ended.
    std::vector<std::size_t> origin_;
    std::vector<bool> isGroup_;
    std::size_t blockTasks_ = 0, outstanding_ = 0;
    std::int64_t cheapElectrons_ = 0, cheapTaken_ = 0;
    // What the answered groups took: their seconds and cases, and the most cases of one.
    double groupSeconds_ = 0;
    std::size_t groupCases_ = 0, largestGroup_ = 0;
};

}  // namespace studies
