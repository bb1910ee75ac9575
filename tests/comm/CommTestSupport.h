#pragma once
// A working folder, a real FTP server and the two FTP clients wired to an
// FtpLink whose window controls are recorded.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

#include "clients/ClientRecord.h"
#include "comm/Collection.h"
#include "comm/FtpLink.h"
#include "comm/FtpTestServer.h"
#include "comm/LoopbackAccount.h"
#include "comm/ui/CommServices.h"
#include "console/ui/MainWindowServices.h"
#include "console/ui/TFMain.h"
#include "core/DialSettings.h"
#include "core/ScrambledFile.h"
#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/ui/Application.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"
#include "support/FtpWorkWait.h"
#include "support/TestSupport.h"

namespace yarvo::test {

// The main window's FTP commands going through the program's own
// communication services, and nothing else (window tests of the FTP work).
class CommServices final : public yarvo::ui::MainWindowServices {
public:
    quint64 fetchClientPackage(TFMain &main, std::function<void(std::optional<EditFetch>)> then) override {
        return comm::ui::fetchClientPackage(main, std::move(then));
    }
    quint64 fetchServerTables(TFMain &main, std::function<void(std::optional<ServerFetch>)> then) override {
        return comm::ui::fetchServerTables(main, std::move(then));
    }
    void publishClient(TFMain &main, const QString &mode) override { comm::ui::publishClient(main, mode); }
    void collectionTick(TFMain &main) override { comm::ui::collectionTick(main); }
    void updateTables(TFMain &main) override { comm::ui::updateTables(main); }
    void exportFtpSettings(TFMain &main) override { comm::ui::exportFtpSettings(main); }
    void handOffTraffic(TFMain &main) override { comm::ui::handOffTraffic(main); }
    void handOffTables(TFMain &main) override { comm::ui::handOffTables(main); }
};

// A client settings file the program's reader accepts (the 1001 words of its
// format with the values of a new file: password "90817" under key word 0,
// both record counters 1), told apart by the tag it holds in the words that
// follow the settings.
inline QByteArray soundSettings(const QByteArray &tag) {
    QByteArray file(4004, '\0');
    const std::vector<quint32> password = encodeSlot(QStringLiteral("90817"), 4, 0);
    for (int w = 0; w < int(password.size()); ++w) putLe32(file, w * 4, password[size_t(w)]);
    putLe32(file, 11 * 4, 1);
    putLe32(file, 12 * 4, 1);
    file.replace(38 * 4, tag.size(), tag);
    return file;
}

// A user with every right; main windows given commServices().
inline void useCommServices() { session::setUserRights(QStringLiteral("123456") + QString(18, QLatin1Char(' '))); }
inline yarvo::ui::MainWindowServices &commServices() {
    static CommServices services;
    return services;
}

class CommTest : public ::testing::Test {
protected:
    void SetUp() override {
        comm::resetTransferStartedForTests();
        startServer();
        account = loopbackAccount(server, QStringLiteral("oficinas\\"));
        account.dirTablas = QStringLiteral("Tablas");
        account.dirTrafico = QStringLiteral("Trafico");
        account.dirUpgrade = QStringLiteral("Upgrade");
        QDir().mkpath(server.path("oficinas"));

        comm::FtpHooks hooks;
        hooks.noConnection = [this] { return noConnection; };
        hooks.account = [this] { return account; };
        hooks.dialUp = [this] {
            ++dialUps;
            return dialAllows;
        };
        hooks.memo = [this](const QString &l) { memo << l; };
        hooks.debugList = [this](const QString &l) { debugList << l; };
        hooks.progressMaximum = [this](qint64 m) { progressMax = m; };
        hooks.progressPosition = [this](qint64 p) { progressPos = p; };
        hooks.indicatorChanged = [this](const comm::ConnectionIndicator &i) { indicator = i; };
        hooks.afterDesconectar = [this] { ++afterDesconectar; };
        hooks.message = [this](const QString &m) { messages << m; };
        hooks.now = [] { return QDateTime(QDate(2003, 1, 25), QTime(12, 0, 5)); };
        link = std::make_unique<comm::FtpLink>(ftp1, ftp2, hooks);
        // Every control line of both clients, whether the log is on or not.
        auto record = [this](FtpClient &c) {
            auto previous = c.events().protocolLine;
            c.events().protocolLine = [this, previous](const QString &l) {
                wire << l;
                previous(l);
            };
        };
        record(ftp1);
        record(ftp2);
    }

    // The plain server; fixtures of misbehaving servers start theirs.
    virtual void startServer() { server.start(); }

    // Bounds only a hung server reaches: on a busy machine a healthy reply
    // can take seconds. Tests of a server that stalls set their own.
    static FtpOptions quick() {
        FtpOptions o;
        o.connectTimeoutMs = 60000;
        o.responseTimeoutMs = 60000;
        return o;
    }

