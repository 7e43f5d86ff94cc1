// The desktop's file dialogs, the clipboard, and writing a file: whole or not at all, or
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

class QSaveFile;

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

/// A file being written. A regular file, or a new one, is written whole or not at all: into a
/// temporary file beside it (beside a symbolic link's target), renamed over it by Commit only
/// when every byte is written, so that a failure leaves no half-written file and an old file as
/// it was. A named pipe, a device or standard output ("-", or a name of the file it goes to,
/// such as /dev/stdout) is written straight through: it stays what it is, and whatever reached
/// it before a failure has reached it. Every failure raises a core::SystemError naming the
/// file and the system's reason.
class OutputFile {
  public:
    /// Opens `path` for writing (a pipe's opening waits for its reader).
    explicit OutputFile(const std::string& path);
    /// Without Commit, a temporary file is removed and the old file stays.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(const char* data, std::size_t size);
    void Write(const std::string& text) { Write(text.data(), text.size()); }
    /// Every byte written out; a regular file then takes the new file's place.
    void Commit();

  private:
    void Flush();
    [[noreturn]] void Fail(const std::string& reason);
    [[noreturn]] void FailWriting();

    std::string path_;
    std::unique_ptr<QSaveFile> whole_;  ///< a regular or new file
    int fd_ = -1;                       ///< a file written straight through
    bool ownsFd_ = false;               ///< fd_ is closed here (not standard output)
    std::string buffer_;                ///< what is not yet written to fd_
};

/// Writes a file with an OutputFile: whole, or straight through.
void SaveText(const std::string& path, const std::string& text);
void SavePicture(const std::string& path, const QImage& picture);
/// The same for a text made as it is written: `write` gives it to `put` in pieces, in order.
using PutText = std::function<void(std::string_view)>;
void SaveTextPieces(const std::string& path, const std::function<void(const PutText& put)>& write);

/// Whether an output can be written to `path` before any work is done for it: "-", or a
/// special file that can be opened for writing, or a regular or new file (through symbolic
/// links) in a folder that exists and can be written; else a core::SystemError naming the
/// path and why. The write itself still reports its own failures.
void CheckOutputPath(const std::string& path);

/// Ignores SIGPIPE and SIGXFSZ, so that a write to a pipe nobody reads or beyond the file
/// size limit fails as any other write (EPIPE, EFBIG) instead of ending the program.
void IgnoreWriteSignals();

/// Reads a whole file of at most `maxBytes`, taking only the memory its bytes need; a failure
/// or a larger file raises a core::SystemError naming the file and the reason, and memory
/// that cannot be had raises std::bad_alloc.
std::string ReadText(const std::string& path, long long maxBytes);

}  // namespace platform
