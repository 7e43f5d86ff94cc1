// The desktop's file dialogs, the clipboard, and writing a picture: whole or not at all, or
// straight through to a pipe or a device. The
// dialogs go through replaceable functions, as the error box does, so that tests never meet a
// modal dialog.
#pragma once

#include <QImage>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "files/files.h"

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
/// A save dialog's answer among several filters: the name and the filter chosen.
struct SaveChoice {
    std::string path;    ///< "" when the user cancels
    std::string filter;  ///< one of the filters
};
using SaveChoiceFunction = std::function<SaveChoice(
    const std::string& caption, const std::string& filters, const std::string& suggested)>;
/// Replaces the save dialog that offers a choice of filters (tests install answers); an empty
/// function restores it: the save dialog's function then answers, with the first filter.
void SetSaveChoiceFunction(SaveChoiceFunction choose);
/// The name of a file to write and the filter chosen among `filters` ("A (*.a);;B (*.b)"),
/// the first one offered first; a name without an extension gets the chosen filter's.
SaveChoice AskSaveFileChoice(const std::string& caption, const std::string& filters,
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

// Saving and reading files needs no Qt: the command line's own calls, here under the
// layer's names.
using files::CheckOutputPath;
using files::IgnoreWriteSignals;
using files::OutputFile;
using files::PutText;
using files::ReadText;
using files::SaveText;
using files::SaveTextPieces;

/// Writes a picture as a PNG file with an OutputFile: whole, or straight through.
void SavePicture(const std::string& path, const QImage& picture);

}  // namespace platform
