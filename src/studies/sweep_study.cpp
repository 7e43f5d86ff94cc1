// The sweep study: the cases checked, started and taken as they end.
#include "studies/sweep_study.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>

namespace studies {

namespace {

/// Reserves room for `count` elements and asks the kernel to back the whole pages of it with
/// huge pages where it can: a sweep of very many cases fills 1.5 KB a case up front, and with
/// small pages every fourth case would cost a page fault.
template <class T>
void ReserveLarge(std::vector<T>& v, std::size_t count) {
    v.reserve(count);
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
    const auto from = reinterpret_cast<std::uintptr_t>(v.data());
    const std::uintptr_t to = from + count * sizeof(T);
    const std::uintptr_t first = (from + kHuge - 1) & ~(kHuge - 1), last = to & ~(kHuge - 1);
    if (last > first)  // advice only: where the kernel takes none, small pages serve
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace

SweepStudy::SweepStudy(const parts::Setup& base, std::vector<parts::SweepAxis> axes) : base_(base) {
    const std::size_t count = parts::CaseCount(axes);
    ReserveLarge(sweep_.cases, count);
    for (std::size_t i = 0; i < count; ++i)
        sweep_.cases.push_back(parts::CaseAt(base, axes, i, false));
    sweep_.axes = std::move(axes);
    ReserveLarge(sweep_.results, count);
    sweep_.results.resize(count);  // made in place, not copied from one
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
    frame_ = frame;
    workers_ = executor.Workers();
    cheap_.clear();
    cheapNext_ = 0;
    retry_.clear();
    groups_.clear();
    origin_.clear();
    isGroup_.clear();
    blockTasks_ = outstanding_ = 0;
    cheapElectrons_ = cheapTaken_ = 0;
    groupSeconds_ = 0;
    groupCases_ = largestGroup_ = 0;
    rows_.clear();
    for (const parts::SweepAxis& a : sweep_.axes)
        rows_.push_back(a.row);
    // The blocks' size from every electron the cases fly (refused ones too, a small error).
    std::int64_t electrons = 0;
    const int electronsRow = params::RowOfKey("electrons");
    const bool countSwept = std::find(rows_.begin(), rows_.end(), electronsRow) != rows_.end();
    std::int64_t baseCount = 0;
    if (!countSwept) try {
            parts::Setup count;
            count.texts[electronsRow] = base_.texts[electronsRow];
            baseCount = parts::ElectronsOf(count);
        } catch (const core::SystemError&) {
        }
    for (std::size_t i : which)
        try {
            if (!countSwept) {
                electrons += baseCount;
                continue;
            }
            parts::Setup count;  // the case's electron count only
            count.texts[electronsRow] = base_.texts[electronsRow];
            for (std::size_t a = 0; a < sweep_.axes.size(); ++a)
                if (sweep_.axes[a].row == electronsRow)
                    count.texts[electronsRow] = sweep_.cases[i].values[a];
            electrons += parts::ElectronsOf(count);
        } catch (const core::SystemError&) {
        }
    blocks_ = Blocks(BlockSize(electrons, executor.Workers()), executor.Workers());
    // A case of one block, in a study that keeps no case's setup nor pixels, flies with other
    // such cases in one task of runs.
    const bool grouped = lean && executor.TakesRuns() && executor.Workers() > 1 &&
                         std::int64_t{frame.width} * frame.height == 0;
    std::vector<parts::Task> tasks;
    if (!grouped) tasks.reserve(which.size());  // a task a case but for a slow case's blocks
    parts::Setup setup = base_;                 // each case's in turn
    for (std::size_t i : which) {
        parts::SweepCase& c = sweep_.cases[i];
        for (std::size_t a = 0; a < sweep_.axes.size(); ++a)
            if (rows_[a] != parts::kIntegratorAxis)
                setup.texts[static_cast<std::size_t>(rows_[a])] = c.values[a];
        setup.integrator = c.integrator;
        try {
            params::Check(setup.texts, '.');
            const std::int64_t count = parts::ElectronsOf(setup);
            ++flown_;
            if (grouped && count <= kPilotBlock) {
                cheap_.push_back(i);
                cheapElectrons_ += count;
                continue;
            }
            if (!lean) c.setup = setup;
            const std::size_t before = tasks.size();
            blocks_.Add(i, setup, count, false, tasks);
            for (std::size_t k = before; k < tasks.size(); ++k)
                Given(false, blockTasks_++);
        } catch (const core::SystemError& e) {
            c.setup = setup;
            parts::CaseResult refused;
            refused.error = core::Failure::OfSystem(e.what(), parts::CaseText(sweep_.axes, c));
            sweep_.results[i] = refused;
            if (caseDone_) caseDone_(i, sweep_.results[i]);
        }
    }
    Feed(tasks);
    batch_ = executor.Start(std::move(tasks), frame);
}

void SweepStudy::Given(bool group, std::size_t index) {
    origin_.push_back(index);
    isGroup_.push_back(group);
    ++outstanding_;
}

std::size_t SweepStudy::GroupSize() const {
    const std::size_t left = cheap_.size() - cheapNext_;
    std::size_t size = kMostGroup;
    if (groupCases_ > 0 && groupSeconds_ > 0) {
        const double fit = kGroupSeconds * static_cast<double>(groupCases_) / groupSeconds_;
        size = fit < static_cast<double>(kMostGroup) ? static_cast<std::size_t>(fit) : kMostGroup;
    }
    // Twice the largest answered whole at most, so that a task grows only on what was seen;
    // and the last cases spread over every worker.
    size = std::min(size, std::max<std::size_t>(1, 2 * largestGroup_));
    const std::size_t share = 2 * static_cast<std::size_t>(std::max(workers_, 1));
    size = std::min(size, (left + share - 1) / share);
    return std::max<std::size_t>(size, 1);
}

void SweepStudy::Feed(std::vector<parts::Task>& tasks) {
    const std::size_t most = kGivenPerWorker * static_cast<std::size_t>(std::max(workers_, 1));
    while (outstanding_ < most && (!retry_.empty() || cheapNext_ < cheap_.size())) {
        Group g;
        if (!retry_.empty()) {
            g = retry_.back();
            retry_.pop_back();
        } else {
            g = {cheapNext_, std::min(GroupSize(), cheap_.size() - cheapNext_)};
            cheapNext_ += g.count;
        }
        parts::Task task;
        task.setup = base_;
        task.block = {0, 0};
        task.cost = kPilotCost;
        task.runs.rows = rows_;
        task.runs.count = g.count;
        task.runs.seconds = kGroupLimitSeconds;
        task.runs.values.reserve(g.count * rows_.size());
        for (std::size_t k = 0; k < g.count; ++k)
            for (const std::string& v : sweep_.cases[cheap_[g.from + k]].values)
                task.runs.values.push_back(v);
        tasks.push_back(std::move(task));
        Given(true, groups_.size());
        groups_.push_back(g);
    }
}

void SweepStudy::TakeGroup(std::size_t index, const parts::TaskResult& r) {
    const Group g = groups_[index];
    if (!r.failure.empty()) {
        // Every case it held failed with it.
        const core::Failure failure = core::Failure::OfWorker("the worker " + r.failure.Text());
        for (std::size_t k = 0; k < g.count; ++k) {
            const std::size_t i = cheap_[g.from + k];
            parts::CaseResult& result = sweep_.results[i];
            if (result.ran || !result.error.empty()) result = {};
            result.failure = failure;
            cheapTaken_ += parts::ElectronsOf(CaseSetup(i));
            ++finished_;
            if (caseDone_) caseDone_(i, result);
        }
        return;
    }
    const std::size_t answered = std::min(r.runs.size(), g.count);
    groupSeconds_ += r.seconds;
    groupCases_ += answered;
    if (answered == g.count) largestGroup_ = std::max(largestGroup_, g.count);
    if (answered < g.count) retry_.push_back({g.from + answered, g.count - answered});
    for (std::size_t k = 0; k < answered; ++k) {
        const std::size_t i = cheap_[g.from + k];
        const parts::RunTally& run = r.runs[k];
        parts::CaseResult& result = sweep_.results[i];
        // A case that never ended has nothing to clear: nothing is built to be thrown away.
        if (result.ran || !result.error.empty() || !result.failure.empty()) result = {};
        result.ran = true;
        result.error = run.error;
        parts::Part& part = result.run;
        part.tally = run.tally;
        part.error = run.error;
        part.frame = frame_;
        std::int64_t count = run.tally.emitted;
        if (!run.error.empty()) {
            // An error's cause needs the setup; the run was of all its electrons still.
            part.setup = CaseSetup(i);
            count = parts::ElectronsOf(part.setup);
        }
        part.total = count;
        part.block = {0, count};
        cheapTaken_ += count;
        ++finished_;
        if (caseDone_) caseDone_(i, result);
    }
}

bool SweepStudy::Poll(int timeoutMs) {
    if (!batch_) return false;
    bool more = false;
    try {
        more = batch_->Poll(timeoutMs, [this](std::size_t t, const parts::TaskResult& r) {
            --outstanding_;
            // A worker that fails once the study is cancelled was ended by what cancelled it
            // (Ctrl+C on a terminal reaches the workers too): its case did not end.
            if (!r.failure.empty() && cancel_ != nullptr && cancel_->load()) return;
            if (isGroup_[t]) {
                TakeGroup(origin_[t], r);
                return;
            }
            std::size_t i = 0;
            parts::TaskResult whole;
            if (!blocks_.Take(origin_[t], r, i, whole)) {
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
    // The rests of the runs whose pilot blocks ended, to fly by their cost, and more cheap
    // cases.
    std::vector<parts::Task> next = blocks_.Next();
    for (std::size_t k = 0; k < next.size(); ++k)
        Given(false, blockTasks_++);
    if (!(cancel_ != nullptr && cancel_->load())) Feed(next);
    if (!next.empty()) {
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
