// Test programs of the Qt tools: one QApplication for every test, on Qt's
// offscreen platform unless QT_QPA_PLATFORM names another (xcb under Xvfb
// for screenshots).
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
