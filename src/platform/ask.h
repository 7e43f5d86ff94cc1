// Asking the user for a whole number in a small modal dialog. The dialog goes through a
// replaceable function, as the file dialogs and the error box do, so that tests never meet a
// modal dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace platform {

/// What a number dialog asks: its caption, the text above the field, the number it starts
/// with and the range it takes.
struct NumberQuestion {
    std::string caption, label;
    std::int64_t value = 0, lowest = 0, highest = 0;
};

/// Answers a number dialog: the number, or nothing when the user cancels.
using NumberDialogFunction = std::function<std::optional<std::int64_t>(const NumberQuestion&)>;

/// Replaces the number dialog (tests install answers); an empty function restores the real one.
void SetNumberDialogFunction(NumberDialogFunction dialog);

/// Asks for a number in lowest ... highest (at most the range of a 32-bit integer in the real
/// dialog); nothing when cancelled.
std::optional<std::int64_t> AskNumber(const NumberQuestion& question);

}  // namespace platform
