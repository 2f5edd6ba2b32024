// The widget tests run inside one QApplication on the offscreen platform.

#include "display/Fonts.h"

#include <QApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Off screen unless a caller chose a platform (the manual's pictures are taken on Xvfb).
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The user's own settings (the window layout) are never read or written by a test.
    QTemporaryDir userConfig;
    qputenv("XDG_CONFIG_HOME", userConfig.path().toLocal8Bit());
    QApplication app(argc, argv);
    // The windows' pictures in the family the program names, whatever fonts this machine has.
    marevo::UseMarevoFontFamily();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
