// TRF and TRB readers: record texts, size tests and the TRB scan.
#include <gtest/gtest.h>

#include <QFile>

#include "platform/Errors.h"
#include "support/TestSupport.h"
#include "traffic/TrbFile.h"
#include "traffic/TrfFile.h"

using namespace yarvo;

namespace {

// Gives each column of the record text a value that can be told apart in the expected string.
// Several columns join two fields: ticketFirst 64 and ticketSecond 389 read "64389", and
// reserved25 12 and reserved23 0 read "120".
TrfRecord sampleTrf() {
    TrfRecord r;
    r.ticketSecond = 389;
    r.ticketFirst = 64;
    r.cabin = 3;
    r.dialled[0] = 0x43;
    r.dialled[1] = 0x1F;
    // The 0xFF filler ends the number: 0x43, 0x1F reads "431", stopping at the first F half-byte.
    for (int i = 2; i < 10; ++i) r.dialled[i] = 0xFF;
    r.rateCode = 5;
    r.reserved17 = 7;
    r.promoUnits = 1;
    r.promoHundredths = 5;
    r.reserved25 = 12;
    r.reserved23 = 0;
    r.year = 2003;
    r.month = 3;
    r.day = 5;
    r.hour = 7;
    r.minute = 4;
    r.second = 9;
    r.duration = 95;
    r.pulses = 4;
    r.totalUnits = 12;
    r.totalHundredths = 50;
    r.airUnits = 3;
    r.airHundredths = 0;
    return r;
}

QStringList fields(const QString &text) { return text.split('\t'); }

}  // namespace

TEST(TrfReader, RecordTextFieldByField) {
    TrfRecord r = sampleTrf();
    const QByteArray bytes = encodeTrfRecord(r);
    ASSERT_EQ(bytes.size(), 44);
    // Offsets as stored: ticket parts little-endian at 0 and 2, year at 27.
    EXPECT_EQ(quint8(bytes[0]), 389 & 0xFF);
    // 389 is 0x185, so byte 0 holds 0x85 and byte 1 holds 1; swapped byte order would fail here.
    EXPECT_EQ(quint8(bytes[1]), 389 >> 8);
    EXPECT_EQ(quint8(bytes[27]), 2003 & 0xFF);
    EXPECT_EQ(quint8(bytes[43]), 0);

    const QString text = trfRecordText(decodeTrfRecord(bytes.constData()));
    EXPECT_EQ(text, "64389\t03\t431\t5\t7\t105\t120\t05/03/2003 07:04:09\t95\t4\t1250\t300");
    // A TRF text ends with its last column, unlike the call and promotion texts of TRB, which
    // close with a tab.
    EXPECT_FALSE(text.endsWith('\t'));

    r.ticketSecond = 5;
    // The ticket parts are joined without padding, so 0 and 5 give "05" and not "5".
    r.ticketFirst = 0;
    r.dialled[1] = 0xA1;  // ten, then one
    r.totalUnits = 5;
    // 140 hundredths do not carry into the units: the parts are joined as "5" and "140".
    // totalAmount() must agree with that text and give 5140, not 5 * 100 + 140 = 640.
    r.totalHundredths = 140;
    const QStringList f = fields(trfRecordText(r));
    EXPECT_EQ(f[0], "05");
    EXPECT_EQ(f[2], "43101");
    EXPECT_EQ(f[10], "5140");
    EXPECT_EQ(r.totalAmount(), 5140);
    r.totalUnits = 0;
    // Hundredths are padded to two digits, so 0 and 5 read "0" followed by "05".
    r.totalHundredths = 5;
    EXPECT_EQ(fields(trfRecordText(r))[10], "005");
    r.cabin = 30;
    EXPECT_EQ(fields(trfRecordText(r))[1], "30");
}

