// Inkwright's tests run in Inkwright's own application, so that its default
// error display is the one under test.
#include <gtest/gtest.h>

#include "tools/inkwright/InkwrightApplication.h"

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    inkwright::InkwrightApplication application(argc, argv);
    application.setApplicationDisplayName(QStringLiteral("Inkwright"));
    return RUN_ALL_TESTS();
}
