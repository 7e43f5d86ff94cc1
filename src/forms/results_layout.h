// The results window's layout, in pixels at the design resolution.
#pragma once

namespace resultslayout {

inline constexpr int kLeft = 640, kTop = 72, kOuterWidth = 600, kOuterHeight = 440;
inline constexpr const char* kCaption = "results";
inline constexpr const char* kFont = "MS Sans Serif";
inline constexpr int kFontHeight = -12;

/// Fills the window above the summary line.
inline constexpr const char* kTable = "resultsTable";
/// Along the bottom edge.
inline constexpr const char* kSummary = "summaryLabel";
inline constexpr int kSummaryHeight = 20;

}  // namespace resultslayout
