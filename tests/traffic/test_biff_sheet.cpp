// Worksheet writer and text-to-sheet conversion, byte for byte, and read back
// by a real spreadsheet reader (Python's xlrd).
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>

#include "platform/Paths.h"
#include "support/TestSupport.h"
#include "traffic/BiffSheetWriter.h"

using namespace yarvo;

namespace {

// These 24 bytes open every sheet; the tests skip them, and the column defaults after them, by
// offset.
const QByteArray kBofDim = QByteArray::fromHex("09080600000210000000"
                                               "00020A000000FFFF000000010000");

// 8 bytes of head and 19 groups of 3, so 65 bytes in all; align is the last byte of each group.
QByteArray columnDefault(quint8 align) {
    QByteArray r = QByteArray::fromHex("20003D0000001500");
    for (int i = 0; i < 19; ++i) r += QByteArray::fromHex("0000") + char(align);
    return r;
}

// The length field counts what follows it, low byte first: row 2, column 2, attributes 3, text
// length 1, then the text. "a" gives 8 + 1 = 9 and a whole record of 13 bytes. The text length has
// a single byte, so text may hold at most 255 bytes.
QByteArray label(int row, int col, const QByteArray &text, quint8 align = 1) {
    QByteArray r = QByteArray::fromHex("0400");
    r += char((text.size() + 8) & 0xFF);
    r += char((text.size() + 8) >> 8);
    r += char(row & 0xFF);
    r += char(row >> 8);
    r += char(col & 0xFF);
    r += char(col >> 8);
    r += QByteArray::fromHex("0000") + char(align);
    r += char(text.size());
    r += text;
    return r;
}

const QByteArray kEof = QByteArray::fromHex("0A000000");

// Without paths TextToXls reads temp3.txt and writes temp.xls in the program folder, so the text
// has to be put there under that name first.
QByteArray convert(BiffSheetWriter &w, const test::TempEnv &env, const QByteArray &text, const QString &sep) {
    env.writeFile("prog/temp3.txt", text);
    TextToXls(w, sep);
    return env.readFile("prog/temp.xls");
}

}  // namespace

TEST(BiffSheet, ExampleConversionByteForByteAndAlignmentCarriesOver) {
    test::TempEnv env;
    setProgramFolderForTests(env.programFolder());
    // Shared by both conversions on purpose: the alignment left by the first one's cells shows in
    // the second one's column defaults, 0 at first and 1 afterwards.
    BiffSheetWriter writer;  // one per program run
    const QByteArray first = convert(writer, env, "a;b\r\nc\r\n", ";");
    const QByteArray expected = kBofDim + columnDefault(0) +
                                QByteArray::fromHex("040009000000000000000101"
                                                    "61") +
                                QByteArray::fromHex("04000900000001000000010162") +
                                QByteArray::fromHex("04000900010000000000010163") + kEof;
    EXPECT_EQ(first.toHex(), expected.toHex());
    // The second conversion of the same run writes its column defaults left-aligned.
    const QByteArray second = convert(writer, env, "a;b\r\nc\r\n", ";");
    EXPECT_EQ(second.mid(24, 65).toHex(), columnDefault(1).toHex());
    setProgramFolderForTests({});
}

