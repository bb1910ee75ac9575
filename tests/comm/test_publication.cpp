// Publication of client packages against a real FTP server.
#include "comm/CommTestSupport.h"

#include <QTemporaryDir>
#include <QtEndian>

#include "comm/PackageFetch.h"
#include "comm/Publication.h"
#include "core/ClientSettings.h"
#include "core/Installation.h"
#include "platform/Cp1252.h"
#include "platform/DirIndex.h"
#include "platform/Errors.h"

using namespace yarvo;
using namespace yarvo::comm;
using yarvo::test::CommTest;
using yarvo::test::soundSettings;

namespace {

class PublicationTest : public CommTest {
protected:
    // An archive with the given entries, made by Python's zipfile so that
    // entry names stay exactly as given (hostile ones included).
    void makeZip(const QString &path, const QList<QPair<QString, QByteArray>> &entries) {
        QTemporaryDir parts;
        QStringList args{QStringLiteral("-c"),
                         QStringLiteral(
                             "import sys, zipfile\n"
                             "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED)\n"
                             "for i in range(2, len(sys.argv), 2):\n"
                             "    z.writestr(zipfile.ZipInfo(sys.argv[i]), open(sys.argv[i+1], 'rb').read())\n"
                             "z.close()\n"),
                         path};
        int i = 0;
        for (const auto &e : entries) {
            const QString part = parts.path() + QStringLiteral("/p%1").arg(i++);
            QFile f(part);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(e.second);
            f.close();
            args << e.first << part;
        }
        QDir().mkpath(QFileInfo(path).absolutePath());
        ASSERT_EQ(run(QStringLiteral("/usr/bin/python3"), args), 0);
    }
    QByteArray zipEntry(const QString &path, const QString &name) {
        QByteArray out;
        run(QStringLiteral("unzip"), {QStringLiteral("-p"), path, name}, &out);
        return out;
    }
    bool zipTests(const QString &path) { return run(QStringLiteral("unzip"), {QStringLiteral("-tq"), path}) == 0; }
    void makeClient(const QString &folder, const QByteArray &settings = "local settings") {
        writeWork(folder + "/01012003.TAB", "tab 2003");
        writeWork(folder + "/01012003.COS", "cos 2003");
        writeWork(folder + "/Telyarvo.TCP", settings);
        writeWork(folder + "/notes.txt", "not packed");
    }
    int indexOfSent(const QString &command) const { return wire.indexOf(QStringLiteral("Sent: ") + command); }
    QString tablas(const QString &name) const { return QStringLiteral("oficinas/tablas/") + name; }
};

TEST_F(PublicationTest, CurrentClientPackageIsUploadedCheckedAndRenamed) {
    makeClient("LOC07");
    writeWork("LOC07/Upload", "\r\n");
    server.write(tablas("0007Tarifas.zip"), "old package");
    server.write(tablas("0007"), "leftover of an earlier attempt");

    subir(*link, kModeVigente, {QStringLiteral("7"), QStringLiteral("0007")});

    EXPECT_FALSE(server.exists(tablas("0007")));
    const QString published = server.path(tablas("0007Tarifas.zip"));
    EXPECT_TRUE(zipTests(published));
    EXPECT_EQ(zipNames(published), QStringList({"01012003.COS", "01012003.TAB", "Telyarvo.TCP"}));
    EXPECT_EQ(zipEntry(published, "Telyarvo.TCP"), "local settings");
    EXPECT_FALSE(existsWork("LOC07/tarifas.zip"));
    EXPECT_FALSE(existsWork("LOC07/Upload"));
    EXPECT_FALSE(ftp1.isConnected());

    // The safe replace, in order: the final name changes only after the size
    // check, and the old package is never deleted ahead of the rename.
    const QStringList steps = {"SIZE 0007", "DELE 0007", "APPE 0007", "RNFR 0007", "RNTO 0007Tarifas.zip", "QUIT"};
    int last = -1;
    for (const QString &s : steps) {
        const int at = indexOfSent(s);
        EXPECT_GT(at, last) << s.toStdString();
        last = at;
    }
    EXPECT_GT(wire.lastIndexOf("Sent: SIZE 0007"), indexOfSent("APPE 0007"));
    EXPECT_EQ(sentCount("DELE 0007Tarifas.zip") + sentCount("SIZE 0007Tarifas.zip"), 0);
    EXPECT_TRUE(memo.contains("change directory oficinas\\tablas"));
    EXPECT_TRUE(memo.contains("upload 0007Tarifas.zip"));
}

// A client that never had a settings file of its own still sends one: the
// defaults of a new file, while its folder stays without it.
TEST_F(PublicationTest, ClientWithoutSettingsFileSendsTheDefaults) {
    const struct {
        const char *path;
        const char *marker;
        bool current;
    } cases[] = {{"save", "Upload", true}, {"Upload_Tablas", "Upload_Tablas", false}};
    for (const auto &c : cases) {
        makeClient("LOC07");
        QFile::remove(work("LOC07/Telyarvo.TCP"));
        writeWork(QStringLiteral("LOC07/") + c.marker, "");
        if (c.current)
            subir(*link, kModeVigente, {QStringLiteral("7"), QStringLiteral("0007")});
        else
            subir(*link, QString());

        const QString published = server.path(tablas("0007Tarifas.zip"));
        EXPECT_TRUE(zipTests(published)) << c.path;
        EXPECT_EQ(zipNames(published), QStringList({"01012003.COS", "01012003.TAB", "Telyarvo.TCP"})) << c.path;
        const QByteArray settings = zipEntry(published, "Telyarvo.TCP");
        ASSERT_EQ(settings.size(), 1001 * 4) << c.path;
        const auto word = [&](int i) { return qFromLittleEndian<quint32>(settings.constData() + 4 * i); };
        EXPECT_EQ(word(11), 1u) << c.path;
        EXPECT_EQ(word(12), 1u) << c.path;
        // Read back as a client's file: the installation's equipment password.
        writeWork("LOC08/Telyarvo.TCP", settings);
        QString password;
        ASSERT_TRUE(GetClientSetting(QStringLiteral("password"), 8, password)) << c.path;
        EXPECT_EQ(password.trimmed(), install::equipmentPassword()) << c.path;
        EXPECT_FALSE(existsWork("LOC07/Telyarvo.TCP")) << c.path;
        EXPECT_FALSE(existsWork(QStringLiteral("LOC07/") + c.marker)) << c.path;
        QFile::remove(published);
    }
}

TEST_F(PublicationTest, ClientNumbersGiveFolderAndServerNames) {
    makeClient("loc100");
    writeWork("loc100/Upload", "\r\n");  // as a save leaves it
    subir(*link, kModeVigente, {QStringLiteral("100"), QStringLiteral("0100")});
    EXPECT_TRUE(zipTests(server.path(tablas("0100Tarifas.zip"))));
    EXPECT_THROW(subir(*link, kModeVigente, {QStringLiteral("7a"), QStringLiteral("0007")}), YarvoError);
}

TEST_F(PublicationTest, WithoutConnectionThePackageWaitsForTheNextBatch) {
    makeClient("LOC07");
    writeWork("LOC07/Upload", "\r\n");
    noConnection = true;
    subir(*link, kModeVigente, {QStringLiteral("7"), QStringLiteral("0007")});
    EXPECT_TRUE(existsWork("LOC07/tarifas.zip"));
    EXPECT_TRUE(existsWork("LOC07/Upload"));
    EXPECT_FALSE(server.exists(tablas("0007Tarifas.zip")));
    // The operator who saved is told, in the memo and in a box.
    const QString waits = QString::fromUtf8("Sin conexión: el paquete 0007Tarifas.zip queda pendiente de publicación.");
    EXPECT_EQ(publicationWaitsLine("0007"), waits);
    EXPECT_EQ(memo, QStringList{waits});
    EXPECT_EQ(messages, QStringList{waits});
    // A batch still without connection keeps both, and says so in the memo only.
    memo.clear();
    messages.clear();
    subir(*link, QString());
    EXPECT_TRUE(existsWork("LOC07/tarifas.zip"));
    EXPECT_TRUE(existsWork("LOC07/Upload"));
    EXPECT_EQ(memo, QStringList{waits});
    EXPECT_TRUE(messages.isEmpty());

    noConnection = false;
    subir(*link, QString());
    EXPECT_TRUE(zipTests(server.path(tablas("0007Tarifas.zip"))));
    EXPECT_FALSE(existsWork("LOC07/tarifas.zip"));
    EXPECT_FALSE(existsWork("LOC07/Upload"));

    // "Desconectar" stops the next publication at its entry.
    writeWork("LOC07/Upload_Tablas", "");
    link->AbortRequested = true;
    wire.clear();
    subir(*link, QString());
    EXPECT_TRUE(existsWork("LOC07/Upload_Tablas"));
    EXPECT_TRUE(wire.isEmpty());
}

TEST_F(PublicationTest, BatchKeepsTheFieldSettingsAndCompletesAnInterruptedRename) {
    makeClient("LOC07");
    writeWork("LOC07/Upload_Tablas", "");
    // Only the temporary name is on the server: an upload whose rename was
    // lost, its package still waiting in the client folder.
    makeZip(server.path(tablas("0007")), {{"Telyarvo.tcp", soundSettings("field settings")}, {"old.TAB", "old"}});
    writeWork("LOC07/tarifas.zip", server.read(tablas("0007")));
    // "Upload" with nothing built: the package is built from the folder and sent.
    writeWork("loc100/Upload", "\r\n");
    // Not a client folder name: never looked at.
    writeWork("LOC7/Upload", "\r\n");
    writeWork("LOC7/a.TAB", "x");
    // A settings file left in Temporal by an interrupted run must not reach client 12.
    writeWork("Temporal/Telyarvo.tcp", "stale scratch");
    makeClient("LOC12", "settings of 12");
    writeWork("LOC12/Upload_Tablas", "");

    subir(*link, QString());

    EXPECT_LT(indexOfSent("RNFR 0007"), indexOfSent("RETR 0007Tarifas.zip"));
    EXPECT_EQ(readWork("LOC07/Telyarvo.TCP"), soundSettings("field settings"));
    const QString p7 = server.path(tablas("0007Tarifas.zip"));
    EXPECT_TRUE(zipTests(p7));
    EXPECT_EQ(zipNames(p7), QStringList({"01012003.COS", "01012003.TAB", "Telyarvo.TCP"}));
    EXPECT_EQ(zipEntry(p7, "Telyarvo.TCP"), soundSettings("field settings"));
    EXPECT_FALSE(existsWork("LOC07/Upload_Tablas"));
    EXPECT_FALSE(server.exists(tablas("0007")));

    EXPECT_FALSE(existsWork("loc100/Upload"));
    EXPECT_FALSE(server.exists(tablas("0100")));
    EXPECT_EQ(zipNames(server.path(tablas("0100Tarifas.zip"))), QStringList({"Telyarvo.TCP"}));
    EXPECT_TRUE(existsWork("LOC7/Upload"));

    EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), "settings of 12");
    EXPECT_EQ(zipEntry(server.path(tablas("0012Tarifas.zip")), "Telyarvo.TCP"), "settings of 12");
    EXPECT_FALSE(existsWork("Temporal/Telyarvo.tcp"));
    EXPECT_FALSE(existsWork("Temporal/Tarifas.zip"));
    EXPECT_TRUE(memo.contains("download 0007"));
    EXPECT_FALSE(ftp1.isConnected());
}

