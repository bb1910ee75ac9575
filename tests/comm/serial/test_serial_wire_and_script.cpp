// The bytes of the call line and the call script the controller follows.
#include "ControllerSim.h"
#include "clients/CarrierTable.h"
#include "comm/serial/CallScript.h"
#include "comm/serial/SerialWire.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace yarvo;

// gtest finds PrintTo by argument-dependent lookup, so it has to stand in the global namespace
// with QStringList. Without it a failed comparison would not print the lines joined this way.
void PrintTo(const QStringList &l, std::ostream *os) { *os << l.join(" | ").toStdString(); }
using namespace yarvo::serial;

TEST(SerialWire, FramesBlocksAndClock) {
    EXPECT_EQ(commandFrame("OK").toHex(), OkFrame.toHex());
    // Sunday 14 December 2025 09:05:03.
    EXPECT_EQ(clockFrame(QDateTime(QDate(2025, 12, 14), QTime(9, 5, 3))).toHex(' '),
              QByteArray("01 02 18 31 34 31 32 32 30 32 35 30 39 30 35 30 37 30 33 2f 30 30 37 0a"));
    const QByteArray monday = clockFrame(QDateTime(QDate(2025, 12, 15), QTime(23, 59, 0)));
    // Monday is 1, and here the seconds "00" stand between the two weekday fields.
    EXPECT_EQ(monday.mid(3, 20), "1512202523590100/001");

    const QByteArray data(300, 'd');
    // Blocks carry 128 bytes, so block 3 of 300 bytes starts at 256 and has 44 left. Three header
    // bytes, 128 of data and the sum make 132. The data ends at index 46, PAD fills 47 to 130, and
    // the sum at 131 covers everything before it.
    const QByteArray b3 = fileBlock(3, data.mid(256));
    ASSERT_EQ(b3.size(), 132);
    // The block number is followed by its complement: 3 + 252 = 255.
    EXPECT_EQ(quint8(b3[1]) + quint8(b3[2]), 255);
    EXPECT_EQ(b3.mid(3, 44), QByteArray(44, 'd'));
    EXPECT_EQ(b3.mid(47, 84), QByteArray(84, PAD));
    EXPECT_EQ(quint8(b3[131]), byteSum(b3, 0, 131));
    EXPECT_EQ(fileBlock(1, QByteArray(128, 'x')).mid(3, 128), QByteArray(128, 'x'));
}

TEST(SerialWire, PacketCheck) {
    QByteArray payload;
    const QByteArray block = fileBlock(7, "hello");
    EXPECT_TRUE(checkSerialPacket(block, false, &payload));
    EXPECT_EQ(payload.left(5), "hello");
    // The padding is not stripped: "hello" comes back with 123 PAD bytes behind it.
    EXPECT_EQ(payload.size(), 128);

    QByteArray badComplement = block;
    badComplement[2] = char(quint8(badComplement[2]) + 1);
    // The sum is recomputed so that the complement is the one thing wrong. A rejected packet also
    // empties the payload left by the call before.
    badComplement[131] = char(byteSum(badComplement, 0, 131));
    EXPECT_FALSE(checkSerialPacket(badComplement, false, &payload));
    EXPECT_TRUE(payload.isEmpty());
    EXPECT_TRUE(checkSerialPacket(badComplement, true, &payload));  // a command frame's place

    QByteArray badSum = block;
    badSum[131] = char(quint8(badSum[131]) ^ 1);
    EXPECT_FALSE(checkSerialPacket(badSum, false, &payload));

    QByteArray frame = commandFrame("QUIT");
    frame[0] = 'Z';  // the first byte is never looked at
    // The first byte is not compared with anything but still counts in the sum, so the sum has to
    // be redone after changing it.
    frame[frame.size() - 1] = char(byteSum(frame, 0, frame.size() - 1));
    EXPECT_TRUE(checkSerialPacket(frame, true, &payload));
    EXPECT_EQ(payload, "QUIT");
    // Two bytes cannot hold a three-byte header and a sum, so the check answers false.
    EXPECT_FALSE(checkSerialPacket(QByteArray::fromHex("0000"), true, &payload));
}