TEST(BiffSheet, SplittingRules) {
    test::TempEnv env;
    setProgramFolderForTests(env.programFolder());
    BiffSheetWriter writer;
    // Where the cells begin: 24 opening bytes plus 65 of column defaults.
    const int head = 24 + 65;
    // A separator at the end of a line adds no cell, while one at its start or a doubled one gives
    // an empty cell. An empty line writes nothing but still uses up a row, so "b" lands in row 2.
    // Only the first character of ";;" separates, which leaves ";b" as the second cell, and an
    // empty separator keeps the line whole.
    const struct {
        QByteArray text;
        QString sep;
        QByteArray cells;
    } cases[] = {
        {"a;b;\r\n", ";", label(0, 0, "a") + label(0, 1, "b")},
        {"a;;b\r\n", ";", label(0, 0, "a") + label(0, 1, "") + label(0, 2, "b")},
        {";a\r\n", ";", label(0, 0, "") + label(0, 1, "a")},
        {"a\r\n\r\nb\r\n", ";", label(0, 0, "a") + label(2, 0, "b")},
        {"a;;b\r\n", ";;", label(0, 0, "a") + label(0, 1, ";b")},
        {"a;b\r\n", "", label(0, 0, "a;b")},
        {"x\ty\r\n", "\t", label(0, 0, "x") + label(0, 1, "y")},
        {QByteArray(300, 'q') + "\r\n", ";", label(0, 0, QByteArray(255, 'q'))},
        {"\xd1o\xf1o\r\n", ";", label(0, 0, "\xd1o\xf1o")},  // Windows-1252 kept as is
    };
    for (const auto &c : cases) {
        const QByteArray out = convert(writer, env, c.text, c.sep);
        // The 4 taken off besides head are the closing record, leaving just the cells.
        EXPECT_EQ(out.mid(head, out.size() - head - 4).toHex(), c.cells.toHex()) << c.text.toStdString();
    }
    const QByteArray longCell = convert(writer, env, QByteArray(300, 'q') + "\r\n", ";");
    // Text cut to 255 bytes plus 8 gives 263, which needs both length bytes: 7 | 1 << 8.
    EXPECT_EQ(quint8(longCell[head + 2]) | quint8(longCell[head + 3]) << 8, 263);
    setProgramFolderForTests({});
}

TEST(BiffSheet, RowsBeyondTheSheetAreNotWrappedOverTheFirst) {
    test::TempEnv env;
    QByteArray text;
    // Row numbers have 16 bits, so indexes 0 to 65535 exist and the last ten lines have no row of
    // their own.
    const int lines = 65536 + 10;
    for (int i = 1; i <= lines; ++i) text += QByteArray::number(i) + "\r\n";
    env.writeFile("big.txt", text);
    BiffSheetWriter writer;
    const TextToXlsResult r = TextToXls(writer, ";", env.path("big.txt"), env.path("big.xls"));
    EXPECT_TRUE(r.truncated);
    EXPECT_EQ(r.lines, lines);
    const QByteArray xls = env.readFile("big.xls");
    // Row 1 holds "1" once; the last row (index 65535) holds the notice.
    EXPECT_EQ(xls.mid(24 + 65, 13).toHex(), label(0, 0, "1", 0x01).toHex());
    const QByteArray notice = sheetTruncatedNotice(lines).toLatin1();
    EXPECT_TRUE(xls.endsWith(label(65535, 0, notice) + kEof));
    EXPECT_EQ(xls.count(label(0, 0, "65537")), 0);

    // Exactly 65536 lines fit: the last one is written as it is.
    text.clear();
    for (int i = 1; i <= 65536; ++i) text += QByteArray::number(i) + "\r\n";
    env.writeFile("fit.txt", text);
    EXPECT_FALSE(TextToXls(writer, ";", env.path("fit.txt"), env.path("fit.xls")).truncated);
    EXPECT_TRUE(env.readFile("fit.xls").endsWith(label(65535, 0, "65536") + kEof));
}

TEST(BiffSheet, OpensInXlrd) {
    test::TempEnv env;
    // The heading line ends in ";" and so has two cells against three in the line below; the byte
    // BA is "º" in Windows-1252, the encoding the reader is told to use.
    env.writeFile("r.txt", "FILTRO\r\n\r\nN\xba Oficina;denominacion;\r\n     00007;Casa;  12.50;\r\n");
    BiffSheetWriter writer;
    TextToXls(writer, ";", env.path("r.txt"), env.path("r.xls"));
    QProcess py;
    py.start("/usr/bin/python3",
             {"-c",
              "import sys, xlrd\n"
              "b = xlrd.open_workbook(sys.argv[1], encoding_override='cp1252')\n"
              "s = b.sheet_by_index(0)\n"
              "for r in range(s.nrows):\n"
              "    sys.stdout.buffer.write(('|'.join(str(c.value) for c in s.row(r)) + '\\n').encode('utf-8'))\n",
              env.path("r.xls")});
    // A missing interpreter also fails here; a missing xlrd shows as a non-zero exit code, with
    // Python's message printed.
    ASSERT_TRUE(py.waitForFinished(30000));
    EXPECT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
    const QString out = QString::fromUtf8(py.readAllStandardOutput());
    // xlrd pads every row to the widest one.
    EXPECT_EQ(out, QString::fromUtf8("FILTRO||\n||\nNº Oficina|denominacion|\n     00007|Casa|  12.50\n"));
}
