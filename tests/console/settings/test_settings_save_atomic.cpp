// The settings page's save writes Telyarvo.TCP in one atomic rewrite: the
// bytes the writes one setting at a time made, a kill at any moment leaves
// the old or the new file and never a mix, and a full disk keeps the old
// file and says what was saved and what was not.
#include <gtest/gtest.h>

#include "console/settings/ClientSettingsPage.h"
#include "core/ActivityLog.h"
#include "core/ClientSettings.h"
#include "core/ModificationLog.h"
#include "core/ScrambledFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/WordFile.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <csignal>
#include <cstring>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace yarvo;

namespace {

const QDate kToday(2024, 3, 5);

struct SettingsSaveAtomic : ::testing::Test {
    test::TempEnv env;
    QString folder, file;
    void SetUp() override {
        folder = env.workingFolder() + "LOC07/";
        file = folder + "Telyarvo.TCP";
        QDir().mkpath(folder);
        setKeyWordSourceForTests([] { return quint32(17); });
        createClientSettingsFile(file);
        setModificationLogUser([] { return QStringLiteral("MAESTRA"); });
        setModificationLogClock([] { return QDateTime(kToday, QTime(10, 0)); });
        setLogUserSource([] { return QStringLiteral("MAESTRA"); });
        setLogClock([] { return QDateTime(kToday, QTime(10, 0)); });
    }
    void TearDown() override {
        setKeyWordSourceForTests({});
        resetModificationLogForTests();
        setLogUserSource(nullptr);
        setLogClock(nullptr);
    }
    QByteArray read(const QString &name) const {
        const QString p = env.workingFolder() + name;
        return QFile::exists(p) ? readWholeFile(p) : QByteArray();
    }
    // Page and before-snapshot as "Editar" takes them.
    SettingsSaveRequest editRequest() {
        SettingsSaveRequest r;
        r.office = "0007";
        EXPECT_TRUE(loadSettingsPage(7, r.page));
        r.acronym = "ACR";
        r.tableCode = 6;
        r.before = snapshotFromPage(r.page, r.acronym, r.tableCode);
        r.today = kToday;
        r.askAudit = [] { return QStringLiteral("auditoria"); };
        return r;
    }
    // An edit that changes every setting of the page.
    SettingsSaveRequest changedRequest(int n) {
        SettingsSaveRequest r = editRequest();
        r.page.password = QStringLiteral("clave%1").arg(n);
        r.page.dawStart = r.page.dawEnd = {QDate(2023, 1, n), true};
        r.page.daysWithoutTelesupervision = QString::number(n);
        r.page.forcedDay = {QDate(2022, 2, n), true};
        r.page.lockDay = {QDate(2021, 3, n), true};
        r.page.lockedLines = QString::number(n + 1);
        r.page.amount = QStringLiteral("%1.250").arg(n * 1000);
        r.page.upgrade = n % 2;
        r.page.synchronize = !(n % 2);
        r.page.retries = QString::number(n + 2);
        r.page.retryMinutes = QString::number(n + 3);
        for (int i = 0; i < kCabinLines; ++i) r.page.phones[i] = QStringLiteral("4444-%1-%2").arg(n).arg(i);
        return r;
    }
};

}  // namespace