// The batch keeps the server's settings file for new tables only as the
// fetch rule allows: a save that waits keeps the operator's settings, and a
// damaged file (made by Info-ZIP) is refused with a line in the memo and
// FTP.LOG. The rebuilt package carries the local file either way.
TEST_F(PublicationTest, BatchTakesTheServersSettingsOnlyWhenNoSaveWaitsAndTheReaderAcceptsThem) {
    struct Case {
        const char *what;
        bool saveWaits;
        QByteArray serverSettings;
        QString line;  // in the memo and FTP.LOG; empty: none
    } cases[] = {
        {"a save waits", true, soundSettings("field settings"), {}},
        {"damaged on the server", false, "fresh settings", damagedServerSettingsLine("0007", 14)},
    };
    const QByteArray local = soundSettings("saved here");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        memo.clear();
        makeClient("LOC07", local);
        writeWork("LOC07/Upload_Tablas", "");
        if (c.saveWaits) writeWork("LOC07/Upload", "\r\n");
        server.write(tablas("0007Tarifas.zip"), infoZip({{"Telyarvo.tcp", c.serverSettings}, {"old.TAB", "old"}}));

        subir(*link, QString());

        EXPECT_EQ(readWork("LOC07/Telyarvo.TCP"), local);
        EXPECT_EQ(zipEntry(server.path(tablas("0007Tarifas.zip")), "Telyarvo.TCP"), local);
        EXPECT_FALSE(existsWork("LOC07/Upload"));
        EXPECT_FALSE(existsWork("LOC07/Upload_Tablas"));
        EXPECT_TRUE(messages.isEmpty());
        if (c.line.isEmpty()) {
            EXPECT_TRUE(memo.filter("Telyarvo.tcp").isEmpty()) << memo.join('\n').toStdString();
        } else {
            EXPECT_EQ(memo.count(c.line), 1) << memo.join('\n').toStdString();
            EXPECT_TRUE(readWork("FTP.LOG").contains(toCp1252(c.line)));
        }
    }
}

