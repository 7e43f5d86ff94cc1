// How the layouts store a window and its controls: plain data, no Qt, so that what only needs
// a window's stored size (the batch run's picture) reads it without the windows.
#pragma once

namespace platform {

/// A window as a layout stores it: its place and outer size in design pixels, caption, font.
struct FormDesign {
    int left, top, outerWidth, outerHeight;
    const char* caption;
    const char* fontFamily;
    int fontHeight;  ///< negative: the height of the characters, as the layouts give it
};

/// A child control as a layout stores it: its name, place and size in design pixels, caption.
struct ControlDesign {
    const char* name;
    int left, top, width, height;
    const char* caption;
};

/// Design resolution of the stored layouts, and the text height they were made with.
inline constexpr int kDesignPixelsPerInch = 106;
inline constexpr int kDesignTextHeight = 13;

}  // namespace platform
