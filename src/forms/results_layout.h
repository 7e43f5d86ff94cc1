// The results window's layout, in pixels at the design resolution.
#pragma once

#include "platform/form.h"

namespace resultslayout {

inline constexpr platform::FormDesign kForm{640, 72, 600, 440, "results", "MS Sans Serif", -12};

/// Fills the window above the summary line.
inline constexpr const char* kTable = "resultsTable";
/// Along the bottom edge.
inline constexpr const char* kSummary = "summaryLabel";
inline constexpr int kSummaryHeight = 20;

}  // namespace resultslayout
