// The main of the window tests: headless unless the caller chose a platform (so the same tests
// can be watched on a real display), with the application object the program has.
#include <gtest/gtest.h>

#include <QtGlobal>

#include <cstdlib>

#include "platform/application.h"

namespace {

QtMessageHandler defaultHandler = nullptr;

// The headless platform cannot raise a window and says so on every activation.
void Messages(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (text == QLatin1String("This plugin does not support raise()")) return;
    defaultHandler(type, context, text);
}

}  // namespace

int main(int argc, char** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    platform::UseUnixEventDispatcher();
    defaultHandler = qInstallMessageHandler(Messages);
    ::testing::InitGoogleTest(&argc, argv);
    platform::TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
