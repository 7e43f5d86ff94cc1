// What every study shares: how it tells how far it is, and how it is told to end early. A study
// takes its setup in, flies its tasks on an executor (runs/executor.h) and gives its results as
// data; it prints nothing and needs no Qt, so the command line, the windows and any other
// caller run the same study.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>

namespace studies {

/// Called as a study's tasks end: how many have ended, of how many.
using Progress = std::function<void(std::size_t done, std::size_t all)>;

/// Set (from anywhere) to end a blocking study early: it stops its tasks at its next poll, and
/// what ended before stays.
using Cancel = std::atomic<bool>;

}  // namespace studies
