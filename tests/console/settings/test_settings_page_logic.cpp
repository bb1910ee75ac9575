// The client settings page's rules: loading, snapshots, log texts and the save.
#include <gtest/gtest.h>

#include "console/settings/ClientSettingsPage.h"
#include "core/ActivityLog.h"
#include "core/ClientSettings.h"
#include "core/ModificationLog.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/WordFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

using namespace yarvo;

namespace {

// Used both as the save's date and by the log clock, so expected texts such as "05/03/24" hold on
// whatever day the tests run.
const QDate kToday(2024, 3, 5);

// Gives each test a fresh working folder with one client, number 7, and a fixed user and time for
// the logs.
struct SettingsPageLogic : ::testing::Test {
    test::TempEnv env;
    QString folder;
    void SetUp() override {
        folder = env.workingFolder() + "LOC07/";
        QDir().mkpath(folder);
        createClientSettingsFile(folder + "Telyarvo.TCP");  // a client whose settings file exists
        // The user and the clock are set through free functions, not passed to the save, so they
        // must be in place before a test saves.
        setModificationLogUser([] { return QStringLiteral("MAESTRA"); });
        setLogUserSource([] { return QStringLiteral("MAESTRA"); });
        setLogClock([] { return QDateTime(kToday, QTime(10, 0)); });
    }
    // The sources set above outlive this object, so they are put back here and do not reach the
    // next test.
    void TearDown() override {
        resetModificationLogForTests();
        setLogUserSource(nullptr);
        setLogClock(nullptr);
    }
    // Writes a setting by its position, past the named settings, so a test can store values the
    // page itself would not. A signed value keeps its bits.
    void word(int index, qint32 v) { WordFile(folder + "Telyarvo.TCP").writeWord(index, quint32(v)); }
    // The result of the read is not checked. A key that cannot be read shows up as a value that
    // does not match.
    QString get(const char *key) {
        QString v;
        GetClientSetting(QString::fromUtf8(key), 7, v);
        return v;
    }
    std::vector<LogEntry> log() {
        // A missing log file counts as no entries, so a test can ask before anything was saved.
        const QString p = env.workingFolder() + "Log.dat";
        return QFile::exists(p) ? readLogEntries(p) : std::vector<LogEntry>{};
    }
    // Page and before-snapshot as "Editar" takes them.
    SettingsSaveRequest editRequest() {
        // The before-snapshot is taken from the loaded page, not from the file, so a page nobody
        // touched compares as equal. Acronym and table code are not part of the page and are set
        // separately.
        SettingsSaveRequest r;
        r.office = "0007";
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(loadSettingsPage(7, r.page));
        r.acronym = "ACR";
        r.tableCode = 6;
        r.before = snapshotFromPage(r.page, r.acronym, r.tableCode);
        r.today = kToday;
        return r;
    }
};

}  // namespace

TEST(SettingsPageRules, SmallConversionTables) {
    // Day numbers count from 30 December 1899, which is 0, so 36526 is 1 January 2000.
    EXPECT_EQ(dayNumberToDate(36526), QDate(2000, 1, 1));
    EXPECT_EQ(dayNumberToDate(45000), QDate(2023, 3, 15));
    EXPECT_EQ(dateToDayNumber(QDate(1899, 12, 30)), 0);
    // Day zero prints as "30/12/99" because the year has two digits: it is 1899, not 1999. The log
    // texts show this for a date that was never set.
    EXPECT_EQ(snapshotDateText(dayNumberToDate(0)), "30/12/99");
    EXPECT_EQ(snapshotDateText(QDate(2023, 3, 15)), "15/03/23");

    EXPECT_EQ(pickerDayNumber(QDate(2023, 3, 15), true, kToday), 45000);
    // An unticked picker gives 0 whatever date it holds.
    EXPECT_EQ(pickerDayNumber(QDate(2023, 3, 15), false, kToday), 0);
    // A ticked date below day number 30000 is replaced by today. 17 February 1982 is 29999 and
    // becomes today, while the day after is kept.
    EXPECT_EQ(pickerDayNumber(QDate(1982, 2, 17), true, kToday), dateToDayNumber(kToday));  // 29999
    EXPECT_EQ(pickerDayNumber(QDate(1982, 2, 18), true, kToday), 30000);

    // The shown text gains just the zero between minus and point. The fixed text also turns an
    // empty field or a lone minus into "0", so that it can be stored as a number.
    const struct {
        const char *in, *shown, *fixed;
    } amounts[] = {{"-.500", "-0.500", "-0.500"},
                   {"", "", "0"},
                   {"-", "-", "0"},
                   {"12.500", "12.500", "12.500"},
                   {"-1.500", "-1.500", "-1.500"}};
    for (const auto &a : amounts) {
        EXPECT_EQ(shownAmount(a.in), QString::fromUtf8(a.shown)) << a.in;
        EXPECT_EQ(fixedAmount(a.in), QString::fromUtf8(a.fixed)) << a.in;
    }

    // A modem connection gives kind + 1 and FTP gives kind + 4, so kind 2 over FTP is 6. With no
    // kind chosen (-1) the previous code 5 stays. With no connection chosen the result is the
    // previous 0, which has an empty name.
    const struct {
        int kind, conn, prev, code;
        const char *name;
    } codes[] = {{0, 1, 0, 1, "MODEM *.TAB"}, {1, 1, 0, 2, "MODEM *.DAT"},
                 {2, 1, 0, 3, "MODEM *.TBL"}, {0, 0, 0, 4, "FTP *.TAB"},
                 {1, 0, 0, 5, "FTP *.DAT"},   {2, 0, 0, 6, "FTP *.TBL"},
                 {-1, 0, 5, 5, "FTP *.DAT"},  {2, -1, 0, 0, ""}};
    for (const auto &c : codes) {
        EXPECT_EQ(tableCodeFrom(c.kind, c.conn, c.prev), c.code);
        EXPECT_EQ(tableCodeName(c.code), QString::fromUtf8(c.name));
    }
}

