// Commands that hand work to a program of the machine say so when that
// program is missing, instead of doing nothing.
#include "console/ui/MainWindowFixture.h"

using namespace yarvo;

TEST(MissingPrograms, DialerAndUpdatePageSayWhatIsMissing) {
    struct Case {
        const char *config;
        void (TFMain::*command)();
        const char *message;
    } cases[] = {
        {"PhoneDialer=\r\n", &TFMain::SpeedButton12Click, "No hay un marcador telefónico configurado (PhoneDialer en config.ini)."},
        {"PhoneDialer=/nonexistent/yarvo-dialer --nuevo\r\n", &TFMain::SpeedButton12Click,
         "No se pudo iniciar el marcador telefónico \"/nonexistent/yarvo-dialer\"."},
        {"UpdatePage=\r\n", &TFMain::Actualizacin1Click,
         "No hay una página de actualizaciones configurada (UpdatePage en config.ini)."},
    };
    for (const Case &c : cases) {
        test::MainWindowFixture f;
        f.env.writeFile("prog/config.ini", QByteArray("[Instalacion]\r\n") + c.config);
        TFMain *w = f.openWindow();
        f.dialogs.asked.clear();
        (w->*c.command)();
        EXPECT_EQ(f.dialogs.texts(), QStringList{QString::fromUtf8(c.message)}) << c.config;
    }
}
