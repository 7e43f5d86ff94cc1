// File dialogs, the clipboard and whole-file saving and reading, on Qt.
#include "platform/files.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QSaveFile>

#include <algorithm>
#include <vector>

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