TEST(SettingsPageRules, EveryChangedFieldGivesItsLogText) {
    SettingsSnapshot b;
    b.tableCode = 6;
    // The four dates start as day zero in its printed form, as on a client where none was set.
    b.dawStart = b.dawEnd = b.forcedDay = b.lockDay = "30/12/99";
    b.amount = "10.000";
    b.acronym = "ACR";
    b.password = "old";
    // One change for each row, with the exact text the log must hold. The password text names
    // neither the old nor the new value. A forced or lock day and its tick share the same wording
    // and differ just in what follows the equals sign.
    const struct {
        std::function<void(SettingsSnapshot &)> change;
        const char *text;
    } cases[] = {
        {[](auto &s) { s.tableCode = 3; }, "Modificación tipo de tabla = FTP *.TBL => MODEM *.TBL"},
        {[](auto &s) { s.password = "new"; }, "Modificación Password = "},
        {[](auto &s) { s.dawStart = "05/03/24"; }, "Modificación inicio *.Daw = 30/12/99 => 05/03/24"},
        {[](auto &s) { s.dawEnd = "05/03/24"; }, "Modificación Fin *.Daw = 30/12/99 => 05/03/24"},
        {[](auto &s) { s.dawTicked = true; }, "Modificación Inicio/Fin Daw = No => Si"},
        {[](auto &s) { s.daysWithoutTelesupervision = 7; }, "Modificación Días sin telesupervisión = 0 => 7"},
        {[](auto &s) { s.forcedDay = "01/01/00"; },
         "Modificación Día que se fuerza telesupervisión = 30/12/99 => 01/01/00"},
        {[](auto &s) { s.forcedDayTicked = true; }, "Modificación Día que se fuerza telesupervisión = No => Si"},
        {[](auto &s) { s.lockDay = "01/01/00"; }, "Modificación Día bloqueo equipo = 30/12/99 => 01/01/00"},
        {[](auto &s) { s.lockDayTicked = true; }, "Modificación Día bloqueo equipo = No => Si"},
        {[](auto &s) { s.lockedLines = -2; }, "Modificación cantidad líneas bloqueadas = 0 => -2"},
        {[](auto &s) { s.amount = "12.500"; }, "Modificación Monto = 10.000 => 12.500"},
        {[](auto &s) { s.upgrade = true; }, "Modificación UpGrade = No => Si"},
        {[](auto &s) { s.synchronize = true; }, "Modificación Sincoronizar Fecha y Hora = No => Si"},
        {[](auto &s) { s.acronym = "XYZ"; }, "Modificación del acrónimo asignado = ACR => XYZ"},
    };
    EXPECT_TRUE(compareSnapshots(b, b).empty());
    for (const auto &c : cases) {
        // A fresh copy for each case, so changes do not add up and exactly one text is expected.
        SettingsSnapshot a = b;
        c.change(a);
        const auto changes = compareSnapshots(b, a);
        ASSERT_EQ(changes.size(), 1u) << c.text;
        EXPECT_EQ(changes[0].text, QString::fromUtf8(c.text));
        // The amount is flagged because the save asks for an audit text for that change.
        EXPECT_EQ(changes[0].isAmount, a.amount != b.amount);
    }
    // Texts differ by length too: an added blank is a change.
    SettingsSnapshot a = b;
    a.acronym = "ACR ";
    EXPECT_EQ(compareSnapshots(b, a).size(), 1u);
}