TEST(SerialWire, LoginIdentification) {
    struct Case {
        QByteArray data;
        bool accepted;
        QString shown;
    };
    // The id is the third field between slashes, and anything after it is dropped. Kinds 5 and 6
    // are accepted, 7 is not, nor is a first letter other than E. Kind and variant travel as raw
    // bytes, so 06 and 02 are displayed as "E6" and "M2".
    const Case cases[] = {
        {"a/b/KTR-730/rest", true, "KTR-730"},
        {"a/b/" + test::firmwareId(6, "241214", 2), true, "E6V241214M2"},
        {"a/b/" + test::firmwareId(5, "241214", 1) + "/x", true, "E5V241214M1"},
        {"a/b/" + test::firmwareId(7, "241214", 2), false, ""},
        {"a/b/F" + QByteArray(1, '\x06') + "V241214M" + QByteArray(1, '\x02'), false, ""},
        {"a/b", false, ""},
    };
    for (const Case &c : cases) {
        const QByteArray id = loginControllerId(c.data);
        EXPECT_EQ(controllerIdAccepted(id), c.accepted) << c.data.toHex().constData();
        if (c.accepted) {
            EXPECT_EQ(controllerIdDisplay(id), c.shown);
        }
    }
    // The extension is the third part between dashes. With fewer parts, or with a part that holds
    // path characters, the result falls back to TRF.
    EXPECT_EQ(trafficExtensionOf("SOFT E6-V2-TRB"), "TRB");
    EXPECT_EQ(trafficExtensionOf("SOFT E6-TRB"), "TRF");
    EXPECT_EQ(trafficExtensionOf("SOFT E6V2"), "TRF");
    EXPECT_EQ(trafficExtensionOf("SOFT E6-V2-../../x"), "TRF");  // never a path
}

namespace {

// A fixed day keeps the searches by date independent of the system clock.
const QDate kToday(2025, 12, 14);

struct ScriptFolder {
    ScriptFolder() { QDir().mkpath(folder()); }
    QString folder() const { return env.workingFolder() + "LOC07/"; }
    void file(const QString &name, const QByteArray &data) const { writeFileAtomic(folder() + name, data); }
    // The checksum adds 10 characters, so the file is exactly size bytes long, provided size is at
    // least 10. unscrambleTbl both scrambles here and decodes the tail in a later test, so it has
    // to be its own inverse.
    void table(const QDate &date, qsizetype size) const {
        QByteArray text(size - 10, 'W');
        file(equipment::tblFileName(date), equipment::unscrambleTbl(equipment::withTblChecksum(text)));
    }
    SessionScript run(const QByteArray &id, bool traffic = true, bool tables = false,
                      FtpLayout layout = FtpLayout::UserFolder) const {
        ScriptInputs in{folder(), id, kToday, traffic, tables, layout};
        return writeSessionScript(in);
    }
    test::TempEnv env;
};

// The "red:" prefix puts the colour flag into the compared text, so a line logged in the wrong
// colour fails as well.
QStringList logTexts(const SessionScript &s) {
    QStringList out;
    for (const auto &l : s.log) out << (l.red ? "red:" : "") + l.text;
    return out;
}

}  // namespace

TEST(CallScript, KtrWithoutFirmwareQuitsEarlyAndWritesCrLfFile) {
    ScriptFolder f;
    f.table(kToday.addDays(-3), 500);
    f.file("BASE.TXT", "A\r\nB\r\n");
    const SessionScript s = f.run("KTR-730", true, true);
    // With no E6 update in the folder a QUIT follows VERSION, yet the rest of the script is still
    // written. RX and TX are seen from the controller: RX names are the ones to send, TX names the
    // ones to receive. The table is dated 14 - 3 = 11 December.
    EXPECT_EQ(s.lines, QStringList({"VERSION", "QUIT", "GETCLOCK", "TX/TRAFICO.TRF", "RX/11122025.TBL", "RX/BASE.TXT",
                                    "TX/TABLAS", "QUIT"}));
    EXPECT_EQ(logTexts(s),
              QStringList({QString::fromUtf8("red: Error: No se encuentra archivo de actualización E6.")}));
    EXPECT_EQ(
        readWholeFile(f.folder() + "telesup.scr"),
        "VERSION\r\nQUIT\r\nGETCLOCK\r\nTX/TRAFICO.TRF\r\nRX/11122025.TBL\r\nRX/BASE.TXT\r\nTX/TABLAS\r\nQUIT\r\n");
    EXPECT_TRUE(s.pendingFirmwareFile.isEmpty());
    EXPECT_TRUE(s.namesToSend().contains("BASE.TXT"));
    EXPECT_TRUE(s.namesToReceive().contains("TABLAS"));
}

