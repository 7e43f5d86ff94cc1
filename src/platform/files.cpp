// File dialogs, the clipboard and pictures' encoding, on Qt.
#include "platform/files.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>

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

}  // namespace platform