// The same bytes and the same control.win lines as SetClientSetting called
// once per setting, whatever the file held before.
TEST_F(SettingsSaveAtomic, OneRewriteHoldsTheBytesOfTheWritesOneByOne) {
    const std::vector<std::pair<QString, QString>> settings = {
        {"password", "clave nueva larga de veinte"},
        {"inicio *.daw", "45000"},
        {"ultimo *.daw", "x"},
        {"dias sin telesupervision", " -12"},
        {"numero ultimo resumen", "-3"},
        {"M_intDecimal", "7"},
        {"Saldo", "1000000.5"},
        {"Saldo_actual", "99"},  // written only by the field software
        {"clave desconocida", "1"},
        {"UpGrade", ""},
        {"Synchronize", "2"},
        {"Cantidad_Reintento", ""},
        {"Tiempo_Reintento", "15"},
        {"Saldo", "-0.05"},  // a setting given twice: the last one stands
    };
    QByteArray defaults(4004, '\0');
    {
        const std::vector<quint32> w = defaultClientSettingsWords();
        for (size_t i = 0; i < w.size(); ++i) putLe32(defaults, qsizetype(i) * 4, w[i]);
    }
    const struct {
        const char *name;
        QByteArray before;  // empty: no file
    } cases[] = {
        {"a new file", defaults},
        {"a file of every byte",
         [] {
             QByteArray b(4004, '\0');
             for (int i = 0; i < b.size(); ++i) b[i] = char(i * 7 + 3);
             return b;
         }()},
        {"a short file", defaults.left(42)},  // ends inside word 10
        {"a longer file with a broken last word", defaults + "xyz"},
        {"no file", QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = [&] {
            QFile::remove(file);
            QFile::remove(env.workingFolder() + "control.win");
            if (!c.before.isEmpty()) writeFileAtomic(file, c.before, FileMode::OwnerOnly);
        };
        start();
        for (const auto &[key, value] : settings) SetClientSetting(key, value, "0007");
        const QByteArray oneByOne = readWholeFile(file), linesOneByOne = read("control.win");

        start();
        const ClientSettingsSave saved = SetClientSettings(settings, "0007");
        EXPECT_EQ(readWholeFile(file), oneByOne);
        EXPECT_EQ(read("control.win"), linesOneByOne);
        EXPECT_EQ(saved.logLines, 10);
        EXPECT_EQ(saved.logLinesWritten, 10);
        EXPECT_TRUE(saved.logError.isEmpty());
        EXPECT_EQ(QFile(file).permissions() & 0x0077, 0) << "owner-only";
    }
    // An amount the two words cannot hold: nothing written, nothing logged.
    const QByteArray before = readWholeFile(file), lines = read("control.win");
    EXPECT_THROW((void)SetClientSettings({{"password", "otra"}, {"Saldo", "9999999999999999999"}}, "0007"), YarvoError);
    EXPECT_EQ(readWholeFile(file), before);
    EXPECT_EQ(read("control.win"), lines);
}

// Saves of two pages one after the other, killed at random moments: the
// settings file is always one of the two whole files.
TEST_F(SettingsSaveAtomic, AKillAtAnyMomentLeavesTheOldOrTheNewFile) {
    const SettingsSaveRequest pages[2] = {changedRequest(1), changedRequest(2)};
    QByteArray whole[2];
    for (int i = 0; i < 2; ++i) {
        (void)saveClientSettings(pages[i]);
        whole[i] = readWholeFile(file);
    }
    ASSERT_NE(whole[0], whole[1]);

    // The kill comes after a random number of changes to the client folder's
    // files (as inotify reports them), so it lands anywhere within a save.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(folder).constData(),
                                  IN_MODIFY | IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE),
              0);
    int mixed = 0;
    for (int round = 0; round < 20; ++round) {
        int alive[2];  // the write end closes when the child ends
        ASSERT_EQ(::pipe(alive), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(watch);
            ::close(alive[0]);
            for (int n = 0;; ++n) {
                try {
                    (void)saveClientSettings(pages[n % 2]);
                } catch (...) {
                    ::_exit(3);
                }
            }
        }
        const int changes = 1 + int(QRandomGenerator::global()->bounded(60));
        alignas(inotify_event) char buf[4096];
        ::close(alive[1]);
        bool childEnded = false;
        for (int seen = 0; seen < changes && !childEnded;) {
            pollfd fds[2] = {{watch, POLLIN, 0}, {alive[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) continue;
            childEnded = fds[1].revents != 0;
            if (!(fds[0].revents & POLLIN)) continue;
            const ssize_t n = ::read(watch, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            ASSERT_GT(n, 0);
            for (ssize_t at = 0; at < n;
                 at += ssize_t(sizeof(inotify_event) + reinterpret_cast<inotify_event *>(buf + at)->len))
                ++seen;
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ::close(alive[0]);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child ended on its own";
        const QByteArray now = readWholeFile(file);
        if (now != whole[0] && now != whole[1]) ++mixed;
        // The killed child's last changes do not count for the next round.
        for (int pending = 0; ::ioctl(watch, FIONREAD, &pending) == 0 && pending > 0;)
            (void)!::read(watch, buf, sizeof buf);
    }
    ::close(watch);
    EXPECT_EQ(mixed, 0) << "kills that left some settings new and some old";
}

// A disk that fills up at each step of the save: what stands is whole, and
// the message says exactly what was saved and what was not.
TEST_F(SettingsSaveAtomic, AFullDiskKeepsTheOldFileAndSaysWhatWasNotSaved) {
    (void)saveClientSettings(changedRequest(1));
    const SettingsSaveRequest next = changedRequest(2);
    const QString efbig = QString::fromLocal8Bit(strerror(EFBIG));
    const QString w = env.workingFolder();

    const struct {
        const char *name;
        qint64 limit;           // the largest file the disk still takes
        qint64 controlWinSize;  // control.win grown to this size first
        bool settingsSaved;
        QString message;
    } cases[] = {
        {"no room for ANI.TXT", 100, 0, false,
         "Error de escritura en " + folder + "ANI.TXT: " + efbig +
             QString::fromUtf8(
                 "\r\nNo se grabó nada de la configuración del cliente 0007: ANI.TXT y Telyarvo.TCP quedan "
                 "como estaban")},
        {"no room for Telyarvo.TCP", 2000, 0, false,
         "Error de escritura en " + file + ": " + efbig +
             QString::fromUtf8("\r\nSe grabaron los teléfonos (ANI.TXT); la configuración del cliente 0007 "
                               "(Telyarvo.TCP) queda como estaba y no se anotó en control.win ni en Log.dat")},
        {"no room for the control.win lines", 6000, 6000, true,
         QString::fromUtf8("La configuración del cliente 0007 se grabó (ANI.TXT y Telyarvo.TCP), pero:\r\n"
                           "faltan en control.win 12 de sus 12 líneas: Error de escritura en ") +
             w + "control.win: " + efbig},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        (void)saveClientSettings(changedRequest(1));
        QFile::remove(w + "Log.dat");
        if (c.controlWinSize) writeFileAtomic(w + "control.win", QByteArray(c.controlWinSize, 'x'));
        const QByteArray settingsBefore = readWholeFile(file), aniBefore = readWholeFile(folder + "ANI.TXT");
        const QByteArray linesBefore = read("control.win"), logBefore = read("Log.dat");

        const test::ChildOutcome r = test::runWithFileSizeLimit(c.limit, [&] {
            (void)saveClientSettings(next);
            return QString();
        });
        ASSERT_TRUE(r.finished);
        EXPECT_EQ(r.error.toStdString(), c.message.toStdString());
        EXPECT_EQ(readWholeFile(folder + "ANI.TXT") != aniBefore, c.limit > 100);
        EXPECT_EQ(read("control.win"), linesBefore);
        if (c.settingsSaved) {
            EXPECT_NE(readWholeFile(file), settingsBefore);
            EXPECT_GT(read("Log.dat").size(), 0) << "the activity log has the changes";
        } else {
            EXPECT_EQ(readWholeFile(file), settingsBefore);
            EXPECT_EQ(read("Log.dat"), logBefore);
        }
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden).size(), 2) << "no temporary file left";
    }
}
