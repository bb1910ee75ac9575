// The carrier table "DDMMYYYY.TBL": scrambling, checksum and carrier names.
#include "clients/CarrierTable.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace yarvo::equipment;

namespace {
// A carrier record: "W", 20 characters, then the name as 40 digits.
QByteArray carrierRecord(const QByteArray &name) {
    // Each character becomes its code in two decimal digits, so "ABC" gives 656667 and 17 times 32
    // for the padding: 40 digits. Names here must keep to 20 characters with codes below 100,
    // because neither justified call shortens what is too long.
    QByteArray digits;
    for (char c : name.leftJustified(20, ' ')) digits += QByteArray::number(int(c)).rightJustified(2, '0');
    return "W" + QByteArray(20, '.') + digits + "rest of the rate record;";
}

// unscrambleTbl undoes itself when applied twice, so the same call also scrambles.
QByteArray tableFile(const QByteArray &body) { return unscrambleTbl(withTblChecksum(body)); }

const QDate kToday(2024, 3, 5);
}  // namespace

TEST(CarrierTable, ChecksumAndNames) {
    EXPECT_EQ(tblFileName(QDate(2024, 3, 5)), "05032024.TBL");
    const QByteArray body = "HEADER;" + carrierRecord("ABC") + carrierRecord("TEL 2");
    const QByteArray text = withTblChecksum(body);
    EXPECT_TRUE(tblChecksumOk(text));
    QStringList names;
    ASSERT_TRUE(carrierNames(text, &names));
    EXPECT_EQ(names, QStringList({"ABC", "TEL 2"}));

    QByteArray changed = text;
    // Changed after the checksum was added, so the stored sum no longer fits.
    changed[3] = 'X';
    EXPECT_FALSE(tblChecksumOk(changed));
    EXPECT_TRUE(tblChecksumOk("0000000000"));
    EXPECT_FALSE(tblChecksumOk(""));
    EXPECT_FALSE(tblChecksumOk("abc"));
    EXPECT_FALSE(tblChecksumOk("A000000065 "));  // checksum field not a number

    QString decoded;
    // 65, 66 and 67 give ABC; the single 6 left at the end is ignored.
    EXPECT_TRUE(decodeDecimalPairs("6566676", &decoded));
    EXPECT_EQ(decoded, "ABC");
    EXPECT_FALSE(decodeDecimalPairs("65x6", &decoded));
    EXPECT_EQ(unscrambleTbl(unscrambleTbl("any bytes")), "any bytes");
    EXPECT_NE(unscrambleTbl("W"), "W");
}

TEST(CarrierTable, NewestFileWithinAYear) {
    yarvo::test::TempEnv env;
    const QString folder = env.path("LOC07");
    env.writeFile("LOC07/" + tblFileName(kToday.addDays(-1)), tableFile(carrierRecord("OLD")));
    env.writeFile("LOC07/" + tblFileName(kToday.addDays(-366)), tableFile(carrierRecord("TOO OLD")));

    CarrierList l = loadCarrierList(folder, kToday);
    EXPECT_EQ(l.status, CarrierTableStatus::Ok);
    EXPECT_EQ(l.names, QStringList({"OLD"}));

    // Today's file is the newest, even with its name in lower case. It wins although it holds no
    // carrier, and that is Ok with an empty list, not a return to yesterday's names.
    env.writeFile("LOC07/" + tblFileName(kToday).toLower(), tableFile("NO CARRIERS HERE"));
    l = loadCarrierList(folder, kToday);
    EXPECT_EQ(l.status, CarrierTableStatus::Ok);
    EXPECT_TRUE(l.names.isEmpty());

    // This is 731 days after kToday, when even the newest file is more than a year old.
    EXPECT_EQ(loadCarrierList(folder, kToday.addDays(366 + 365)).status, CarrierTableStatus::None);
}

TEST(CarrierTable, FailedChecksumAndDamagedNames) {
    yarvo::test::TempEnv env;
    const QString folder = env.path("LOC07");
    QByteArray text = withTblChecksum(carrierRecord("ABC"));
    // Position 5 is one of the filler dots. The carrier digits are intact, yet no name may be
    // returned once the sum fails.
    text[5] = '#';
    env.writeFile("LOC07/" + tblFileName(kToday), unscrambleTbl(text));
    CarrierList l = loadCarrierList(folder, kToday);
    EXPECT_EQ(l.status, CarrierTableStatus::ChecksumFailed);
    EXPECT_EQ(l.message, "Falla de Checksum.");
    EXPECT_TRUE(l.names.isEmpty());

    // The checksum is right here, but 40 letters Z are no digits, so the status is Damaged and not
    // ChecksumFailed.
    env.writeFile("LOC07/" + tblFileName(kToday), tableFile("W" + QByteArray(20, '.') + QByteArray(40, 'Z')));
    l = loadCarrierList(folder, kToday);
    EXPECT_EQ(l.status, CarrierTableStatus::Damaged);
    EXPECT_TRUE(l.names.isEmpty());
}
