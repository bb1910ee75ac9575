// Test entry: one QApplication (offscreen) for every test program, so logic
// tests and window tests share one main.
#include <gtest/gtest.h>

#include "platform/ui/Application.h"

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
    yarvo::ui::Application app(argc, argv);
    return RUN_ALL_TESTS();
}
