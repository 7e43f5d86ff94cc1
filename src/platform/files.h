// The desktop's file dialogs, the clipboard, and saving a file whole or not at all. The
// dialogs go through replaceable functions, as the error box does, so that tests never meet a
// modal dialog.
#pragma once

#include <QImage>

#include <functional>
#include <string>
#include <string_view>

namespace platform {

/// Asks for a file name: the caption, a filter such as "PNG pictures (*.png)" and a suggested
/// name; "" when the user cancels.
using FileDialogFunction = std::function<std::string(
    const std::string& caption, const std::string& filter, const std::string& suggested)>;

/// Replaces the save and open dialogs (tests install answers); empty functions restore the
/// real dialogs.
void SetFileDialogFunctions(FileDialogFunction save, FileDialogFunction open);

/// The name of a file to write; "" when cancelled. A name without an extension gets the
/// filter's first one (".png" for "PNG pictures (*.png)").
std::string AskSaveFileName(const std::string& caption, const std::string& filter,
                            const std::string& suggested);
/// The name of a file to read, the dialog starting at `start` (a folder or a file); "" when
/// cancelled.
std::string AskOpenFileName(const std::string& caption, const std::string& filter,
                            const std::string& start = "");
/// `path` with the filter's first extension added when its file name has none.
std::string WithExtension(const std::string& path, const std::string& filter);

/// Puts a picture or a text on the clipboard.
void CopyToClipboard(const QImage& picture);
void CopyToClipboard(const std::string& text);

/// Writes a file whole: into a temporary file beside it, renamed over it only when every byte
/// is written, so that a failure leaves no half-written file and an old file as it was. A
/// failure raises a core::SystemError naming the file and the system's reason.
void SaveText(const std::string& path, const std::string& text);
void SavePicture(const std::string& path, const QImage& picture);
/// The same for a text made as it is written: `write` gives it to `put` in pieces, in order.
using PutText = std::function<void(std::string_view)>;
void SaveTextPieces(const std::string& path, const std::function<void(const PutText& put)>& write);

/// Reads a whole file of at most `maxBytes`; a failure or a larger file raises a
/// core::SystemError naming the file and the reason.
std::string ReadText(const std::string& path, long long maxBytes);

}  // namespace platform
