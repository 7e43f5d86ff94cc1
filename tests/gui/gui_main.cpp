#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/application.h"

int main(int argc, char** argv) {
    // Headless unless the caller chose a platform, so the same tests can be watched.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    platform::TApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
