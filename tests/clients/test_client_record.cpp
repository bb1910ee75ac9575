/*
 * Checks the 1040-byte client record in both directions and the functions that read, create and
 * change it on disk. The fixture lays out the bytes by hand, independent of the encoder, so an
 * error made alike in encoding and decoding does not go unnoticed. Text fields are a length byte
 * followed by room for a fixed number of characters; what lies behind the current length, like the
 * reserved bytes, has to survive a rewrite. The file tests work in a temporary folder and compare
 * the bytes on disk.
 */
#include "clients/ClientFolders.h"
#include "clients/ClientRecord.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace yarvo;

namespace {

// A record laid out by hand from the file's offsets; unused bytes hold 0xA5
// so that a codec that clears or shifts them is caught.
QByteArray fixtureRecord() {
    QByteArray b(1040, char(0xA5));
    // Writes the length byte and then the characters: put(0, "0012") sets byte 0 to 4 and bytes 1
    // to 4 to the digits. The rest of the field keeps 0xA5.
    auto put = [&b](int offset, const QByteArray &text) {
        b[offset] = char(text.size());
        for (int i = 0; i < text.size(); ++i) b[offset + 1 + i] = text[i];
    };
    put(0, "0012");
    // The literal is split because a hex escape takes as many hex digits as follow, and the a of
    // "and" would be read as part of \xD1.
    put(5, "Locutorio \xD1"
           "and\xFA");  // "Ñandú" in Windows-1252
    put(56, "Ana=4555-1*=*=*=*");
    put(257, "4555-9999");
    put(278, "ana@example.com");
    put(329, "Calle 1");
    put(380, "Salta");
    put(431, "Capital");
    // Length at 482 and characters at 483 to 532, right up to the next field at 533.
    put(482, QByteArray(50, '7'));  // main postcode uses its whole capacity of 50
    put(533, "Calle 2");
    put(584, "Oran");
    put(635, "Norte");
    put(686, "4400");
    put(707, "linea 1\r\nlinea 2");
    put(963, "");
    put(976, "05/03/2024");
    put(989, "MAESTRA             ");
    put(1010, "ABC");
    b[1031] = char(0x5A);  // reserved
    // Little-endian, lowest byte first: FB FF FF FF is -5 in 32 bits.
    b[1032] = char(0xFB);
    b[1033] = char(0xFF);
    b[1034] = char(0xFF);
    b[1035] = char(0xFF);  // -5
    put(1036, "1");
    b[1038] = char(0x11);
    b[1039] = char(0x22);  // reserved
    return b;
}

}  // namespace

TEST(ClientRecordCodec, DecodesEveryFieldAtItsOffsetAndWritesTheSameBytesBack) {
    const QByteArray bytes = fixtureRecord();
    const ClientRecord r = decodeClientRecord(bytes);
    EXPECT_EQ(r.Office, "0012");
    EXPECT_EQ(r.Denomination, QString::fromUtf8("Locutorio Ñandú"));
    EXPECT_EQ(r.Contacts, "Ana=4555-1*=*=*=*");
    EXPECT_EQ(r.Fax, "4555-9999");
    EXPECT_EQ(r.Email, "ana@example.com");
    EXPECT_EQ(r.Address1, "Calle 1");
    EXPECT_EQ(r.Locality1, "Salta");
    EXPECT_EQ(r.Jurisdiction1, "Capital");
    EXPECT_EQ(r.Postcode1, QString(50, '7'));
    EXPECT_EQ(r.Address2, "Calle 2");
    EXPECT_EQ(r.Locality2, "Oran");
    EXPECT_EQ(r.Jurisdiction2, "Norte");
    EXPECT_EQ(r.Postcode2, "4400");
    EXPECT_EQ(r.Comment, "linea 1\r\nlinea 2");
    EXPECT_EQ(r.Reported, "");
    EXPECT_EQ(r.Modified, "05/03/2024");
    EXPECT_EQ(r.User, "MAESTRA             ");
    EXPECT_EQ(r.Acronym, "ABC");
    EXPECT_EQ(r.TableCode, -5);
    EXPECT_EQ(r.EquipmentKind, "1");
    // Equality needs the 0xA5 filler and the reserved bytes back too, so the decoded record has to
    // carry them along with its fields.
    EXPECT_EQ(encodeClientRecord(r), bytes);
}

