// The results window's layout, in pixels at the design resolution.
#pragma once

#include "platform/form.h"

namespace resultslayout {

inline constexpr platform::FormDesign kForm{640, 72, 600, 440, "results", "MS Sans Serif", -12};

/// Along the top edge: the bar chart.
inline constexpr const char* kChart = "landingChart";
inline constexpr int kChartHeight = 190;
/// Fills the window between the chart and the summary line.
inline constexpr const char* kTable = "resultsTable";
/// Along the bottom edge.
inline constexpr const char* kSummary = "summaryLabel";
inline constexpr int kSummaryHeight = 20;

}  // namespace resultslayout
