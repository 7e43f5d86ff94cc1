// Whole-file saving and reading on POSIX calls.
#include "files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "core/echo.h"

namespace files {

namespace {

/// What straight-through writes gather before they go to the file.
constexpr std::size_t kBufferBytes = 1 << 16;

std::string Reason(int error) {
    return std::strerror(error);
}

/// Whether `path` names a file that is written straight through: one that exists and is
/// neither a regular file nor a folder (a named pipe, a device, a socket).
bool IsSpecial(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

/// Whether `path` is "-" or names the file that standard output writes to (/dev/stdout,
/// whatever it is): then the output goes to standard output, after what is there already.
bool IsStandardOutput(const std::string& path) {
    if (path == "-") return true;
    struct stat out {
    }, named{};
    return ::fstat(STDOUT_FILENO, &out) == 0 && ::stat(path.c_str(), &named) == 0 &&
           out.st_dev == named.st_dev && out.st_ino == named.st_ino;
}

/// `path` made absolute and clean: no ".", "..", or repeated slashes.
std::string AbsoluteClean(const std::string& path) {
    std::string whole = path;
    if (whole.empty() || whole[0] != '/') {
        std::vector<char> cwd(4096);
        while (::getcwd(cwd.data(), cwd.size()) == nullptr && errno == ERANGE)
            cwd.resize(cwd.size() * 2);
        whole = std::string(cwd.data()) + "/" + path;
    }
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (at <= whole.size()) {
        const std::size_t slash = std::min(whole.find('/', at), whole.size());
        const std::string part = whole.substr(at, slash - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = slash + 1;
    }
    std::string clean;
    for (const std::string& part : parts)
        clean += "/" + part;
    return clean.empty() ? "/" : clean;
}

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

/// The file that the whole write replaces: the end of a chain of symbolic links (a link to a
/// file not there yet names the file it makes).
std::string SaveTarget(const std::string& path) {
    std::string at = path;
    for (int depth = 0; depth < 128; ++depth) {
        struct stat st {};
        if (::lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) break;
        std::vector<char> link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(at.c_str(), link.data(), link.size());
        if (n < 0 || static_cast<std::size_t>(n) >= link.size()) break;
        const std::string to(link.data(), static_cast<std::size_t>(n));
        at = to[0] == '/' ? to : FolderOf(at) + "/" + to;
    }
    return at;
}

/// The permissions a new file gets: 0666 less the umask.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

[[noreturn]] void FailReading(const std::string& shown, const std::string& reason) {
    throw core::SystemError("Cannot read \"" + shown + "\": " + reason);
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : path_(path) {
    if (IsStandardOutput(path)) {
        std::fflush(stdout);  // the printout so far goes first
        fd_ = STDOUT_FILENO;
        return;
    }
    if (IsSpecial(path)) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd < 0) Fail(Reason(errno));
        struct stat st {};
        if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
            fd_ = fd;
            ownsFd_ = true;
            return;
        }
        ::close(fd);  // a regular file took its place meanwhile: saved whole
    }
    target_ = SaveTarget(path);
    struct stat old {};
    const bool exists = ::stat(target_.c_str(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode)) Fail("it is a folder");
    std::string name = target_ + ".XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) Fail(Reason(errno));
    fd_ = fd;
    ownsFd_ = true;
    temporary_ = name;
    if (::fchmod(fd_, exists ? (old.st_mode & 07777) : NewFileMode()) != 0) Fail(Reason(errno));
}

OutputFile::~OutputFile() {
    Drop();
}

void OutputFile::Drop() {
    if (ownsFd_) ::close(fd_);
    ownsFd_ = false;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

void OutputFile::Fail(const std::string& reason) {
    Drop();
    throw core::SystemError("Cannot write \"" + path_ +
                            "\": " + (reason.empty() ? std::string("write error") : reason));
}

void OutputFile::Write(const char* data, std::size_t size) {
    buffer_.append(data, size);
    if (buffer_.size() >= kBufferBytes) Flush();
}

void OutputFile::Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail(Reason(n < 0 ? errno : EIO));
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void OutputFile::Commit() {
    Flush();
    if (temporary_.empty()) {
        // A device may report a failure only when it is closed.
        if (ownsFd_) {
            ownsFd_ = false;
            if (::close(fd_) != 0 && errno != EINTR) Fail(Reason(errno));
        }
        return;
    }
    // On the disk before it takes the old file's place, where the file system can say so
    // (one that cannot is no failure).
    ::fsync(fd_);
    ownsFd_ = false;
    if (::close(fd_) != 0 && errno != EINTR) Fail(Reason(errno));
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) Fail(Reason(errno));
    temporary_.clear();
}

void CheckOutputPath(const std::string& path) {
    if (IsStandardOutput(path)) return;
    auto fail = [&](const std::string& reason) {
        throw core::SystemError("Cannot write \"" + path + "\": " + reason);
    };
    if (IsSpecial(path)) {
        if (::access(path.c_str(), W_OK) != 0) fail(Reason(errno));
        return;
    }
    const std::string target = SaveTarget(path);
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) fail("it is a folder");
    if (exists && ::access(target.c_str(), W_OK) != 0) fail(Reason(errno));
    // The temporary file is made in the target's folder.
    const std::string folder = FolderOf(AbsoluteClean(target));
    if (::stat(folder.c_str(), &st) != 0) fail("the folder \"" + folder + "\": " + Reason(errno));
    if (!S_ISDIR(st.st_mode)) fail("\"" + folder + "\" is not a folder");
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        fail("the folder \"" + folder + "\": " + Reason(errno));
}

void IgnoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void SaveText(const std::string& path, const std::string& text) {
    OutputFile file(path);
    file.Write(text);
    file.Commit();
}

void SaveTextPieces(const std::string& path, const std::function<void(const PutText& put)>& write) {
    OutputFile file(path);
    write([&](std::string_view piece) { file.Write(piece.data(), piece.size()); });
    file.Commit();
}

std::string ReadText(const std::string& path, long long maxBytes) {
    const std::string shown = core::Echo(path, core::kEchoNameLength);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) FailReading(shown, Reason(errno));
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) FailReading(shown, Reason(errno));
    if (S_ISDIR(st.st_mode)) FailReading(shown, "file to open is a directory");
    auto tooLarge = [&] {
        FailReading(shown, "larger than " + std::to_string(maxBytes) + " bytes");
    };
    const long long size = S_ISREG(st.st_mode) ? static_cast<long long>(st.st_size) : 0;
    if (size > maxBytes) tooLarge();
    // As much memory as the file holds (a pipe or a special file tells no size: it grows as
    // it is read); an allocation that fails raises std::bad_alloc, for the caller to report.
    std::string text;
    text.reserve(static_cast<std::size_t>(size));
    char chunk[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) FailReading(shown, Reason(errno));
        if (n == 0) break;
        if (static_cast<long long>(text.size()) > maxBytes - n) tooLarge();
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

std::string OwnFolder() {
    std::vector<char> path(4096);
    const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= path.size()) return "";
    const std::string self(path.data(), static_cast<std::size_t>(n));
    return self.substr(0, self.rfind('/'));
}

}  // namespace files