TEST(ClientRecordCodec, ChangingOneFieldTouchesOnlyItsLengthAndCharacters) {
    const QByteArray before = fixtureRecord();
    ClientRecord r = decodeClientRecord(before);
    r.Denomination = "Kiosco";  // shorter than before: old characters behind the length stay
    r.TableCode = 5;
    r.Fax = QString(30, '1');  // longer than its capacity of 20: cut
    const QByteArray after = encodeClientRecord(r);
    ASSERT_EQ(after.size(), 1040);
    QByteArray expected = before;
    expected[5] = 6;
    // The old name had 15 characters; six are replaced and the nine behind them stay in the file.
    expected.replace(6, 6, "Kiosco");
    expected[257] = 20;
    // The cut leaves 20 characters in bytes 258 to 277; one more would overwrite the length of
    // Email at 278.
    expected.replace(258, 20, QByteArray(20, '1'));
    expected[1032] = 5;
    expected[1033] = 0;
    expected[1034] = 0;
    expected[1035] = 0;
    EXPECT_EQ(after, expected);
}

TEST(ClientRecordCodec, DamagedLengthByteAndShortRecord) {
    QByteArray b = fixtureRecord();
    b[1036] = char(200);                                  // EquipmentKind claims 200 characters of a capacity of 1
    EXPECT_EQ(decodeClientRecord(b).EquipmentKind, "1");  // read to its capacity only
    EXPECT_THROW(decodeClientRecord(b.left(1039)), FileError);
}

TEST(ClientRecordFile, BlankRecordAndAtomicRewriteAndAcronymOnly) {
    test::TempEnv env;
    const QString folder = env.workingFolder() + "LOC05/";
    QDir().mkpath(folder);
    // LOC05 holds no record yet, so loadClient creates one with just the office number filled in.
    const ClientRecord blank = loadClient(folder, 5);
    const QByteArray written = env.readFile("work/LOC05/DATO.TCP");
    ASSERT_EQ(written.size(), 1040);
    EXPECT_EQ(written.left(5), QByteArray("\x04"
                                          "0005",
                                          5));
    for (int i = 5; i < 1040; ++i) ASSERT_EQ(written[i], 0) << "byte " << i;
    EXPECT_EQ(blank.Office, "0005");
    EXPECT_EQ(blank.TableCode, 0);
    EXPECT_TRUE(blank.EquipmentKind.isEmpty());

    // A record file spelled in lower case is the same file, and is rewritten in place.
    const QString other = env.workingFolder() + "loc12/";
    QDir().mkpath(other);
    writeFileAtomic(other + "dato.tcp", fixtureRecord());
    rewriteClientAcronym(other, "XY");
    QByteArray expected = fixtureRecord();
    // The length drops from 3 to 2 and XY covers bytes 1011 and 1012; the old C at 1013 stays
    // behind the new length.
    expected[1010] = 2;
    expected.replace(1011, 2, "XY");
    EXPECT_EQ(readWholeFile(other + "dato.tcp"), expected);
    EXPECT_FALSE(QFile::exists(other + "DATO.TCP"));
    EXPECT_EQ(QDir(other).entryList(QDir::Files).size(), 1) << "no temporary file left behind";
}

TEST(ClientRecordFile, ShortRecordFileGivesAClearError) {
    test::TempEnv env;
    env.writeFile("work/LOC03/DATO.TCP", QByteArray(100, 'x'));
    try {
        readClientRecord(env.workingFolder() + "LOC03/");
        FAIL() << "no error";
    } catch (const FileError &e) {
        // The message has to name the file, the size found and the size required.
        EXPECT_TRUE(e.message().contains("DATO.TCP")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("100")) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains("1040")) << e.message().toStdString();
    }
    // The damaged file is left as it was.
    EXPECT_EQ(env.readFile("work/LOC03/DATO.TCP"), QByteArray(100, 'x'));
}
