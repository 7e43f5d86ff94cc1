// File dialogs, the clipboard and whole-file saving and reading, on Qt.
#include "platform/files.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSaveFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/core.h"
#include "core/echo.h"

namespace platform {

namespace {

FileDialogFunction& SaveDialog() {
    static FileDialogFunction f;
    return f;
}

SaveChoiceFunction& SaveChoiceDialog() {
    static SaveChoiceFunction f;
    return f;
}

FileDialogFunction& OpenDialog() {
    static FileDialogFunction f;
    return f;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

/// Whether a 32-bit picture has at most the 256 colours an indexed picture holds.
bool FitsAnIndex(const QImage& picture) {
    std::vector<QRgb> colours;  // ascending
    for (int y = 0; y < picture.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if (x > 0 && line[x] == line[x - 1]) continue;
            const auto at = std::lower_bound(colours.begin(), colours.end(), line[x]);
            if (at != colours.end() && *at == line[x]) continue;
            if (colours.size() == 256) return false;
            colours.insert(at, line[x]);
        }
    }
    return true;
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, const QString& reason) {
    throw core::SystemError(what + " \"" + path + "\": " + reason.toStdString());
}

/// What straight-through writes gather before they go to the file.
constexpr std::size_t kBufferBytes = 1 << 16;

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

/// The file that the atomic save replaces: the end of a chain of symbolic links, as QSaveFile
/// follows it (a link to a file not there yet names the file it makes).
QString SaveTarget(const std::string& path) {
    QFileInfo info(Q(path));
    for (int depth = 0; depth < 128 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.filePath();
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
        if (fd < 0) Fail(std::strerror(errno));
        struct stat st {};
        if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode)) {
            fd_ = fd;
            ownsFd_ = true;
            return;
        }
        ::close(fd);  // a regular file took its place meanwhile: saved whole
    }
    whole_ = std::make_unique<QSaveFile>(Q(path));
    if (!whole_->open(QIODevice::WriteOnly)) Fail(whole_->errorString().toStdString());
}

OutputFile::~OutputFile() {
    if (ownsFd_) ::close(fd_);
}

void OutputFile::Fail(const std::string& reason) {
    if (whole_) whole_->cancelWriting();
    throw core::SystemError("Cannot write \"" + path_ +
                            "\": " + (reason.empty() ? std::string("write error") : reason));
}

void OutputFile::FailWriting() {
    // Qt names no reason for a write cut short (a full disk, the file size limit): the
    // system's is the one that stopped it.
    Fail(errno != 0 ? std::strerror(errno) : whole_->errorString().toStdString());
}

void OutputFile::Write(const char* data, std::size_t size) {
    if (whole_) {
        errno = 0;
        if (whole_->write(data, static_cast<qint64>(size)) != static_cast<qint64>(size))
            FailWriting();
        return;
    }
    buffer_.append(data, size);
    if (buffer_.size() >= kBufferBytes) Flush();
}

void OutputFile::Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) Fail(std::strerror(n < 0 ? errno : EIO));
        done += static_cast<std::size_t>(n);
    }
    buffer_.clear();
}

void OutputFile::Commit() {
    if (!whole_) {
        Flush();
        // A device may report a failure only when it is closed.
        if (ownsFd_) {
            ownsFd_ = false;
            if (::close(fd_) != 0 && errno != EINTR) Fail(std::strerror(errno));
        }
        return;
    }
    // The buffered bytes are flushed here, where a failure shows: commit() would let a short
    // write through.
    errno = 0;
    if (!whole_->flush()) FailWriting();
    if (!whole_->commit()) Fail(whole_->errorString().toStdString());
    whole_.reset();
}

void CheckOutputPath(const std::string& path) {
    if (IsStandardOutput(path)) return;
    auto fail = [&](const std::string& reason) {
        throw core::SystemError("Cannot write \"" + path + "\": " + reason);
    };
    if (IsSpecial(path)) {
        if (::access(path.c_str(), W_OK) != 0) fail(std::strerror(errno));
        return;
    }
    const QFileInfo target(SaveTarget(path));
    if (target.isDir()) fail("it is a folder");
    if (target.exists() && ::access(QFile::encodeName(target.filePath()).constData(), W_OK) != 0)
        fail(std::strerror(errno));
    // The temporary file is made in the target's folder.
    const std::string folder = QFile::encodeName(target.absolutePath()).toStdString();
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0)
        fail("the folder \"" + folder + "\": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode)) fail("\"" + folder + "\" is not a folder");
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        fail("the folder \"" + folder + "\": " + std::strerror(errno));
}

