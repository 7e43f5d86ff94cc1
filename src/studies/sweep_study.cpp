// The sweep study: the cases checked, started and taken as they end.
#include "studies/sweep_study.h"

namespace studies {

SweepStudy::SweepStudy(const parts::Setup& base, std::vector<parts::SweepAxis> axes) : base_(base) {
    const std::size_t count = parts::CaseCount(axes);
    sweep_.cases.reserve(count);
    for (std::size_t i = 0; i < count; ++i)
        sweep_.cases.push_back(parts::CaseAt(base, axes, i, false));
    sweep_.axes = std::move(axes);
    sweep_.results.assign(count, {});
}

parts::Setup SweepStudy::CaseSetup(std::size_t i) const {
    return parts::CaseAt(base_, sweep_.axes, i).setup;
}

std::vector<std::size_t> SweepStudy::CasesOf(engine::RunBlock block) {
    std::vector<std::size_t> cases;
    for (auto i = block.first; i < block.first + block.count; ++i)
        cases.push_back(static_cast<std::size_t>(i));
    return cases;
}

void SweepStudy::Start(runs::Executor& executor, const std::vector<std::size_t>& which,
                       parts::Frame frame, bool lean, CaseDone caseDone, const Cancel* cancel) {
    Stop();
    cancel_ = cancel;
    lean_ = lean;
    caseDone_ = std::move(caseDone);
    flown_ = finished_ = 0;
    // The blocks' size from every electron the cases fly (refused ones too, a small error).
    std::int64_t electrons = 0;
    const int electronsRow = params::RowOfKey("electrons");
    for (std::size_t i : which)
        try {
            parts::Setup count;  // the case's electron count only
            count.texts[electronsRow] = base_.texts[electronsRow];
            for (std::size_t a = 0; a < sweep_.axes.size(); ++a)
                if (sweep_.axes[a].row == electronsRow)
                    count.texts[electronsRow] = sweep_.cases[i].values[a];
            electrons += parts::ElectronsOf(count);
        } catch (const core::SystemError&) {
        }
    blocks_ = Blocks(BlockSize(electrons, executor.Workers()), executor.Workers());
    std::vector<parts::Task> tasks;
    tasks.reserve(which.size());  // a task a case but for a slow case's blocks
    for (std::size_t i : which) {
        parts::SweepCase& c = sweep_.cases[i];
        parts::Setup setup = CaseSetup(i);
        try {
            params::Check(setup.texts, '.');
            const std::int64_t count = parts::ElectronsOf(setup);
            if (!lean) c.setup = setup;
            blocks_.Add(i, std::move(setup), count, false, tasks);
            ++flown_;
        } catch (const core::SystemError& e) {
            c.setup = std::move(setup);
            parts::CaseResult refused;
            refused.error = core::Failure::OfSystem(e.what(), parts::CaseText(sweep_.axes, c));
            sweep_.results[i] = refused;
            if (caseDone_) caseDone_(i, sweep_.results[i]);
        }
    }
    batch_ = executor.Start(std::move(tasks), frame);
}

bool SweepStudy::Poll(int timeoutMs) {
    if (!batch_) return false;
    bool more = false;
    try {
        more = batch_->Poll(timeoutMs, [this](std::size_t t, const parts::TaskResult& r) {
            // A worker that fails once the study is cancelled was ended by what cancelled it
            // (Ctrl+C on a terminal reaches the workers too): its case did not end.
            if (!r.failure.empty() && cancel_ != nullptr && cancel_->load()) return;
            std::size_t i = 0;
            parts::TaskResult whole;
            if (!blocks_.Take(t, r, i, whole)) {
                if (progress_) progress_(finished_, flown_);  // a block of a case still flying
                return;
            }
            parts::CaseResult& result = sweep_.results[i];
            result = parts::CaseOf(std::move(whole));
            if (lean_ && result.error.empty()) result.run.setup = {};  // an error's cause needs it
            ++finished_;
            if (caseDone_) caseDone_(i, result);
        });
    } catch (...) {
        Stop();
        throw;
    }
    // The rests of the runs whose pilot blocks ended, to fly by their cost.
    if (std::vector<parts::Task> next = blocks_.Next(); !next.empty()) {
        batch_->Add(std::move(next));
        more = true;
    }
    if (!more) batch_.reset();
    return more;
}

void SweepStudy::Stop() {
    if (batch_) batch_->Stop();
    batch_.reset();
}

void SweepStudy::Run(runs::Executor& executor, const std::vector<std::size_t>& which,
                     parts::Frame frame, bool lean, const CaseDone& caseDone,
                     const Progress& progress, const Cancel* cancel) {
    progress_ = progress;
    Start(
        executor, which, frame, lean,
        [&](std::size_t i, const parts::CaseResult& r) {
            if (caseDone) caseDone(i, r);
            const bool refused = !r.ran && r.failure.empty();  // ended before any task
            if (progress && !refused) progress(finished_, flown_);
        },
        cancel);
    while (!(cancel != nullptr && cancel->load()) && Poll(-1)) {
    }
    Stop();
    progress_ = {};
}

}  // namespace studies
