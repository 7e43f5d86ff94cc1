// The sweep study: the cases checked, started and taken as they end.
#include "studies/sweep_study.h"

namespace studies {

SweepStudy::SweepStudy(const parts::Setup& base, std::vector<parts::SweepAxis> axes) {
    sweep_.cases = parts::SweepCases(base, axes);
    sweep_.axes = std::move(axes);
    sweep_.results.assign(sweep_.cases.size(), {});
}

std::vector<std::size_t> SweepStudy::CasesOf(engine::RunBlock block) {
    std::vector<std::size_t> cases;
    for (auto i = block.first; i < block.first + block.count; ++i)
        cases.push_back(static_cast<std::size_t>(i));
    return cases;
}

void SweepStudy::Start(runs::Executor& executor, const std::vector<std::size_t>& which,
                       parts::Frame frame, bool lean, CaseDone caseDone) {
    Stop();
    lean_ = lean;
    caseDone_ = std::move(caseDone);
    taskCase_.clear();
    finished_ = 0;
    std::vector<parts::Task> tasks;
    for (std::size_t i : which) {
        parts::SweepCase& c = sweep_.cases[i];
        try {
            params::Check(c.setup.texts, '.');
            const std::int64_t count = parts::ElectronsOf(c.setup);
            if (lean) {
                tasks.push_back({std::move(c.setup), {0, count}});
                c.setup = {};
            } else {
                tasks.push_back({c.setup, {0, count}});
            }
            taskCase_.push_back(i);
        } catch (const core::SystemError& e) {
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
            const std::size_t i = taskCase_[t];
            parts::CaseResult& result = sweep_.results[i];
            result = parts::CaseOf(r);
            if (lean_ && result.error.empty()) result.run.setup = {};  // an error's cause needs it
            ++finished_;
            if (caseDone_) caseDone_(i, result);
        });
    } catch (...) {
        Stop();
        throw;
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
    Start(executor, which, frame, lean, [&](std::size_t i, const parts::CaseResult& r) {
        if (caseDone) caseDone(i, r);
        const bool refused = !r.ran && r.failure.empty();  // ended before any task
        if (progress && !refused) progress(finished_, taskCase_.size());
    });
    while (!(cancel != nullptr && cancel->load()) && Poll(-1)) {
    }
    Stop();
}

}  // namespace studies