TEST_F(SettingsPageLogic, LoadingThePageAndTheBeforeSnapshot) {
    // A start of zero with an end date set: the DAW box needs both, so both pickers stay unticked
    // although the end date is still loaded.
    word(5, 0);      // inicio *.daw
    word(6, 45000);  // ultimo *.daw
    word(8, 36526);  // forced day
    word(16, 2);     // UpGrade holding 2: not ticked
    word(17, 1);
    // The page shows the password up to the first blank, so "ab cd" is loaded as "ab".
    SetClientSetting("password", "ab cd", "7");
    SetClientSetting("Saldo", "-0.5", "7");
    QStringList twelve;
    // Fewer lines than the page has places: 12 of 30. The rest must come out as empty texts, not
    // as a shorter list.
    for (int i = 1; i <= 12; ++i) twelve << QString::number(4000 + i);
    writeTextLinesAtomic(folder + "ani.txt", twelve);

    SettingsPageValues page;
    ASSERT_TRUE(loadSettingsPage(7, page));
    EXPECT_FALSE(page.dawStart.ticked);
    EXPECT_FALSE(page.dawEnd.ticked);
    EXPECT_EQ(page.dawEnd.date, QDate(2023, 3, 15));
    EXPECT_TRUE(page.forcedDay.ticked);
    EXPECT_EQ(page.forcedDay.date, QDate(2000, 1, 1));
    EXPECT_FALSE(page.lockDay.ticked);
    EXPECT_EQ(page.password, "ab");
    EXPECT_EQ(page.amount, "-0.500");
    EXPECT_EQ(page.amountLeft, "0.000");
    EXPECT_FALSE(page.upgrade);
    EXPECT_TRUE(page.synchronize);
    ASSERT_EQ(page.phones.size(), 30);
    EXPECT_EQ(page.phones[11], "4012");
    EXPECT_EQ(page.phones[12], "");

    // Set beforehand because loading the snapshot does not fill these two fields and must not
    // clear them.
    SettingsSnapshot snap;
    snap.acronym = "KEEP";
    snap.tableCode = 4;
    ASSERT_TRUE(loadSettingsSnapshot(7, snap));
    EXPECT_EQ(snap.dawEnd, "15/03/23");
    EXPECT_FALSE(snap.dawTicked);  // set only when both day numbers are non-zero
    EXPECT_EQ(snap.forcedDay, "01/01/00");
    EXPECT_TRUE(snap.forcedDayTicked);
    EXPECT_EQ(snap.amount, "-0.500");
    EXPECT_EQ(snap.acronym, "KEEP");
    EXPECT_EQ(snap.tableCode, 4);

    // A client without a folder leaves everything as it was.
    SettingsPageValues other = page;
    // Client 8 has no folder, so both loads return false, and the phones loaded earlier must still
    // be there.
    EXPECT_FALSE(loadSettingsPage(8, other));
    EXPECT_EQ(other.phones, page.phones);
    EXPECT_FALSE(loadSettingsSnapshot(8, snap));
}

