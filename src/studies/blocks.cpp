// Cutting runs into blocks and merging the blocks back.
#include "studies/blocks.h"

#include <algorithm>
#include <cmath>

namespace studies {

std::int64_t BlockSize(std::int64_t electrons, int workers) {
    const std::int64_t blocks = kBlocksPerWorker * std::max(workers, 1);
    return std::max(kLeastBlock, (electrons + blocks - 1) / blocks);
}

void Blocks::Add(std::size_t run, parts::Setup setup, std::int64_t count, bool electrons,
                 std::vector<parts::Task>& tasks) {
    electrons_ += count;
    if (workers_ > 1) {
        // The pilot block, or the whole run when it is no longer.
        const engine::RunBlock pilot{0, std::min(count, kPilotBlock)};
        taskRun_.push_back(run);
        taskBlock_.push_back(pilot);
        taskPilot_.push_back(true);
        if (pilot.count < count) {
            Pending& p = pending_[run];
            p.left = 1;
            p.setup = setup;
            p.rest = {pilot.count, count - pilot.count};
            p.count = count;
            p.electrons = electrons;
        }
        tasks.push_back({std::move(setup), pilot, electrons, kPilotCost});
        return;
    }
    // Blocks of equal size but for at most one electron, none above the size.
    const std::int64_t n = count <= size_ ? 1 : (count + size_ - 1) / size_;
    if (n > 1) pending_[run].left = static_cast<std::size_t>(n);
    for (std::int64_t k = 0; k < n; ++k) {
        const engine::RunBlock block = parts::BlockOf(k, n, count);
        taskRun_.push_back(run);
        taskBlock_.push_back(block);
        taskPilot_.push_back(false);
        if (k + 1 < n)
            tasks.push_back({setup, block, electrons});
        else
            tasks.push_back({std::move(setup), block, electrons});
    }
}

double Blocks::ExpectedSeconds() const {
    if (pilotElectrons_ == 0) return timedSeconds_;
    return timedSeconds_ + static_cast<double>(electrons_ - timedElectrons_) * pilotSeconds_ /
                               static_cast<double>(pilotElectrons_);
}

void Blocks::Cut(Pending& p, std::size_t run, double secondsPerElectron) {
    // Blocks of about equal cost, the study's expected time over the blocks its workers
    // should get, but none too short to be worth its start, nor below the least block, and
    // no more than the blocks the workers should get of a whole study.
    const double cost = secondsPerElectron * static_cast<double>(p.rest.count);
    const double each = std::max(
        ExpectedSeconds() / static_cast<double>(kBlocksPerWorker * workers_), kLeastBlockSeconds);
    const std::int64_t most =
        std::clamp<std::int64_t>(p.rest.count / kLeastBlock, 1, kBlocksPerWorker * workers_);
    const double wanted = std::ceil(cost / each);
    const std::int64_t n = wanted >= static_cast<double>(most)
                               ? most
                               : std::max<std::int64_t>(1, static_cast<std::int64_t>(wanted));
    p.left = static_cast<std::size_t>(n);
    for (std::int64_t k = 0; k < n; ++k) {
        const engine::RunBlock sub = parts::BlockOf(k, n, p.rest.count);
        const engine::RunBlock block{p.rest.first + sub.first, sub.count};
        taskRun_.push_back(run);
        taskBlock_.push_back(block);
        taskPilot_.push_back(false);
        const double blockCost = secondsPerElectron * static_cast<double>(block.count);
        if (k + 1 < n)
            next_.push_back({p.setup, block, p.electrons, blockCost});
        else
            next_.push_back({std::move(p.setup), block, p.electrons, blockCost});
    }
    p.setup = {};
}

std::vector<parts::Task> Blocks::Next() {
    std::vector<parts::Task> tasks;
    tasks.swap(next_);
    return tasks;
}

bool Blocks::Take(std::size_t t, parts::TaskResult r, std::size_t& run, parts::TaskResult& whole) {
    run = taskRun_[t];
    const engine::RunBlock block = taskBlock_[t];
    taken_ += block.count;
    const auto it = pending_.find(run);
    if (taskPilot_[t] && r.failure.empty() && block.count > 0) {
        // What an electron of the run costs, and so what the whole run is expected to.
        const std::int64_t count = it == pending_.end() ? block.count : it->second.count;
        pilotSeconds_ += r.seconds;
        pilotElectrons_ += block.count;
        timedSeconds_ += r.seconds * static_cast<double>(count) / static_cast<double>(block.count);
        timedElectrons_ += count;
    }
    if (it == pending_.end()) {  // a run of one block
        whole = std::move(r);
        return true;
    }
    Pending& p = it->second;
    if (taskPilot_[t]) {
        if (r.failure.empty() && r.part.error.empty()) {
            p.parts.push_back({"electrons " + std::to_string(block.first), std::move(r.part)});
            Cut(p, run, r.seconds / static_cast<double>(block.count));
            return false;
        }
        // The run ends with its pilot block: a failure, or an error that ends the single run
        // there too, whatever follows. Its rest counts as taken.
        taken_ += p.rest.count;
        whole = std::move(r);
        if (whole.failure.empty()) whole.part.block = {0, p.count};
        pending_.erase(it);
        return true;
    }
    if (!r.failure.empty()) {
        if (block.first < p.failedAt) {
            p.failedAt = block.first;
            p.failed = std::move(r);
        }
    } else if (p.failedAt == INT64_MAX) {
        p.parts.push_back({"electrons " + std::to_string(block.first), std::move(r.part)});
    }
    if (--p.left > 0) return false;
    if (p.failedAt != INT64_MAX) {
        whole = std::move(p.failed);
    } else {
        whole = {};
        whole.part = parts::Merge(p.parts, p.parts.front().part.program);
    }
    pending_.erase(it);
    return true;
}

}  // namespace studies
