// The number dialog, on Qt's input dialog.
#include "platform/ask.h"

#include <QApplication>
#include <QInputDialog>

#include <algorithm>
#include <limits>

namespace platform {

namespace {

// Asks through the installed function if there is one, else through Qt's input dialog, which takes
// int and so needs the 64-bit numbers clamped first.
NumberDialogFunction& Dialog() {
    static NumberDialogFunction f;
    return f;
}

// Saturates instead of wrapping: 3000000000 becomes 2147483647.
int ToInt(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

}  // namespace

void SetNumberDialogFunction(NumberDialogFunction dialog) {
    Dialog() = std::move(dialog);
}

std::optional<std::int64_t> AskNumber(const NumberQuestion& q) {
    if (Dialog()) return Dialog()(q);
    bool ok = false;
    const int v = QInputDialog::getInt(
        QApplication::activeWindow(), QString::fromStdString(q.caption),
        QString::fromStdString(q.label), ToInt(q.value), ToInt(q.lowest), ToInt(q.highest), 1, &ok);
    // A cancelled dialog still returns an int, so only ok tells it from a number the user entered.
    if (!ok) return std::nullopt;
    return v;
}

}  // namespace platform