void IgnoreWriteSignals() {
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

void SetFileDialogFunctions(FileDialogFunction save, FileDialogFunction open) {
    SaveDialog() = std::move(save);
    OpenDialog() = std::move(open);
}

std::string WithExtension(const std::string& path, const std::string& filter) {
    // The filter's first pattern, "*.png" in "PNG pictures (*.png)".
    const auto star = filter.find("*.");
    if (path.empty() || star == std::string::npos) return path;
    const auto end = filter.find_first_of(" ;)", star);
    const std::string extension = filter.substr(star + 1, end - star - 1);
    const auto slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.find('.') != std::string::npos || extension == ".*") return path;
    return path + extension;
}

std::string AskSaveFileName(const std::string& caption, const std::string& filter,
                            const std::string& suggested) {
    if (SaveDialog()) return WithExtension(SaveDialog()(caption, filter, suggested), filter);
    return WithExtension(QFileDialog::getSaveFileName(QApplication::activeWindow(), Q(caption),
                                                      Q(suggested), Q(filter))
                             .toStdString(),
                         filter);
}

void SetSaveChoiceFunction(SaveChoiceFunction choose) {
    SaveChoiceDialog() = std::move(choose);
}

SaveChoice AskSaveFileChoice(const std::string& caption, const std::string& filters,
                             const std::string& suggested) {
    const std::string first = filters.substr(0, filters.find(";;"));
    SaveChoice choice;
    if (SaveChoiceDialog()) {
        choice = SaveChoiceDialog()(caption, filters, suggested);
    } else if (SaveDialog()) {
        choice = {SaveDialog()(caption, filters, suggested), first};
    } else {
        QString chosen = Q(first);
        choice.path = QFileDialog::getSaveFileName(QApplication::activeWindow(), Q(caption),
                                                   Q(suggested), Q(filters), &chosen)
                          .toStdString();
        choice.filter = chosen.toStdString();
    }
    if (choice.filter.empty()) choice.filter = first;
    choice.path = WithExtension(choice.path, choice.filter);
    return choice;
}

std::string AskOpenFileName(const std::string& caption, const std::string& filter,
                            const std::string& start) {
    if (OpenDialog()) return OpenDialog()(caption, filter, start);
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), Q(caption), Q(start),
                                        Q(filter))
        .toStdString();
}

void CopyToClipboard(const QImage& picture) {
    QGuiApplication::clipboard()->setImage(picture);
}

void CopyToClipboard(const std::string& text) {
    QGuiApplication::clipboard()->setText(Q(text));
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

void SavePicture(const std::string& path, const QImage& picture) {
    // A drawing has a handful of colours: as an indexed image (the same pixels, a quarter of
    // the bytes) at zlib's fastest level it is written in a fraction of the time. A picture of
    // more colours than an index holds (a chart's smoothed lines) is written as it is: an
    // index of near colours would lose its faint ones, such as the grid lines.
    const QImage indexed =
        picture.colorCount() == 0 && picture.depth() == 32 && FitsAnIndex(picture)
            ? picture.convertToFormat(QImage::Format_Indexed8,
                                      Qt::ThresholdDither | Qt::AvoidDither)
            : picture;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!indexed.save(&buffer, "PNG", 80))
        throw core::SystemError("Cannot write \"" + path + "\": the picture cannot be encoded");
    OutputFile file(path);
    file.Write(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    file.Commit();
}

std::string ReadText(const std::string& path, long long maxBytes) {
    const std::string shown = core::Echo(path, core::kEchoNameLength);
    QFile file(Q(path));
    if (!file.open(QIODevice::ReadOnly)) Fail("Cannot read", shown, file.errorString());
    auto tooLarge = [&] {
        Fail("Cannot read", shown,
             QStringLiteral("larger than %1 bytes").arg(static_cast<qint64>(maxBytes)));
    };
    if (file.size() > maxBytes) tooLarge();
    // As much memory as the file holds (a pipe or a special file tells no size: it grows as
    // it is read); an allocation that fails raises std::bad_alloc, for the caller to report.
    std::string text;
    text.reserve(static_cast<std::size_t>(file.size()));
    char chunk[1 << 16];
    for (;;) {
        const qint64 n = file.read(chunk, sizeof chunk);
        if (n < 0) Fail("Cannot read", shown, file.errorString());
        if (n == 0) break;
        if (static_cast<long long>(text.size()) > maxBytes - n) tooLarge();
        text.append(chunk, static_cast<std::size_t>(n));
    }
    return text;
}

}  // namespace platform
