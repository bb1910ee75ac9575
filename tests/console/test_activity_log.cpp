/*
 * Checks the activity log by appending entries to Log.dat in a temporary working folder and
 * comparing the raw bytes or the decoded records. A fixture pins the user and the clock, so each
 * entry's bytes are predictable. Numbering is read back from the file itself, so the tests shape
 * its tail before the next append.
 */
#include "core/ActivityLog.h"
#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace yarvo;

namespace {
struct LogFixture {
    LogFixture() {
        setLogUserSource([] { return QString("MAESTRA") + QString(17, ' '); });
        setLogClock([] { return QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9)); });
    }
    // The sources are set through free functions and outlive the fixture, so they are reset here
    // for the next test.
    ~LogFixture() {
        setLogUserSource({});
        setLogClock({});
    }
    test::TempEnv env;
    QString path() const { return env.workingFolder() + "Log.dat"; }
};
}  // namespace

TEST(ActivityLog, EntryBytesWithZeroPadding) {
    LogFixture f;
    AppendLogEntry("0012", "C", QString::fromUtf8("Modificación cliente N° = 0012 => 0013"));
    const QByteArray b = readWholeFile(f.path());
    ASSERT_EQ(b.size(), 308);
    QByteArray expected(308, '\0');
    // Writes a length byte, then the text; unused bytes stay zero. The last field starts at 52,
    // and 52 + 1 + 255 gives the 308-byte record.
    auto put = [&expected](int offset, const QByteArray &t) {
        expected[offset] = char(t.size());
        expected.replace(offset + 1, t.size(), t);
    };
    expected[0] = 1;
    put(4, "MAESTRA             ");  // first 20 of the 24-character caption
    put(25, "0012");
    put(30, "05/03/2024");
    put(41, "07:08:09");
    put(50, "C");
    put(52, "Modificaci\xF3n cliente N\xB0 = 0012 => 0013");
    EXPECT_EQ(b, expected);
}

TEST(ActivityLog, NumberingContinuesFromLastWholeRecord) {
    LogFixture f;
    AppendLogEntry("0001", "S", "a");  // no file: created, sequence 1
    {
        LogSeries s;
        s.add("0001", "M", "b");
        s.add("0002", "M", QString(300, 'x'));  // cut to 255
        s.close();
    }
    auto entries = readLogEntries(f.path());
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].sequence, 2);
    EXPECT_EQ(entries[2].sequence, 3);
    EXPECT_EQ(entries[2].text, QString(255, 'x'));

    // A partial tail is overwritten by the next entry.
    appendToFile(f.path(), QByteArray(100, '\x7F'));
    // Three whole records end at 924, so the fourth starts there, over the 100 stray bytes, and
    // the file ends at 1232.
    AppendLogEntry("0003", "C", "c");
    const QByteArray all = readWholeFile(f.path());
    EXPECT_EQ(all.size(), 4 * 308);
    EXPECT_EQ(readLogEntries(f.path())[3].sequence, 4);

    // Sequence 0 or negative in the last record: continues from it.
    QByteArray rec = all.right(308);
    // The number is a signed little-endian word: -7 is followed by -6.
    putLe32(rec, 0, quint32(-7));
    writeFileAtomic(f.path(), rec);
    AppendLogEntry("0003", "C", "d");
    EXPECT_EQ(readLogEntries(f.path())[1].sequence, -6);

    // An empty or shorter-than-one-record file starts at 1 again.
    writeFileAtomic(f.path(), QByteArray(50, 'z'));
    AppendLogEntry("0000", "S", "e");
    EXPECT_EQ(readWholeFile(f.path()).size(), 308);
    EXPECT_EQ(readLogEntries(f.path())[0].sequence, 1);
}

TEST(ActivityLog, LongUserCutAndUnwritableFileRaises) {
    LogFixture f;
    setLogUserSource([] { return QString("ABCDEFGHIJKLMNOPQRSTUVWXYZ"); });
    AppendLogEntry("0001", "C", "x");
    EXPECT_EQ(readLogEntries(f.path())[0].user, "ABCDEFGHIJKLMNOPQRST");
    // The folder does not exist, and the append must throw rather than create it.
    session::setWorkingFolder(f.env.root() + "no/such/folder/");
    EXPECT_THROW(AppendLogEntry("0001", "C", "x"), FileError);
}
