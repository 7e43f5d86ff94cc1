// The error guard and the error box: its caption, its text, and the replaceable box.
#include "platform/guard.h"

#include <QApplication>
#include <QMessageBox>

#include <cctype>
#include <exception>

namespace platform {

namespace {

ErrorBoxFunction& Box() {
    static ErrorBoxFunction box;
    return box;
}

void ShowRealBox(const std::string& caption, const std::string& text, QWidget* owner) {
    // A parent window centres the box on itself; the text may hold what a user typed, and is
    // never taken for markup.
    QWidget* parent = owner ? owner->window() : QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(caption),
                    QString::fromStdString(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}

}  // namespace

void SetErrorBoxFunction(ErrorBoxFunction box) {
    Box() = std::move(box);
}

std::string ErrorBoxCaption(const std::string& executablePath) {
    std::string name = executablePath.substr(executablePath.find_last_of('/') + 1);
    name = name.substr(0, name.find('.'));
    for (std::size_t i = 1; i < name.size(); ++i)
        name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    return name;
}

std::string ErrorBoxText(std::string_view message) {
    std::string text(message);
    if (!message.empty() && static_cast<unsigned char>(message.back()) > 46) text += '.';
    return text;
}

void ShowErrorBox(const std::string& message, QWidget* owner) {
    const std::string caption =
        ErrorBoxCaption(QCoreApplication::applicationFilePath().toStdString());
    const std::string text = ErrorBoxText(message);
    if (Box())
        Box()(caption, text);
    else
        ShowRealBox(caption, text, owner);
}

namespace {
std::function<void()>& AfterBox() {
    static std::function<void()> then;
    return then;
}
}  // namespace

void AfterErrorBox(std::function<void()> then) {
    AfterBox() = std::move(then);
}

void ShowCurrentException(QWidget* owner) noexcept {
    try {
        try {
            throw;
        } catch (const std::exception& e) {
            ShowErrorBox(e.what(), owner);
        } catch (...) {
            ShowErrorBox("Unknown error", owner);
        }
        const std::function<void()> then = std::move(AfterBox());
        AfterBox() = nullptr;
        if (then) then();
    } catch (...) {
        // Showing the box failed (no memory left, say): nothing more can be reported.
    }
}

void Guard(const std::function<void()>& handler, QWidget* owner) noexcept {
    try {
        handler();
        AfterBox() = nullptr;
    } catch (...) {
        ShowCurrentException(owner);
    }
}

}  // namespace platform