TEST_F(SettingsPageLogic, SaveWritesFilesThenLogsEachChangeWithAudit) {
    word(5, 0);
    word(6, 0);
    // Stored as "10" but read as "10.000". The log compares the three-decimal form, so the
    // difference in writing alone is not a change.
    SetClientSetting("Saldo", "10", "7");
    SetClientSetting("password", "viejo", "7");
    SettingsSaveRequest r = editRequest();
    EXPECT_EQ(r.before.amount, "10.000");

    r.page.dawStart.ticked = true;  // the DAW box, ticked on a client without DAW dates
    // One box on the page stands for both ends, so both dates are set together and each gives its
    // own log entry.
    r.page.dawStart.date = r.page.dawEnd.date = kToday;
    r.page.amount = "12.500";
    r.page.password = "nuevo1";
    r.page.phones[0] = "4444-1111";
    int asked = 0;
    // Counts the calls: five settings change, but the question may come up just once, for the
    // amount.
    r.askAudit = [&] {
        ++asked;
        return QStringLiteral("ABC");
    };
    const SettingsSaveResult res = saveClientSettings(r);
    EXPECT_EQ(asked, 1);
    // Password, start, end, the tick and the amount make five. The changed phone number is saved
    // but gives no entry.
    EXPECT_EQ(res.logEntries, 5);

    EXPECT_EQ(get("inicio *.daw"), QString::number(dateToDayNumber(kToday)));
    EXPECT_EQ(get("ultimo *.daw"), QString::number(dateToDayNumber(kToday)));
    EXPECT_EQ(get("Saldo"), "12.500");
    // The password is stored padded with blanks to 16 characters: 6 + 10.
    EXPECT_EQ(get("password"), "nuevo1" + QString(10, ' '));
    const QByteArray ani = env.readFile("work/LOC07/ANI.TXT");
    // All 30 lines are written, empty ones too, so each number keeps its place in the list.
    EXPECT_EQ(ani.count("\r\n"), 30);
    EXPECT_TRUE(ani.startsWith("4444-1111\r\n\r\n"));

    const auto entries = log();
    ASSERT_EQ(entries.size(), 5u);
    // Entries come in the order of comparison, not the order of editing, and the audit text is
    // added to the amount entry alone.
    const QStringList expected{"Modificación Password = ", "Modificación inicio *.Daw = 30/12/99 => 05/03/24",
                               "Modificación Fin *.Daw = 30/12/99 => 05/03/24",
                               "Modificación Inicio/Fin Daw = No => Si", "Modificación Monto = 10.000 => 12.500 [ABC]"};
    for (size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].text, expected[int(i)]);
        EXPECT_EQ(entries[i].kind, "M");
        EXPECT_EQ(entries[i].office, "0007");
        // Sequence numbers start at 1 in a new log and rise by one for each entry.
        EXPECT_EQ(entries[i].sequence, qint32(i + 1));
    }
    // The other log must not show the new password either.
    EXPECT_FALSE(readWholeFile(env.workingFolder() + "control.win").contains("nuevo1"));
}

TEST_F(SettingsPageLogic, NothingChangedStillRewritesEverythingAndClearedAmountBecomesZero) {
    SettingsSaveRequest r = editRequest();
    const SettingsSaveResult same = saveClientSettings(r);
    EXPECT_EQ(same.logEntries, 0);
    // The log file is created even when there is nothing to enter, so its existence alone does not
    // mean that something changed.
    EXPECT_TRUE(QFile::exists(env.workingFolder() + "Log.dat"));
    EXPECT_TRUE(log().empty());
    EXPECT_EQ(env.readFile("work/LOC07/ANI.TXT").count("\r\n"), 30);
    // One control.win line per logged setting: all but the two day-number-free counters.
    EXPECT_EQ(readTextLines(env.workingFolder() + "control.win").size(), 12);

    r.page.amount = "";
    bool asked = false;
    r.askAudit = [&] {
        asked = true;
        // Cancelling does not stop the save. The amount is still written, and the entry ends in
        // empty brackets.
        return QString();  // cancelled: an empty audit text
    };
    const SettingsSaveResult cleared = saveClientSettings(r);
    EXPECT_TRUE(asked);
    // The three forms differ: the page gets "0", the file holds "0.000", and the log shows the
    // empty text as it was typed.
    EXPECT_EQ(cleared.amountText, "0");
    EXPECT_EQ(get("Saldo"), "0.000");
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].text, "Modificación Monto = 0.000 =>  []");
}

TEST_F(SettingsPageLogic, ConversionErrorOrFailedWriteLeavesNoLogEntry) {
    SettingsSaveRequest r = editRequest();
    const QByteArray settingsBefore = env.readFile("work/LOC07/Telyarvo.TCP");
    // An empty day count cannot be converted. The password is changed as well, so a save that
    // began writing before it converted would show in the settings file.
    r.page.daysWithoutTelesupervision = "";
    r.page.password = "otro";
    EXPECT_THROW(saveClientSettings(r), YarvoError);
    // The conversion comes before all writing, so neither the log nor the phone list exists yet.
    EXPECT_FALSE(QFile::exists(env.workingFolder() + "Log.dat"));
    EXPECT_FALSE(QFile::exists(folder + "ANI.TXT"));
    EXPECT_EQ(env.readFile("work/LOC07/Telyarvo.TCP"), settingsBefore);

    // The settings file cannot be written: the changes are not logged as made.
    r.page.daysWithoutTelesupervision = "3";
    // A folder under the file's name makes the write fail without relying on permissions, which
    // would not stop a privileged user.
    QFile::remove(folder + "Telyarvo.TCP");
    QDir().mkpath(folder + "Telyarvo.TCP");
    EXPECT_THROW(saveClientSettings(r), FileError);
    // Settings are written before the log entries, so a failed write must leave none behind.
    EXPECT_TRUE(log().empty());
}
