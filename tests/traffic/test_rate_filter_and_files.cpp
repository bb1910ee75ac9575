// Rate filter files, the current filter actual.trl, traffic file keys and AppendLine.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/Errors.h"
#include "support/TestSupport.h"
#include "traffic/RateFilter.h"
#include "traffic/TrafficFiles.h"

using namespace yarvo;

TEST(RateFilter, ParseRules) {
    const RateFilter f = parseRateFilter(
        {"001", "Local", "1", "", "local", "0123", "DDN", "DDI", "300", "Local", "abc", "Regional", "005"});
    // A code before the first type line and lines of other lengths are ignored;
    // an empty line is code 000; "DDN"/"DDI" are type lines, never codes.
    EXPECT_EQ(f.lists[0], (QStringList{"001", "000", "abc"}));
    EXPECT_EQ(f.lists[1], (QStringList{"005"}));
    EXPECT_TRUE(f.lists[2].isEmpty());
    EXPECT_EQ(f.lists[3], (QStringList{"300"}));
    // The second Local block starts again at row 1 in the grid.
    EXPECT_EQ(f.cells[0], (QStringList{"abc", "000"}));
    EXPECT_EQ(f.rowCount, 3);

    const RateFilter none = parseRateFilter({"Local", "Regional", "DDN", "DDI", "Gratuita", "Local Celular",
                                             "Regional Celular", "DDN Celular", "DDI Celular"});
    for (const QStringList &l : none.lists) EXPECT_TRUE(l.isEmpty());
    EXPECT_EQ(none.rowCount, 2);
}

TEST(RateFilter, LoadSaveAndCurrentFilter) {
    test::TempEnv env;
    const QString prog = env.programFolder();
    env.writeFile("mine.trl", "Local\r\n001\r\n002\r\nDDI\r\n7\r\n");
    RateFilter f;
    LoadRateFilter(env.path("mine.trl"), f, prog);
    EXPECT_EQ(f.lists[0], (QStringList{"001", "002"}));
    EXPECT_EQ(f.lists[3], (QStringList{"007"}));
    EXPECT_EQ(env.readFile("prog/actual.trl"), env.readFile("mine.trl"));

    // Loading the current filter itself copies nothing (and keeps it whole).
    LoadRateFilter(prog + "actual.trl", f, prog);
    EXPECT_EQ(f.lists[0], (QStringList{"001", "002"}));

    // Saving pads short codes in the grid and writes all nine type lines.
    std::array<QStringList, kCallTypeCount> cells;
    cells[0] = {"7", "", "123"};
    cells[8] = {"99"};
    SaveRateFilter(env.path("out.trl"), cells, prog);
    EXPECT_EQ(cells[0][0], "007");
    EXPECT_EQ(env.readFile("out.trl"),
              QByteArray("Local\r\n007\r\n123\r\nRegional\r\nDDN\r\nDDI\r\nGratuita\r\nLocal Celular\r\n"
                         "Regional Celular\r\nDDN Celular\r\nDDI Celular\r\n099\r\n"));
    EXPECT_EQ(env.readFile("prog/actual.trl"), env.readFile("out.trl"));
    // The lists keep the filter of the last load until the next one.
    EXPECT_EQ(f.lists[0], (QStringList{"001", "002"}));

    // A file that cannot be read leaves an empty filter.
    EXPECT_THROW(LoadRateFilter(env.path("missing.trl"), f, prog), FileError);
    EXPECT_TRUE(f.lists[0].isEmpty());
}

TEST(TrafficFiles, KeysInTimestampOrderOfOneKind) {
    test::TempEnv env;
    const QString dir = env.root() + "loc01/";
    QDir().mkpath(dir);
    for (const char *name : {"15012004080000.TRF", "20122003170000.trf", "20122003170000.TRF", "01012003000000.TRB",
                             "0101200300000.TRF", "010120030000000.TRF", "05052003101010.DAZ", "ABCDEFGHIJKLMN.TRF"})
        env.writeFile(QString("loc01/") + name, "x");
    EXPECT_EQ(CollectTrafficFileKeys(dir, "TRF"), (QStringList{"20031220170000", "20040115080000", "EFGHCDABIJKLMN"}));
    EXPECT_EQ(CollectTrafficFileKeys(dir, "TRB"), (QStringList{"20030101000000"}));
    EXPECT_TRUE(CollectTrafficFileKeys(env.root() + "nowhere", "TRF").isEmpty());
}

TEST(TrafficFiles, AppendLineCreatesThenAppends) {
    test::TempEnv env;
    const QString path = env.path("t.txt");
    AppendLine("", path);
    AppendLine(QString::fromUtf8("Nº"), path);
    EXPECT_EQ(env.readFile("t.txt"), QByteArray("\r\nN\xba\r\n"));
    EXPECT_THROW(AppendLine("x", env.path("no/such/folder.txt")), FileError);

    {
        ReportTextFile out(path);
        out.appendLine("a");
        out.appendBytes("b");
    }  // written on destruction
    EXPECT_EQ(env.readFile("t.txt"), QByteArray("\r\nN\xba\r\na\r\nb\r\n"));
}