// A package under the temporary name takes the final name only when it is
// the one waiting in the client folder: one left by a client since deleted
// or renumbered, whose number this client now has, is deleted, and this
// client's own package is sent.
TEST_F(PublicationTest, InterruptedUploadIsCompletedOnlyWhenItIsTheClientsWaitingPackage) {
    const struct {
        const char *what;
        bool packageWaiting;
        bool sameBytes;
    } cases[] = {
        {"the package waiting in the client folder", true, true},
        {"an earlier client of the number; nothing waits in the folder", false, false},
        {"another package of the same size waits in the folder", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        memo.clear();
        QDir(work("LOC12")).removeRecursively();
        QDir(server.path("oficinas/tablas")).removeRecursively();
        makeClient("LOC12", "settings of this client");
        writeWork("LOC12/Upload_Tablas", "");
        makeZip(server.path(tablas("0012")),
                {{"Telyarvo.tcp", soundSettings("settings in the upload")}, {"old.TAB", "old"}});
        if (c.packageWaiting) {
            QByteArray waiting = server.read(tablas("0012"));
            if (!c.sameBytes) waiting[waiting.size() / 2] = char(waiting[waiting.size() / 2] ^ 0x55);
            writeWork("LOC12/tarifas.zip", waiting);
        }

        subir(*link, QString());

        const bool completed = c.packageWaiting && c.sameBytes;
        const QByteArray settings =
            completed ? soundSettings("settings in the upload") : QByteArray("settings of this client");
        EXPECT_FALSE(server.exists(tablas("0012")));
        EXPECT_EQ(zipEntry(server.path(tablas("0012Tarifas.zip")), "Telyarvo.TCP"), settings);
        EXPECT_EQ(readWork("LOC12/Telyarvo.TCP"), settings);
        EXPECT_EQ(memo.contains("download 0012"), completed);
        EXPECT_FALSE(existsWork("LOC12/Upload_Tablas"));
        EXPECT_FALSE(existsWork("LOC12/tarifas.zip"));
    }
}

TEST_F(PublicationTest, FailedUploadKeepsTheMarkerAndNeverTakesTheFinalName) {
    writeWork("LOC07/big.dat", [] {
        QByteArray b(3 * 1024 * 1024, '\0');
        quint32 x = 12345;
        for (char &c : b) {
            x = x * 1103515245u + 12345u;
            c = char(x >> 24);
        }
        return b;
    }());
    writeWork("LOC07/Telyarvo.TCP", "s");
    writeWork("LOC07/Upload_Tablas", "");
    FtpOptions slow = quick();
    slow.maxSendBytesPerSecond = 4 * 1024 * 1024;
    ftp1.setOptions(slow);
    // The server goes away in the middle of the package.
    auto work = ftp1.events().work;
    ftp1.events().work = [&](qint64 n) {
        work(n);
        if (n > 256 * 1024 && server.running()) server.stop();
    };

    subir(*link, QString());

    EXPECT_FALSE(server.running());
    EXPECT_TRUE(server.exists(tablas("0007")));  // the partial upload
    EXPECT_FALSE(server.exists(tablas("0007Tarifas.zip")));
    EXPECT_TRUE(existsWork("LOC07/Upload_Tablas"));
    EXPECT_TRUE(existsWork("LOC07/tarifas.zip"));
    EXPECT_FALSE(memo.contains("upload 0007Tarifas.zip"));
    // The operator is told; the partial file could not be deleted with the server gone.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].startsWith("Error al subir 0007: ")) << messages[0].toStdString();
    EXPECT_TRUE(memo.contains(messages[0]));
    messages.clear();

    // The next run with the server back deletes the cut temporary file (it
    // never takes the final name), publishes the package and clears the marker.
    ftp1.events().work = work;
    ftp1.setOptions(quick());
    server.start();
    account.port = server.port();
    wire.clear();
    subir(*link, QString());
    EXPECT_TRUE(zipTests(server.path(tablas("0007Tarifas.zip"))));
    EXPECT_FALSE(server.exists(tablas("0007")));
    EXPECT_FALSE(existsWork("LOC07/Upload_Tablas"));
    EXPECT_FALSE(existsWork("LOC07/tarifas.zip"));
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_LT(indexOfSent("DELE 0007"), indexOfSent("APPE 0007"));
    EXPECT_GT(indexOfSent("RNFR 0007"), indexOfSent("APPE 0007"));
}

TEST_F(PublicationTest, UnreadableServerPackageEndsTheRunWithItsMessage) {
    makeClient("LOC07");
    writeWork("LOC07/Upload_Tablas", "");
    makeClient("LOC09");
    writeWork("LOC09/Upload", "\r\n");
    server.write(tablas("0007Tarifas.zip"), "this is no archive");

    subir(*link, QString());

    EXPECT_EQ(messages, QStringList({kAbortedMessage}));
    EXPECT_TRUE(existsWork("LOC07/Upload_Tablas"));
    EXPECT_TRUE(existsWork("LOC09/Upload"));
    EXPECT_EQ(server.read(tablas("0007Tarifas.zip")), "this is no archive");
    EXPECT_FALSE(server.exists(tablas("0009Tarifas.zip")));
    EXPECT_FALSE(existsWork("Temporal/Tarifas.zip"));
    EXPECT_FALSE(existsWork("Temporal/Telyarvo.tcp"));
}

class FixedFoldersPublicationTest : public PublicationTest {
protected:
    void SetUp() override {
        PublicationTest::SetUp();
        account.layout = FtpLayout::FixedFolders;
    }
};

TEST_F(FixedFoldersPublicationTest, ServerTablesReplaceTheFolderAndHostileEntriesAreRefused) {
    makeClient("LOC07");
    writeWork("LOC07/x.DAT", "old dat");
    writeWork("LOC07/Upload", "\r\n");
    makeZip(server.path("Tablas/0007Tarifas.zip"), {{"Telyarvo.tcp", "field settings"},
                                                    {"02022003.TAB", "new tab"},
                                                    {"sub/02022003.COS", "new cos"},
                                                    {"../evil.TAB", "evil"},
                                                    {"/tmp/abs.TAB", "abs"},
                                                    {"readme.txt", "not a table"}});

    subir(*link, QString());

    EXPECT_FALSE(existsWork("LOC07/01012003.TAB"));
    EXPECT_FALSE(existsWork("LOC07/x.DAT"));
    EXPECT_EQ(readWork("LOC07/02022003.TAB"), "new tab");
    EXPECT_EQ(readWork("LOC07/02022003.COS"), "new cos");
    EXPECT_FALSE(existsWork("LOC07/readme.txt"));
    EXPECT_FALSE(existsWork("evil.TAB"));
    EXPECT_FALSE(QFile::exists(env.root() + "evil.TAB"));
    EXPECT_FALSE(QFile::exists("/tmp/abs.TAB"));
    EXPECT_TRUE(memo.contains("Entrada rechazada ../evil.TAB de 0007Tarifas.zip"));
    EXPECT_TRUE(memo.contains("Entrada rechazada /tmp/abs.TAB de 0007Tarifas.zip"));
    // "Upload" alone keeps the folder's own settings file.
    EXPECT_EQ(readWork("LOC07/Telyarvo.TCP"), "local settings");

    const QString p = server.path("Tablas/0007Tarifas.zip");
    EXPECT_TRUE(zipTests(p));
    EXPECT_EQ(zipNames(p), QStringList({"02022003.COS", "02022003.TAB", "Telyarvo.TCP"}));
    EXPECT_TRUE(memo.contains("change directory Tablas"));
    EXPECT_TRUE(memo.contains("upload 0007"));
    EXPECT_FALSE(existsWork("LOC07/Upload"));
}

TEST_F(FixedFoldersPublicationTest, PackageThatCouldNotBeFetchedIsNotPublishedWithoutItsTables) {
    makeClient("LOC07");
    writeWork("LOC07/Upload", "\r\n");
    // The tables folder cannot be entered: the fetch fails.
    server.write("Tablas", "a file where the folder should be");

    subir(*link, QString());

    EXPECT_EQ(readWork("LOC07/01012003.TAB"), "tab 2003");
    EXPECT_EQ(readWork("LOC07/01012003.COS"), "cos 2003");
    EXPECT_TRUE(existsWork("LOC07/Upload"));
    EXPECT_EQ(sentCount("APPE"), 0);

    // Under "Sin conexión" the same: nothing deleted, nothing rebuilt; the
    // memo says the publication waits.
    EXPECT_TRUE(memo.filter(QString::fromUtf8("Sin conexión")).isEmpty());
    noConnection = true;
    subir(*link, QString());
    EXPECT_EQ(readWork("LOC07/01012003.TAB"), "tab 2003");
    EXPECT_TRUE(existsWork("LOC07/Upload"));
    EXPECT_EQ(memo.filter(QString::fromUtf8("Sin conexión")), QStringList{publicationWaitsLine("0007")});
    EXPECT_TRUE(messages.isEmpty());
}

TEST_F(FixedFoldersPublicationTest, NewClientGetsAPackageWithItsSettingsOnly) {
    makeClient("LOC07");
    writeWork("LOC07/Upload", "\r\n");
    subir(*link, QString());
    EXPECT_FALSE(existsWork("LOC07/01012003.TAB"));
    const QString p = server.path("Tablas/0007Tarifas.zip");
    EXPECT_TRUE(zipTests(p));
    EXPECT_EQ(zipNames(p), QStringList({"Telyarvo.TCP"}));
}

class OddServerPublicationTest : public PublicationTest {
protected:
    void startServer() override { server.startOdd(); }
};

// A server that will not rename over an existing file: the old package is
// deleted only once the checked upload is ready to take its name.
TEST_F(OddServerPublicationTest, ServerThatRefusesToRenameOverGetsTheOldPackageDeletedFirst) {
    makeClient("LOC07");
    writeWork("LOC07/Upload", "\r\n");
    server.write(tablas("0007Tarifas.zip"), "old package");
    server.setOrders(R"({"rnto_no_replace": true})");

    subir(*link, kModeVigente, {QStringLiteral("7"), QStringLiteral("0007")});

    EXPECT_TRUE(zipTests(server.path(tablas("0007Tarifas.zip"))));
    EXPECT_FALSE(server.exists(tablas("0007")));
    EXPECT_EQ(sentCount("RNTO 0007Tarifas.zip"), 2);
    EXPECT_LT(indexOfSent("RNTO 0007Tarifas.zip"), indexOfSent("DELE 0007Tarifas.zip"));
    EXPECT_FALSE(existsWork("LOC07/Upload"));
    EXPECT_TRUE(memo.contains("upload 0007Tarifas.zip"));
}

class EndlessPackagePublicationTest : public FixedFoldersPublicationTest {
protected:
    void startServer() override { server.startOdd(); }
};

// The server's package never ends: the fetch is cut, and the client is not
// rebuilt nor published without the server's tables.
TEST_F(EndlessPackagePublicationTest, PackageThatNeverEndsIsNotPublishedOver) {
    makeClient("LOC07");
    writeWork("LOC07/Upload", "\r\n");
    makeZip(server.path("Tablas/0007Tarifas.zip"), {{"Telyarvo.tcp", "field settings"}, {"02022003.TAB", "new"}});
    const QByteArray shop = server.read("Tablas/0007Tarifas.zip");
    server.setOrders(R"({"endless": ["0007Tarifas.zip"]})");

    subir(*link, QString());

    EXPECT_EQ(sentCount("RETR"), 1);
    EXPECT_EQ(sentCount("APPE"), 0);
    EXPECT_EQ(server.read("Tablas/0007Tarifas.zip"), shop);
    EXPECT_EQ(readWork("LOC07/01012003.TAB"), "tab 2003");
    EXPECT_FALSE(existsWork("LOC07/02022003.TAB"));
    EXPECT_TRUE(existsWork("LOC07/Upload"));
    EXPECT_EQ(QDir(work("Temporal")).entryList(QDir::Files | QDir::Hidden), QStringList());
    EXPECT_TRUE(messages.isEmpty());
}

}  // namespace