TEST(CallScript, FirmwareSearch) {
    const QByteArray id = test::firmwareId(6, "241214", 2);
    {
        ScriptFolder f;  // same date as the controller's: not pending
        f.file("E6V241214M2.X19", "fw");
        f.file("E6V251215M2.X19", "future");  // after today: never found
        const SessionScript s = f.run(id, false);
        EXPECT_TRUE(s.pendingFirmwareFile.isEmpty());
        EXPECT_EQ(s.lines, QStringList({"VERSION", "GETCLOCK", "TX/CONFIGURACION", "QUIT"}));
    }
    {
        ScriptFolder f;  // two newer ones: the newest wins; a KTR needs none newer
        f.file("E6V250101M2.X19", "fw");
        f.file("E6V251201M2.X19", "fw");
        f.file("E6V251201M3.X19", "other variant");
        f.file("PARAMET.DAT", "p");
        f.file("CONFIGURACION.NEW", "n");
        f.file("BASE.TXT", "b");
        const SessionScript s = f.run(id, false, true);
        EXPECT_EQ(s.pendingFirmwareFile, "E6V251201M2.X19");
        // Pending firmware changes the script: traffic is fetched although run was given false,
        // while BASE.TXT and TX/TABLAS are left out although the file exists and tables was true.
        // The M3 file is ignored because the controller's variant is 2.
        EXPECT_EQ(s.lines, QStringList({"VERSION", "GETCLOCK", "TX/TRAFICO.TRF", "TX/CONFIGURACION",
                                        "RX/ACTUALIZACION.X19", "RX/CONFIGURACION", "QUIT"}));
        // A KTR-730 takes the firmware of its variant whatever its date.
        EXPECT_EQ(f.run("KTR-730").lines,
                  QStringList({"VERSION", "GETCLOCK", "TX/TRAFICO.TRF", "RX/ACTUALIZACION.X19", "QUIT"}));
    }
    {
        ScriptFolder f;
        f.file("E6V251201M2.X19", "fw");
        // "24x214" is not a date, and an id like that throws instead of counting as older
        // firmware.
        EXPECT_THROW(f.run("E" + QByteArray(1, '\x06') + "V24x214M" + QByteArray(1, '\x02')), YarvoError);
    }
}

TEST(CallScript, TablesAndTextLimits) {
    const QByteArray id = test::firmwareId(6, "241214", 2);
    {
        ScriptFolder f;  // newest table too large: no table even with an older small one
        // A table of exactly kMaxTableSize is already refused, whereas BASE.TXT may be exactly
        // kMaxBaseSize, as the next block shows; here it is one byte over.
        f.table(kToday, kMaxTableSize);
        f.table(kToday.addDays(-1), 300);
        f.file("BASE.TXT", QByteArray(kMaxBaseSize + 1, 'b'));
        const SessionScript s = f.run(id, false);
        EXPECT_EQ(s.lines, QStringList({"VERSION", "GETCLOCK", "TX/CONFIGURACION", "QUIT"}));
        EXPECT_EQ(logTexts(s), QStringList({"red: Error: No se envia 14122025.TBL[65408]porque excede a 65408 Byte",
                                            "red: Error: No se envia BASE.TXT[16381] porque excede a 16380 Byte"}));
    }
    {
        ScriptFolder f;  // the table the controller already holds
        f.table(kToday.addDays(-2), 400);
        f.file("BASE.TXT", QByteArray(kMaxBaseSize, 'b'));
        const QByteArray tail = equipment::unscrambleTbl(readWholeFile(f.folder() + "12122025.TBL").right(10));
        QByteArray image(1000, '\0');
        // The 12 characters of the table name fill 347 to 358, and its checksum follows at 359 as
        // four big-endian bytes. The name is in lower case here and in upper case on disk, so the
        // match must ignore case.
        image.replace(347, 12, "12122025.tbl");
        putBe32(image, 359, tail.toUInt());
        f.file("CONFIGURACION", image);
        const SessionScript s = f.run(id, false);
        EXPECT_EQ(s.lines, QStringList({"VERSION", "GETCLOCK", "RX/BASE.TXT", "TX/CONFIGURACION", "QUIT"}));
        EXPECT_EQ(logTexts(s), QStringList({" Tabla ya actualizada"}));
        // The same name with a checksum one higher counts as a different table, so it is sent
        // again.
        putBe32(image, 359, tail.toUInt() + 1);
        f.file("CONFIGURACION", image);
        EXPECT_TRUE(f.run(id, false).lines.contains("RX/12122025.TBL"));
        // Fixed folders: neither table nor traffic.
        EXPECT_EQ(f.run(id, true, false, FtpLayout::FixedFolders).lines,
                  QStringList({"VERSION", "GETCLOCK", "RX/BASE.TXT", "TX/CONFIGURACION", "QUIT"}));
    }
}
