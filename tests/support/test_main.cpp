// Test entry: one QApplication (offscreen) for every test program, so logic
// tests and window tests share one main. Suites built with an X session run
// their windows on a private X server with a window manager when
// YARVO_TEST_XSCREEN names its size ("800x600").
#include <gtest/gtest.h>

#include "platform/ui/Application.h"

#ifdef YARVO_TEST_XSESSION
#include "support/XSession.h"
#include <cstdio>
#endif

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    ::testing::InitGoogleTest(&argc, argv);
#ifdef YARVO_TEST_XSESSION
    const QByteArray screen = qgetenv("YARVO_TEST_XSCREEN");
    if (!screen.isEmpty()) {
        const std::string error = yarvo::test::startXSession(screen.toStdString());
        if (!error.empty()) {
            std::fprintf(stderr, "X session on %s: %s\n", screen.constData(), error.c_str());
            yarvo::test::stopXSession();
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    int rc;
    {
        yarvo::ui::Application app(argc, argv);
        rc = RUN_ALL_TESTS();
    }
    yarvo::test::stopXSession();
    return rc;
#else
    yarvo::ui::Application app(argc, argv);
    return RUN_ALL_TESTS();
#endif
}
