// The parameter window's layout, in pixels at the design resolution. The grid's first 13 rows
// are the parameter set's (params/params.h); the 2 rows below them are blank.
#pragma once

#include "platform/form.h"

namespace inputslayout {

inline constexpr platform::FormDesign kForm{175, 126, 447, 281, "inputs", "MS Sans Serif", -12};

inline constexpr const char* kGrid = "inputGrid";
inline constexpr int kGridColumns = 2, kGridRows = 15, kGridFixedColumns = 1;
inline constexpr int kGridRowHeight = 15;

inline constexpr platform::ControlDesign kAcceptButton{"acceptButton", 336, 192, 97, 25, "Accept"};
inline constexpr platform::ControlDesign kGraphOutBtn{"GraphOutBtn", 336, 224, 97, 25, "Graph Out"};

/// Where a resize puts the buttons: left W - kButtonsRight, top H - the button's margin.
inline constexpr int kButtonsRight = 120;
inline constexpr int kAcceptBottom = 90, kGraphOutBottom = 60;

}  // namespace inputslayout
