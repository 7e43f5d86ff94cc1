// The parameter window's layout and the grid's contents, in pixels at the design resolution.
#pragma once

namespace inputslayout {

inline constexpr int kLeft = 175, kTop = 126, kOuterWidth = 447, kOuterHeight = 281;
inline constexpr const char* kCaption = "inputs";
inline constexpr const char* kFont = "MS Sans Serif";
inline constexpr int kFontHeight = -12;

inline constexpr int kGridColumns = 2, kGridRows = 15, kGridFixedColumns = 1;
inline constexpr int kGridRowHeight = 15;

struct Button {
    const char* name;
    int left, top, width, height;
    const char* caption;
    int rightMargin, bottomMargin;  ///< where a resize puts it: (W - right, H - bottom)
};
inline constexpr Button kAcceptButton{"acceptButton", 336, 192, 97, 25, "Accept", 120, 90};
inline constexpr Button kGraphOutBtn{"GraphOutBtn", 336, 224, 97, 25, "Graph Out", 120, 60};

/// How Accept reads a row.
enum class Kind { None, Real, Integer };

struct Row {
    const char* label;
    const char* value;  ///< default; a '.' stands for the locale's decimal separator
    Kind kind;
    long double divisor;
};

inline constexpr Row kRows[] = {
    {"INPUTS:(please see HELP.TXT)", "", Kind::None, 1},
    {"emitter radius [mm]", "25", Kind::Real, 1000},
    {"accelerator radius [mm]", "50", Kind::Real, 1000},
    {"collectors start radius [mm]", "27", Kind::Real, 1000},
    {"collectors end radius [mm]", "48", Kind::Real, 1000},
    {"collectors/deflectors count [pcs]", "10", Kind::Integer, 1},
    {"acceleration voltage [V]", "5", Kind::Real, 1},
    {"deflection voltage [V]", "5", Kind::Real, 1},
    {"--------", "---------", Kind::None, 1},
    {"time step (ds=v*dt) [ns]", "0.08", Kind::Real, 1e9L},
    {"# of emmited electrons", "100", Kind::Integer, 1},
    {"emission energy [eV]", "0.5", Kind::Real, 1},
    {"sensitivity [rad]", "0.01", Kind::Real, 1},
};

}  // namespace inputslayout