    QString work(const QString &relative = {}) const { return env.workingFolder() + relative; }
    void writeWork(const QString &relative, const QByteArray &data) const { env.writeFile("work/" + relative, data); }
    bool existsWork(const QString &relative) const { return QFile::exists(work(relative)); }
    QByteArray readWork(const QString &relative) const {
        QFile f(work(relative));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    bool sent(const QString &command) const { return wire.contains(QStringLiteral("Sent: ") + command); }
    int sentCount(const QString &prefix) const {
        int n = 0;
        for (const QString &l : wire)
            if (l.startsWith(QStringLiteral("Sent: ") + prefix)) ++n;
        return n;
    }

    // Runs a program with arguments; its exit code and output.
    static int run(const QString &program, const QStringList &args, QByteArray *output = nullptr) {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(program, args);
        p.waitForFinished(30000);
        if (output) *output = p.readAll();
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }
    // An archive made by Info-ZIP "zip" from files of the given names and contents.
    static QByteArray infoZip(const QList<QPair<QString, QByteArray>> &entries) {
        QTemporaryDir dir;
        QStringList args{QStringLiteral("-j"), QStringLiteral("-q"), QStringLiteral("-X"), dir.path() + "/out.zip"};
        for (const auto &e : entries) {
            QFile f(dir.path() + "/" + e.first);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(e.second);
            f.close();
            args << f.fileName();
        }
        EXPECT_EQ(run(QStringLiteral("zip"), args), 0);
        QFile out(dir.path() + "/out.zip");
        return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
    }
    static QStringList zipNames(const QString &path) {
        QByteArray out;
        run(QStringLiteral("unzip"), {QStringLiteral("-Z1"), path}, &out);
        QStringList names = QString::fromLatin1(out).split('\n', Qt::SkipEmptyParts);
        names.sort();
        return names;
    }

    TempEnv env;
    FtpTestServer server;
    FtpClient ftp1{quick()};
    FtpClient ftp2{quick()};
    comm::FtpAccount account;
    std::unique_ptr<comm::FtpLink> link;

    bool noConnection = false;
    bool dialAllows = true;
    int dialUps = 0;
    QStringList memo, debugList, messages, wire;
    qint64 progressMax = -1, progressPos = -1;
    comm::ConnectionIndicator indicator;
    int afterDesconectar = 0;
};

// The collection of traffic only, run by a one-minute timer, against
// client folders that tests make.
class CollectionRunTest : public CommTest {
protected:
    CollectionRunTest() {
        control.collectTrf = [] { return true; };
        control.collectDaw = [] { return false; };
        control.timerInterval = [] { return 60000; };
    }
    // A client folder with its record; tableCode 4 and above: served by FTP.
    void makeClient(int office, qint32 tableCode = 4) {
        ClientRecord rec = BlankClientRecord(office);
        rec.TableCode = tableCode;
        rec.EquipmentKind = QStringLiteral("0");
        const QString folder = work(QStringLiteral("LOC%1/").arg(office, 2, 10, QLatin1Char('0')));
        QDir().mkpath(folder);
        writeClientRecord(folder, rec);
        writeWork(QStringLiteral("LOC%1/Telyarvo.TCP").arg(office, 2, 10, QLatin1Char('0')), "old settings");
    }
    // The shop's package on the server, with fresh settings.
    void publish(int office) {
        server.write(QStringLiteral("oficinas/tablas/%1Tarifas.zip").arg(office, 4, 10, QLatin1Char('0')),
                     infoZip({{"Telyarvo.tcp", soundSettings("fresh settings")}}));
    }

    comm::CollectionControl control;
};

// The program's errors collected in errors in place of its message boxes.
inline void collectErrors(QStringList &errors) {
    yarvo::ui::setExceptionHandler([&errors](std::exception_ptr e) {
        try {
            std::rethrow_exception(e);
        } catch (const YarvoError &y) {
            errors << y.message();
        }
    });
}

// Points the program's FTP work at account, the connection lost while
// offline holds, dialling always allowed.
inline void serveFtpWork(const comm::FtpAccount &account, const bool &offline) {
    comm::FtpHooks &h = comm::ftpService().link().hooks();
    h.account = [&account] { return account; };
    h.noConnection = [&offline] { return offline; };
    h.dialUp = [] { return true; };
}

// A main window whose FTP commands use the program's communication services
// against the FTP work served above, its timer stopped (a test runs it).
inline std::unique_ptr<TFMain> commMainWindow(TFConfiguracion *options = nullptr) {
    auto main = std::make_unique<TFMain>(options);
    main->setServices(&commServices());
    control<QTimer>(main, "Timer2")->stop();
    return main;
}

// The main window against the odd server, the connection chosen ("Sin
// conexión" while offline) and collecting traffic, errors collected.
class CommWindowTest : public CommTest {
protected:
    void startServer() override { server.startOdd("{}"); }
    void SetUp() override {
        CommTest::SetUp();
        useCommServices();
        setSaveConnectionSettingsAction([] {});
        setLiveDialSettingsProvider([this] {
            DialSettings s;
            s.kind = offline ? ConnectionKind::None : ConnectionKind::Other;
            s.collectTrf = true;
            return s;
        });
        collectErrors(errors);
        for (const char *f : {"tablas", "trf", "upg", "cfg"}) QDir().mkpath(server.path(QString("oficinas/") + f));
        openMain();
    }
    void TearDown() override {
        release();
        resetFtpWork();
        closeWindows();
        yarvo::ui::setExceptionHandler({});
        setSaveConnectionSettingsAction({});
        setLiveDialSettingsProvider({});
        CommTest::TearDown();
    }
    virtual void openMain() {
        main = commMainWindow();
        serveFtpWork(account, offline);
    }
    virtual void closeWindows() { main.reset(); }
    // Lets go of everything the odd server holds.
    void release() {
        server.setOrders(R"({"release_list": true, "release_retr": true, "release_upload_reply": true,
                             "hold_upload_reply": true})");
    }
    QStringList memo() const {
        return control<QPlainTextEdit>(main, "MemoFtp")->toPlainText().split('\n', Qt::SkipEmptyParts);
    }

    std::unique_ptr<TFMain> main;
    bool offline = false;
    yarvo::ui::DialogScript dialogs;
    QStringList errors;
};

}  // namespace yarvo::test