// A batch of "Upload" clients whose folders are at rest: each package and
// marker goes through the folder index, so no lookup after it reads a client
// folder again, and nothing that is not there is looked for twice.
TEST_F(PublicationTest, ABatchReadsNoFolderItsOwnRemovalsChanged) {
    const QStringList clients = {"LOC03", "LOC04", "LOC05", "LOC06"};
    for (const QString &c : clients) {
        makeClient(c);
        writeWork(c + "/Upload", "\r\n");
        buildClientPackage(work(c));
    }
    QDir().mkpath(work("Temporal"));
    // The folders' listings are trusted once a tick has passed over them.
    qint64 clock = 1000 * 1000000000LL;
    dirindex::setClockForTests([&] { return clock; });
    const QStringList folders = QStringList(clients) << QString() << QStringLiteral("Temporal");
    for (int pass = 0; pass < 2; ++pass) {
        for (const QString &f : folders) dirindex::find(work(f), "no-such-name.probe");
        dirindex::names(work(), true);
        clock += 5 * 1000000000LL;
    }
    const quint64 before = dirindex::listingsRead();

    subir(*link, QString());

    EXPECT_EQ(dirindex::listingsRead(), before);
    for (const QString &c : clients) {
        EXPECT_TRUE(server.exists(tablas("00" + c.right(2) + "Tarifas.zip"))) << c.toStdString();
        EXPECT_FALSE(existsWork(c + "/Upload"));
        EXPECT_FALSE(existsWork(c + "/tarifas.zip"));
        // The index still tells what is there.
        EXPECT_EQ(dirindex::find(work(c), "TELYARVO.TCP"), "Telyarvo.TCP");
        EXPECT_EQ(dirindex::find(work(c), "upload"), "");
    }
    dirindex::setClockForTests({});
    dirindex::clear();
}
