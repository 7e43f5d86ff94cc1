// File dialogs, the clipboard and whole-file saving and reading, on Qt.
#include "platform/files.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QSaveFile>

#include "core/core.h"

namespace platform {

namespace {

FileDialogFunction& SaveDialog() {
    static FileDialogFunction f;
    return f;
}

FileDialogFunction& OpenDialog() {
    static FileDialogFunction f;
    return f;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

[[noreturn]] void Fail(const std::string& what, const std::string& path, const QString& reason) {
    throw core::SystemError(what + " \"" + path + "\": " + reason.toStdString());
}

void Save(const std::string& path, const std::function<bool(QSaveFile&)>& write) {
    QSaveFile file(Q(path));
    if (!file.open(QIODevice::WriteOnly)) Fail("Cannot write", path, file.errorString());
    // The buffered bytes are flushed here, where a failure shows: commit() would let a short
    // write through.
    if (!write(file) || !file.flush()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        Fail("Cannot write", path, reason.isEmpty() ? QStringLiteral("write error") : reason);
    }
    if (!file.commit()) Fail("Cannot write", path, file.errorString());
}

}  // namespace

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
    Save(path, [&](QSaveFile& file) {
        return file.write(text.data(), static_cast<qint64>(text.size())) ==
               static_cast<qint64>(text.size());
    });
}

void SaveTextPieces(const std::string& path, const std::function<void(const PutText& put)>& write) {
    Save(path, [&](QSaveFile& file) {
        bool written = true;
        write([&](std::string_view piece) {
            if (written && file.write(piece.data(), static_cast<qint64>(piece.size())) !=
                               static_cast<qint64>(piece.size()))
                written = false;
        });
        return written;
    });
}

void SavePicture(const std::string& path, const QImage& picture) {
    // A drawing has a handful of colours: as an indexed image (the same pixels, a quarter of
    // the bytes) at zlib's fastest level it is written in a fraction of the time.
    const QImage indexed = picture.colorCount() == 0 && picture.depth() == 32
                               ? picture.convertToFormat(QImage::Format_Indexed8,
                                                         Qt::ThresholdDither | Qt::AvoidDither)
                               : picture;
    Save(path, [&](QSaveFile& file) { return indexed.save(&file, "PNG", 80); });
}

std::string ReadText(const std::string& path, long long maxBytes) {
    QFile file(Q(path));
    if (!file.open(QIODevice::ReadOnly)) Fail("Cannot read", path, file.errorString());
    if (file.size() > maxBytes)
        Fail("Cannot read", path,
             QStringLiteral("larger than %1 bytes").arg(static_cast<qint64>(maxBytes)));
    const QByteArray bytes = file.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        Fail("Cannot read", path,
             QStringLiteral("larger than %1 bytes").arg(static_cast<qint64>(maxBytes)));
    if (file.error() != QFileDevice::NoError) Fail("Cannot read", path, file.errorString());
    return bytes.toStdString();
}

}  // namespace platform
