// The step check study: three runs started and taken as they end.
#include "studies/stepcheck_study.h"

#include "runs/workers.h"

namespace studies {

// All three setups are checked, not just the given one, as the halved and quartered steps are new
// texts that have to convert too.
StepCheckStudy::StepCheckStudy(const parts::Setup& setup) : setups_(parts::StepCheckSetups(setup)) {
    for (const parts::Setup& s : setups_)
        params::Check(s.texts, '.');
    const int row = params::RowOfKey("time_step_ns");
    for (std::size_t k = 0; k < 3; ++k)
        check_.steps[k] = setups_[k].texts[row];
}

// The old batch is stopped before `blocks_` is replaced, because its task numbers mean something
// only to the blocks that made them.
void StepCheckStudy::Start(runs::Executor& executor, parts::Frame frame) {
    Stop();
    check_.runs = {};
    failures_ = {};
    done_ = 0;
    // The block size comes from the electrons of all three runs together, as they share the
    // workers.
    std::int64_t electrons = 0;
    for (const parts::Setup& s : setups_)
        electrons += parts::ElectronsOf(s);
    blocks_ = Blocks(BlockSize(electrons, executor.Workers()), executor.Workers());
    std::vector<parts::Task> tasks;
    for (std::size_t k = 0; k < 3; ++k)
        blocks_.Add(k, setups_[k], parts::ElectronsOf(setups_[k]), true, tasks);
    batch_ = executor.Start(std::move(tasks), frame);
}

bool StepCheckStudy::Poll(int timeoutMs) {
    if (!batch_) return false;
    bool more = false;
    try {
        more = batch_->Poll(timeoutMs, [this](std::size_t t, const parts::TaskResult& given) {
            std::size_t k = 0;
            parts::TaskResult r;
            // A false return means that the run has blocks left, so progress is called with the
            // count of ended runs unchanged.
            if (!blocks_.Take(t, given, k, r)) {
                if (progress_) progress_(static_cast<std::size_t>(done_), 3);  // a block ended
                return;
            }
            if (!r.failure.empty()) failures_[k] = r.failure;
            check_.runs[k] = r.part;
            ++done_;
            if (progress_) progress_(static_cast<std::size_t>(done_), 3);
        });
    } catch (...) {
        // Drops the batch before the error goes on, so that Running() is false afterwards.
        Stop();
        throw;
    }
    // The rests of the runs whose pilot blocks ended, to fly by their cost.
    if (std::vector<parts::Task> next = blocks_.Next(); !next.empty()) {
        // Take has just made these blocks ready. `more` must be set again, since the batch may
        // have reported itself finished, and dropping it now would lose the rests.
        batch_->Add(std::move(next));
        more = true;
    }
    if (!more) batch_.reset();
    return more;
}

void StepCheckStudy::Stop() {
    if (batch_) batch_->Stop();
    batch_.reset();
}

std::string StepCheckStudy::Failure() const {
    for (std::size_t k = 0; k < 3; ++k)
        if (!failures_[k].empty())
            return "the worker of the run at " + check_.steps[k] + " ns " + failures_[k].Text();
    return "";
}

void StepCheckStudy::Run(runs::Executor& executor, parts::Frame frame, const Progress& progress,
                         const Cancel* cancel) {
    progress_ = progress;
    Start(executor, frame);
    // The cancel flag is read before each poll, so a wait already begun ends first.
    while (!(cancel != nullptr && cancel->load()) && Poll(-1)) {
    }
    Stop();
    progress_ = {};
    if (!Failure().empty()) throw parts::WorkerError(Failure());
}

}  // namespace studies