TEST(TrfReader, SizeTestsAndRecordAccess) {
    test::TempEnv env;
    const QString dir = env.root();
    TrfRecord r = sampleTrf();
    env.writeFile("empty.TRF", {});
    // 45 bytes: one whole record of 44 and a fragment of one byte. The size test answers 0, while
    // the last index is still 45 / 44 - 1 = 0.
    env.writeFile("short.TRF", encodeTrfRecord(r) + "x");
    TrfRecord bad = r;
    // Cabins 31 and 0 are the values just outside the accepted range; such records give an empty
    // text but keep their position in the file.
    bad.cabin = 31;
    TrfRecord zero = r;
    zero.cabin = 0;
    env.writeFile("three.TRF", encodeTrfRecord(r) + encodeTrfRecord(bad) + encodeTrfRecord(zero));

    EXPECT_EQ(TrfFormatTest(dir + "empty.TRF"), 1);
    // An empty file passes the size test, and its last index is 0 / 44 - 1 = -1.
    EXPECT_EQ(TrfLastIndex(dir + "empty.TRF"), -1);
    EXPECT_EQ(TrfFormatTest(dir + "short.TRF"), 0);
    EXPECT_EQ(TrfLastIndex(dir + "short.TRF"), 0);
    EXPECT_EQ(TrfFormatTest(dir + "missing.TRF"), -1);
    // A missing file gives last index 0, the same as a file with one record, so it takes
    // TrfFormatTest's -1 to tell them apart.
    EXPECT_EQ(TrfLastIndex(dir + "missing.TRF"), 0);
    // Asking a missing file for a record gives an empty text, whereas an index past the end of an
    // existing file throws.
    EXPECT_EQ(TrfRecordText(dir + "missing.TRF", 0), "");

    EXPECT_EQ(TrfLastIndex(dir + "three.TRF"), 2);
    EXPECT_EQ(TrfRecordText(dir + "three.TRF", 0), trfRecordText(r));
    EXPECT_EQ(TrfRecordText(dir + "three.TRF", 1), "");
    EXPECT_EQ(TrfRecordText(dir + "three.TRF", 2), "");
    EXPECT_THROW(TrfRecordText(dir + "three.TRF", 3), FileError);
    EXPECT_THROW(TrfRecordText(dir + "empty.TRF", 0), FileError);

    // The sequential reader gives the same records and ignores a trailing fragment.
    TrfReader reader(dir + "short.TRF");
    const char *rec = nullptr;
    ASSERT_TRUE(reader.next(rec));
    EXPECT_EQ(trfRecordText(decodeTrfRecord(rec)), trfRecordText(r));
    EXPECT_FALSE(reader.next(rec));
    // The sequential reader reports a missing file from its constructor, unlike the functions
    // above, which answer with a value.
    EXPECT_THROW(TrfReader(dir + "missing.TRF"), FileError);
}

namespace {

// Three dialled bytes make this call 31 bytes long. The half-bytes 0, 1, 1 are the number and the
// first F ends it, so it reads "011".
TrbCall sampleCall() {
    TrbCall c;
    c.leading = 1;
    c.ticket = 77;
    c.cabin = 4;
    c.callType = 2;
    c.year = 3;
    c.month = 7;
    c.day = 15;
    c.hour = 9;
    c.minute = 5;
    c.second = 0;
    c.duration = 95;
    c.units = 12;
    c.thousandths = 5;
    c.dialled = QByteArray::fromHex("011FFF");
    return c;
}

// Indexes one file with a fresh reader and returns the offsets where records start. How the scan
// ended is copied out only when asked for, and a FileError from the build passes through to the
// caller.
QList<qint64> scanOffsets(const QString &path, bool plausibility = true, TrbScanEnd *end = nullptr) {
    TrbReader reader(plausibility);
    reader.TrbBuildIndex(path);
    if (end) *end = reader.scanEnd();
    return reader.index();
}

}  // namespace

TEST(TrbReader, RecordTexts) {
    const QByteArray header = encodeTrbHeader(1, 2, 3, 77);
    EXPECT_EQ(header.size(), 9);
    // The first character of a TRB text is the record type itself as a control character: 1 for a
    // header, 2 for a call, 3 for a promotion.
    EXPECT_EQ(trbRecordText(header), QString(QChar(1)) + "010203\t77");

    TrbCall c = sampleCall();
    const QByteArray call = encodeTrbCall(c);
    // The length byte leaves out itself and the type byte: 31 - 2 = 29, made of 26 fixed bytes and
    // 3 dialled ones.
    EXPECT_EQ(quint8(call[1]), 29);
    EXPECT_EQ(trbRecordText(call), QString(QChar(2)) + "1\t77\t4\t2\t030715090500\t95\t12005\t011\t");

    c.units = 0;
    c.thousandths = 0;
    // Column 6 is the amount. Thousandths are padded to three digits, so a zero amount reads "0"
    // and "000".
    EXPECT_EQ(trbRecordText(encodeTrbCall(c)).split('\t')[6], "0000");
    c.leading = -3;
    EXPECT_EQ(trbRecordText(encodeTrbCall(c)).split('\t')[0], QString(QChar(2)) + "-3");

    const QByteArray promo = encodeTrbPromotion({4, 1, 500});
    EXPECT_EQ(trbRecordText(promo), QString(QChar(3)) + "4\t1500\t");
}

