// Cutting runs into blocks and merging the blocks back.
#include "studies/blocks.h"

#include <algorithm>

namespace studies {

std::int64_t BlockSize(std::int64_t electrons, int workers) {
    const std::int64_t blocks = kBlocksPerWorker * std::max(workers, 1);
    return std::max(kLeastBlock, (electrons + blocks - 1) / blocks);
}

void Blocks::Add(std::size_t run, parts::Setup setup, std::int64_t count, bool electrons,
                 std::vector<parts::Task>& tasks) {
    electrons_ += count;
    // Blocks of equal size but for at most one electron, none above the size.
    const std::int64_t n = count <= size_ ? 1 : (count + size_ - 1) / size_;
    if (n > 1) pending_[run].left = static_cast<std::size_t>(n);
    for (std::int64_t k = 0; k < n; ++k) {
        const engine::RunBlock block = parts::BlockOf(k, n, count);
        taskRun_.push_back(run);
        taskBlock_.push_back(block);
        if (k + 1 < n)
            tasks.push_back({setup, block, electrons});
        else
            tasks.push_back({std::move(setup), block, electrons});
    }
}

bool Blocks::Take(std::size_t t, parts::TaskResult r, std::size_t& run, parts::TaskResult& whole) {
    run = taskRun_[t];
    const engine::RunBlock block = taskBlock_[t];
    taken_ += block.count;
    const auto it = pending_.find(run);
    if (it == pending_.end()) {  // a run of one block
        whole = std::move(r);
        return true;
    }
    Pending& p = it->second;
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
