// The checks of a chart saved as an SVG drawing or a PDF page, by tests/support/chart_check.py.
#pragma once

#include <QProcess>
#include <QStringList>

#include <string>
#include <vector>

/// The checks of tests/support/chart_check.py on a saved drawing: its output when one fails,
/// "" when all pass.
inline std::string CheckDrawing(const char* kind, const std::string& path, double widthMm,
                                double heightMm, const std::vector<std::string>& colours) {
    QStringList arguments{VALTRUNE_CHART_CHECK, kind, QString::fromStdString(path),
                          QString::number(widthMm), QString::number(heightMm)};
    for (const std::string& c : colours)
        arguments << QString::fromStdString(c);
    QProcess check;
    check.setProcessChannelMode(QProcess::MergedChannels);
    check.start("python3", arguments);
    if (!check.waitForFinished(60000)) return "the check did not finish";
    if (check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0) return "";
    return check.readAll().toStdString() + " (exit " + std::to_string(check.exitCode()) + ")";
}