TEST(TrbReader, NegativeThousandthsGiveANumericText) {
    // Written as units followed by padded thousandths, -5 thousandths would read "0-05".
    const struct {
        qint32 units, thousandths;
        const char *text;
        qint64 value;
    } cases[] = {
        {0, -5, "-0005", -5},
        {-1, -500, "-1500", -1500},
        {2, -1, "1999", 1999},
        {-1, 500, "-1500", -1500},  // a plain negative whole part already reads as a number
    };
    for (const auto &k : cases) {
        TrbCall c = sampleCall();
        c.units = k.units;
        c.thousandths = k.thousandths;
        const QString text = trbRecordText(encodeTrbCall(c)).split('\t')[6];
        EXPECT_EQ(text, k.text) << k.units << " " << k.thousandths;
        bool ok = false;
        EXPECT_EQ(text.toLongLong(&ok), k.value);
        EXPECT_TRUE(ok);
        // amount() and the printed text must give the same number, or sums made from records would
        // differ from sums made from their texts.
        EXPECT_EQ(c.amount(), k.value);
    }
}

TEST(TrbReader, HeadAndScan) {
    test::TempEnv env;
    const QString dir = env.root();
    env.writeFile("empty.TRB", {});
    EXPECT_EQ(TrbFileHead(dir + "empty.TRB"), QByteArray());
    EXPECT_TRUE(scanOffsets(dir + "empty.TRB").isEmpty());
    EXPECT_THROW(TrbFileHead(dir + "missing.TRB"), FileError);
    EXPECT_THROW(scanOffsets(dir + "missing.TRB"), FileError);

    QByteArray eighty(80, 'z');
    // Every byte differs from its neighbours, so a head read from the wrong position would not
    // match. The head is at most the first 50 bytes, and a shorter file gives what it has.
    for (int i = 0; i < 80; ++i) eighty[i] = char(i);
    env.writeFile("eighty.TRB", eighty);
    env.writeFile("thirty.TRB", eighty.left(30));
    EXPECT_EQ(TrbFileHead(dir + "eighty.TRB"), eighty.left(50));
    EXPECT_EQ(TrbFileHead(dir + "thirty.TRB"), eighty.left(30));

    const QByteArray call = encodeTrbCall(sampleCall());  // 31 bytes
    const QByteArray promo = encodeTrbPromotion({4, 1, 500});
    const QByteArray head = encodeTrbHeader(1, 2, 3, 9);

    // Stray bytes before a record are skipped one at a time.
    env.writeFile("stray.TRB", QByteArray::fromHex("00FF") + call + promo);
    // Neither 00 nor FF is a record type, so the scan steps over both. The call starts at 2 and
    // the promotion at 2 + 31 = 33.
    EXPECT_EQ(scanOffsets(dir + "stray.TRB"), (QList<qint64>{2, 33}));

    // An impossible length stops the scan; what came before stays indexed.
    QByteArray shortCall = call;
    // 26 is the length of a call without a dialled byte, one below the shortest accepted length of
    // 27.
    shortCall[1] = char(26);
    QByteArray badPromo = promo;
    badPromo[1] = char(8);
    QByteArray badHead = head;
    badHead[1] = char(9);
    for (const QByteArray &bad : {shortCall, badPromo, badHead}) {
        // The header takes 9 bytes and the call 31, so the bad record starts at 40. The good call
        // after it must stay out of the index: the scan does not look for a new start after a bad
        // length.
        env.writeFile("stop.TRB", head + call + bad + call);
        TrbScanEnd end;
        EXPECT_EQ(scanOffsets(dir + "stop.TRB", true, &end), (QList<qint64>{0, 9}));
        EXPECT_TRUE(end.stopped);
        EXPECT_EQ(end.stoppedAt, 40);
    }

    // A call cut short by the end of the file is not indexed and is no failure.
    env.writeFile("cut.TRB", head + call + call.left(20));
    TrbScanEnd end;
    EXPECT_EQ(scanOffsets(dir + "cut.TRB", true, &end), (QList<qint64>{0, 9}));
    EXPECT_TRUE(end.incompleteTail);
    EXPECT_FALSE(end.stopped);

    // Records are read back by index position.
    env.writeFile("three.TRB", head + call + promo);
    TrbReader reader;
    reader.TrbBuildIndex(dir + "three.TRB");
    ASSERT_EQ(reader.index().size(), 3);
    // The index must be built first. The positions are read here in descending order, since a
    // lookup does not depend on the one before it.
    EXPECT_EQ(reader.TrbRecordText(dir + "three.TRB", 2), trbRecordText(promo));
    EXPECT_EQ(reader.TrbRecordText(dir + "three.TRB", 1), trbRecordText(call));
    EXPECT_THROW(reader.TrbRecordText(dir + "three.TRB", 3), FileError);
}

