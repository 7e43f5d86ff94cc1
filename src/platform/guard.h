// The one guard every event handler runs in. An exception that a handler raises ends that
// handler and is shown in the error box; the event loop, and a run that pumps it, go on.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class QWidget;

namespace platform {

/// What the error box shows: the caption and the text.
using ErrorBoxFunction = std::function<void(const std::string& caption, const std::string& text)>;

/// Replaces the error box (tests install a recorder); an empty function restores the real box.
void SetErrorBoxFunction(ErrorBoxFunction box);

/// Shows the error box for an exception's message: the caption is the executable's name, the
/// text the message with a full stop added where it lacks one, shown as plain text, exactly as
/// written. Application-modal, centred on the window of `owner` (without one, on the active
/// window).
void ShowErrorBox(const std::string& message, QWidget* owner = nullptr);

/// The error box's caption: the executable's file name without its folder, cut at its first
/// full stop, every letter after the first in lower case.
std::string ErrorBoxCaption(const std::string& executablePath);

/// The error box's text for a message: a full stop is appended unless the message is empty or
/// its last character's code is at most 46 ('.').
std::string ErrorBoxText(std::string_view message);

/// Runs a handler; any exception it raises is shown in the error box, centred on the window of
/// `owner`, the control or window the handler belongs to.
void Guard(const std::function<void()>& handler, QWidget* owner = nullptr) noexcept;

/// Runs `then` once, right after the error box for the error being raised now is closed (a
/// handler that fails calls it before raising, to put the keyboard focus where the user
/// corrects the error). Without a box to show, it is dropped at the next guard's end.
void AfterErrorBox(std::function<void()> then);

/// Shows the box for the exception being handled (call inside a catch block only).
void ShowCurrentException(QWidget* owner = nullptr) noexcept;

}  // namespace platform
