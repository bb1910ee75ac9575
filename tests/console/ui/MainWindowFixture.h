#pragma once
// What the main-window tests share: a signed-in user with rights 1-6 whose
// errors are collected, temporary folders, scripted dialogs, and real clicks.
#include "clients/ClientRecord.h"
#include "console/ui/TFMain.h"
#include "core/ClientSettings.h"
#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"
#include "support/TestSupport.h"

#include "support/FtpWorkWait.h"
#include <QAbstractButton>
#include <QLineEdit>

#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace yarvo::test {

struct MainWindowFixture {
    // ownDataHome: Qt's per-user data goes under the temporary folder.
    explicit MainWindowFixture(bool ownDataHome = false) : ownDataHome_(ownDataHome) {
        if (ownDataHome_) qputenv("XDG_DATA_HOME", env.path("xdg").toUtf8());
        session::setUserRights("123456" + QString(18, ' '));
        session::setStartupParams({"/opt/yarvo/yarvo"});
        ui::setExceptionHandler([this](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const YarvoError &y) {
                errors << y.message();
            } catch (const std::exception &s) {
                errors << QString::fromStdString(s.what());
            }
        });
    }
    ~MainWindowFixture() {
        resetFtpWork();
        window.reset();
        ui::setExceptionHandler({});
        if (ownDataHome_) qunsetenv("XDG_DATA_HOME");
    }
    MainWindowFixture(const MainWindowFixture &) = delete;
    MainWindowFixture &operator=(const MainWindowFixture &) = delete;

    // Writes the record as the client's DATO.TCP in work/LOCnn.
    void writeClient(const ClientRecord &r, int office) const {
        env.writeFile(QStringLiteral("work/LOC%1/DATO.TCP").arg(office, 2, 10, QLatin1Char('0')),
                      encodeClientRecord(r));
    }
    // A new main window, titled as the program titles it.
    // A window open before is superseded by it, as at a change of user.
    TFMain *openWindow() {
        if (window) window->supersede();
        window = std::make_unique<TFMain>(options);
        window->setWindowTitle("MAESTRA" + QString(17, ' '));
        return window.get();
    }
    QString work(const QString &relative) const { return env.workingFolder() + relative; }

    TempEnv env;
    ui::DialogScript dialogs;
    QStringList errors;
    std::unique_ptr<TFMain> window;
    TFConfiguracion *options = nullptr;  // handed to the windows openWindow builds; not owned

private:
    bool ownDataHome_;
};

inline void click(QAbstractButton *b) { QTest::mouseClick(b, Qt::LeftButton); }

inline void retype(QLineEdit *e, const QString &text) {
    e->setFocus();
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
}

inline QString setting(const QString &key, int office) {
    QString v;
    EXPECT_TRUE(GetClientSetting(key, office, v));
    return v;
}

}  // namespace yarvo::test