TEST(TrbReader, PlausibilityLimitsKeepEveryRealCall) {
    test::TempEnv env;
    const QString path = env.root() + "p.TRB";
    // Call types 10 and 11, the 31st day, the last second of a day and the
    // last month: all real calls.
    QByteArray data;
    for (int type : {1, 2, 3, 4, 7, 8, 9, 10, 11}) {
        TrbCall c = sampleCall();
        c.callType = quint8(type);
        c.day = 31;
        c.month = 12;
        c.year = 99;
        c.hour = 23;
        c.minute = 59;
        c.second = 59;
        data += encodeTrbCall(c);
    }
    env.writeFile("p.TRB", data);
    EXPECT_EQ(scanOffsets(path, true).size(), 9);

    // A call whose bytes cannot be a date stops the scan, as a bad length does.
    TrbCall bad = sampleCall();
    // With the plausibility test on, the scan stops at the second call and the index keeps one
    // entry. With it off, the same bytes give all three.
    bad.month = 13;
    env.writeFile("p.TRB", encodeTrbCall(sampleCall()) + encodeTrbCall(bad) + encodeTrbCall(sampleCall()));
    TrbScanEnd end;
    EXPECT_EQ(scanOffsets(path, true, &end).size(), 1);
    EXPECT_TRUE(end.stopped);
    EXPECT_EQ(scanOffsets(path, false).size(), 3);
}

TEST(TrbScanner, RecordsOfEveryLengthAcrossReadBlocks) {
    // Calls of every length up to the longest (257 bytes) with promotions and
    // headers between them, in a file of one block and in one of several: each
    // record comes out whole and in order, whether it was read from a file
    // opened for the run or by the scanner itself.
    QList<QByteArray> records;
    // A pass can append up to three records, so the list may end slightly above 4000; the counts
    // below use its real size.
    for (int i = 0; records.size() < 4000; ++i) {
        TrbCall c = sampleCall();
        c.ticket = i;
        // 1 to 229 dialled bytes plus the 26 fixed ones give lengths 27 to 255, and two more bytes
        // make the longest record 257. The filler 0x10 to 0x16 is no record type.
        c.dialled = QByteArray(1 + i % 229, char(0x10 + i % 7));  // L from 27 to 255
        records << encodeTrbCall(c);
        if (i % 3 == 0) records << encodeTrbPromotion({quint8(i % 9), i, 7});
        if (i % 11 == 0) records << encodeTrbHeader(1, 2, 3, i);
    }
    test::TempEnv env;
    for (const qsizetype count : {qsizetype(40), records.size()}) {
        QByteArray data;
        for (qsizetype i = 0; i < count; ++i) data += records[i];
        env.writeFile("long.TRB", data);
        const QString path = env.root() + "long.TRB";
        for (const bool opened : {false, true}) {
            OpenedTrafficFile file = OpenedTrafficFile::open(path);
            ASSERT_TRUE(file.file.isOpen());
            // The opened file is moved away only when that branch is taken; otherwise the scanner
            // opens the path itself while this handle stays open.
            TrbScanner scan = opened ? TrbScanner(std::move(file), false) : TrbScanner(path, false);
            unsigned char out[TrbScanner::kTrbMaxRecord];
            int size = 0;
            qint64 offset = -1, expectedOffset = 0;
            qsizetype n = 0;
            while (scan.next(offset, out, size)) {
                // Checked before records[n] is read, so a scanner that returns too many records
                // fails here rather than reading past the list.
                ASSERT_LT(n, count);
                ASSERT_EQ(QByteArray(reinterpret_cast<const char *>(out), size), records[n]) << n;
                EXPECT_EQ(offset, expectedOffset);
                // Offsets must follow from the sizes alone: a gap or an overlap between two
                // records shows at the next comparison.
                expectedOffset += size;
                ++n;
            }
            // The loop also ends quietly when the scanner gives up early, so the number of records
            // is checked separately.
            EXPECT_EQ(n, count) << (opened ? "opened" : "by path") << ' ' << data.size();
            EXPECT_FALSE(scan.end().stopped);
            EXPECT_FALSE(scan.end().incompleteTail);
        }
    }
}
