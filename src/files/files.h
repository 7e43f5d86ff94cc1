// Writing a file whole or not at all, or straight through to a pipe or a device, and reading
// one whole: what the command line and the windows save and read. Plain POSIX, no Qt.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace files {

/// A file being written. A regular file, or a new one, is written whole or not at all: into a
/// temporary file beside it (beside a symbolic link's target), renamed over it by Commit only
/// when every byte is written (and synced to the disk), so that a failure leaves no half-written
/// file and an old file as it was; the new file keeps the old one's permissions (a new one gets
/// 0666 less the umask). A named pipe, a device or standard output ("-", or a name of the
/// file it goes to, such as /dev/stdout) is written straight through: it stays what it is,
/// and whatever reached it before a failure has reached it. Every failure raises a
/// core::SystemError naming the file and the system's reason.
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
    void Drop();
    [[noreturn]] void Fail(const std::string& reason);

    std::string path_;
    std::string target_;     ///< the file a whole write replaces
    std::string temporary_;  ///< the file it is written to first, "" when straight through
    int fd_ = -1;
    bool ownsFd_ = false;  ///< fd_ is closed here (not standard output)
    std::string buffer_;   ///< what is not yet written to fd_
};

/// Writes a file with an OutputFile: whole, or straight through.
void SaveText(const std::string& path, const std::string& text);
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

/// The folder this program's file lies in, by the kernel's name for it; "" when the kernel
/// does not say.
std::string OwnFolder();

}  // namespace files
