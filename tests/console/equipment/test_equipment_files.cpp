// Showing and saving the equipment pages against a client folder.
#include "EquipmentTestHelpers.h"

#include "console/equipment/EquipmentFiles.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

#include <gtest/gtest.h>

using namespace yarvo::equipment;
using namespace yarvo::equipment::testing;

namespace {
// Fixed rather than the current date: the carrier table test names its file from this date and
// passes the same date to the show, so both look for one file.
const QDate kToday(2024, 3, 5);

// Builds a valid save for office 7, which the tests then change one field at a time. The client
// folder is named LOC07 to match that office. Table kind 0 is the one whose copied files the round
// trip checks.
EquipmentSaveRequest request(const yarvo::test::TempEnv &env, const EquipmentPageValues &v) {
    EquipmentSaveRequest q;
    q.workingFolder = env.workingFolder();
    q.clientFolder = env.workingFolder() + "LOC07";
    q.office = 7;
    q.acronym = "CENTRO";
    q.tableKindIndex = 0;
    q.layout = yarvo::FtpLayout::UserFolder;
    q.values = v;
    return q;
}

// Compares the whole permission set for equality, so a group, other or execute bit makes it false,
// not just a missing owner bit.
bool ownerOnly(const QString &path) {
    namespace fs = std::filesystem;
    return fs::status(path.toStdString()).permissions() == (fs::perms::owner_read | fs::perms::owner_write);
}

// `rel` starts at the root of the temporary environment, so paths need the "work/" prefix that
// `workingFolder()` already includes.
bool exists(const yarvo::test::TempEnv &env, const QString &rel) { return QFileInfo::exists(env.path(rel)); }
}  // namespace

TEST(EquipmentFiles, FirstShowWritesDefaultsOnce) {
    yarvo::test::TempEnv env;
    const QString folder = env.workingFolder() + "LOC07";
    // No file is written beforehand, so the folder has to be created by hand. It is left empty,
    // which forces the show to start from defaults.
    QDir().mkpath(folder);
    EquipmentShowResult r = showEquipmentPages(folder, 7, EquipmentPageValues(), kToday);
    EXPECT_EQ(r.outcome, ShowOutcome::Shown);
    EXPECT_TRUE(r.rewritten);
    EXPECT_EQ(QFileInfo(r.imagePath).fileName(), "CONFIGURACION");
    // 997 bytes is an image without re-dialer rows: the ten-byte marker starts at 987 and ends the
    // file.
    EXPECT_EQ(env.readFile("work/LOC07/CONFIGURACION").size(), 997);
    EXPECT_TRUE(ownerOnly(r.imagePath));
    EXPECT_EQ(r.values.cbNCabina, "8");

    // Passes the values just shown back in. The image now exists in the current layout, so a
    // second write would mean that showing is not stable.
    r = showEquipmentPages(folder, 7, r.values, kToday);
    EXPECT_FALSE(r.rewritten);
}

TEST(EquipmentFiles, SaveThenShowRoundTrip) {
    yarvo::test::TempEnv env;
    env.writeFile("work/TABLAS/CENTRO/a.tab", "tab");
    env.writeFile("work/TABLAS/CENTRO/A.COS", "cos");
    env.writeFile("work/TABLAS/CENTRO/b.dat", "dat");
    env.writeFile("work/UPGRADE/fw.x19", "fw");
    // Two leftovers in the client folder with opposite fates: the save clears the old table but
    // must keep the record file.
    env.writeFile("work/LOC07/old.TBL", "old");
    env.writeFile("work/LOC07/DATO.TCP", "record");

    EquipmentPageValues v = defaultValues();
    v.txtMaestra = "123";
    setRedialerRow(v, 1, "1", "2", "CARRIER", "0", "", "1", "5");
    setRedialerRow(v, 2, "4", "1", "OTHER", "", "#", "0", "60");
    const EquipmentSaveResult s = saveEquipmentPages(request(env, v));
    ASSERT_TRUE(s.saved) << s.message.toStdString();
    EXPECT_TRUE(s.notCopied.isEmpty());
    // The key is right-aligned in five places, so "123" gains two leading blanks, and it is read
    // back in that form below.
    EXPECT_EQ(s.values.txtMaestra, "  123");
    // The save writes the shorter layout: 944 bytes up to the rows plus two rows of 50 make 1044.
    EXPECT_EQ(env.readFile("work/LOC07/CONFIGURACION.NEW").size(), 1044);
    EXPECT_TRUE(ownerOnly(s.imagePath));
    EXPECT_TRUE(exists(env, "work/LOC07/a.tab"));
    EXPECT_TRUE(exists(env, "work/LOC07/A.COS"));
    // Table kind 0 takes the .tab and .COS files and leaves .dat behind. Upper and lower case
    // extensions both match.
    EXPECT_FALSE(exists(env, "work/LOC07/b.dat"));
    EXPECT_TRUE(exists(env, "work/LOC07/fw.x19"));
    EXPECT_FALSE(exists(env, "work/LOC07/old.TBL"));
    EXPECT_TRUE(exists(env, "work/LOC07/DATO.TCP"));

    // Empty previous values go in, so whatever comes back must have been read from the saved
    // image.
    EquipmentShowResult r = showEquipmentPages(env.workingFolder() + "LOC07", 7, EquipmentPageValues(), kToday);
    EXPECT_TRUE(r.rewritten);
    EXPECT_EQ(QFileInfo(r.imagePath).fileName(), "CONFIGURACION.NEW");
    // Showing converts the saved image to the longer layout. It gains 53 bytes ahead of the marker
    // while the two rows stay: 1044 + 53 = 1097.
    EXPECT_EQ(env.readFile("work/LOC07/CONFIGURACION.NEW").size(), 1097);
    EXPECT_FALSE(exists(env, "work/LOC07/CONFIGURACION"));
    EXPECT_EQ(r.values.txtMaestra, "  123");
    // A carrier name comes back padded with blanks to 19 characters: 5 letters and 14 blanks. The
    // suffix and an unused row come back without padding.
    EXPECT_EQ(r.values.SGRedsicador.cell(red::Carrier, 2), "OTHER" + QString(14, ' '));
    EXPECT_EQ(r.values.SGRedsicador.cell(red::Suffix, 2), "#");
    EXPECT_EQ(r.values.SGRedsicador.cell(red::Cabin, 3), "");
    EXPECT_FALSE(showEquipmentPages(env.workingFolder() + "LOC07", 7, r.values, kToday).rewritten);
}

TEST(EquipmentFiles, FaultySaveTouchesNothing) {
    yarvo::test::TempEnv env;
    env.writeFile("work/LOC07/x.TAB", "keep");
    env.writeFile("work/LOC07/CONFIGURACION.NEW", "previous");
    EquipmentPageValues v = defaultValues();
    // Cells are addressed column first, then row: column 4 of row 1 is the one the message names.
    v.sgEntrante.setCell(4, 1, "");
    EquipmentSaveResult s = saveEquipmentPages(request(env, v));
    EXPECT_FALSE(s.saved);
    EXPECT_EQ(s.message, "ERROR Linea=1 Columna=Costo Siguiente");

    v = defaultValues();
    // The third text is the carrier. Leaving it empty stops the save at this row although the
    // cabin and line are filled in.
    setRedialerRow(v, 1, "3", "1", "", "", "", "1", "0");
    s = saveEquipmentPages(request(env, v));
    EXPECT_EQ(s.message, "ERROR Linea=1 Columna=Carrier");

    EquipmentSaveRequest q = request(env, defaultValues());
    // The acronym names a folder under TABLAS, so path separators, a parent step and a line break
    // are refused before anything is copied.
    for (const char *bad : {"../x", "a/b", "a\\b", "..", "ab\ncd"}) {
        q.acronym = QString::fromLatin1(bad);
        s = saveEquipmentPages(q);
        EXPECT_FALSE(s.saved) << bad;
        EXPECT_TRUE(s.message.startsWith(QString::fromUtf8("Acrónimo no válido"))) << bad;
    }
    // Checked after seven refused saves, two for grid cells and five for acronyms, so a write by
    // one of them would show here.
    EXPECT_EQ(env.readFile("work/LOC07/x.TAB"), "keep");
    EXPECT_EQ(env.readFile("work/LOC07/CONFIGURACION.NEW"), "previous");
}

TEST(EquipmentFiles, FixedFoldersCopiesNothing) {
    yarvo::test::TempEnv env;
    env.writeFile("work/TABLAS/CENTRO/05032024.TBL", "tbl");
    env.writeFile("work/UPGRADE/fw.X19", "fw");
    EquipmentSaveRequest q = request(env, defaultValues());
    // In this layout the save writes the image and copies neither tables nor upgrade files, so the
    // acronym is not checked either.
    q.layout = yarvo::FtpLayout::FixedFolders;
    q.acronym = "../anything";  // not used in this layout
    ASSERT_TRUE(saveEquipmentPages(q).saved);
    QDir client(env.workingFolder() + "LOC07");
    EXPECT_EQ(client.entryList(QDir::Files), QStringList({"CONFIGURACION.NEW"}));

    // The same request and folder are used again, so the files that appear now are due to the
    // layout, the acronym and the table kind.
    q.layout = yarvo::FtpLayout::UserFolder;
    q.acronym = "centro";  // found without regard to case
    // Kind 2 selects the .TBL tables.
    q.tableKindIndex = 2;
    ASSERT_TRUE(saveEquipmentPages(q).saved);
    EXPECT_TRUE(client.exists("05032024.TBL"));
    EXPECT_TRUE(client.exists("fw.X19"));
}

TEST(EquipmentFiles, DamagedImageAndFailedCarrierTable) {
    yarvo::test::TempEnv env;
    const QString folder = env.workingFolder() + "LOC07";
    // The marker stands only inside a ticket line, not where a layout puts it.
    QByteArray damaged = normaliseImage({}, 7).image;
    // Removes the marker from its proper place, bytes 987 to 996. The next line puts it at 15, so
    // the image contains the text but no layout accepts it. An image with no marker at all is
    // treated differently: it is converted.
    damaged.replace(987, 10, "XXXXXXXXXX");
    damaged.replace(15, 10, "REDISCADOR");
    env.writeFile("work/LOC07/CONFIGURACION", damaged);

    // Values that differ from the defaults, so anything carried over from the previously shown
    // client can be recognised.
    EquipmentPageValues previous = defaultValues(99);
    previous.txtMaestra = "99999";
    EquipmentShowResult r = showEquipmentPages(folder, 7, previous, kToday);
    EXPECT_EQ(r.outcome, ShowOutcome::DamagedImage);
    EXPECT_FALSE(r.message.isEmpty());
    EXPECT_FALSE(r.rewritten);
    // A damaged image is left byte for byte as found, and the pages fall back to values that are
    // not the previous client's.
    EXPECT_EQ(env.readFile("work/LOC07/CONFIGURACION"), damaged);
    EXPECT_EQ(r.values.txtMaestra, "46802");  // not the previous client's key

    // A table that fails its check: no image is read or written, the pages are cleared.
    QByteArray bad = withTblChecksum("W" + QByteArray(60, '0'));
    // Changed after the checksum was worked out, so the stored sum no longer fits the content.
    bad[2] = '1';
    env.writeFile("work/LOC07/" + tblFileName(kToday), unscrambleTbl(bad));
    // Without this removal the damaged image from above would still be there, and the last check
    // could not tell whether the show had written one.
    QFile::remove(folder + "/CONFIGURACION");
    r = showEquipmentPages(folder, 7, previous, kToday);
    EXPECT_EQ(r.outcome, ShowOutcome::CarrierTableFailed);
    EXPECT_EQ(r.message, "Falla de Checksum.");
    // The cells are empty here, not set to defaults as they are after a damaged image.
    EXPECT_TRUE(r.values.txtMaestra.isEmpty());
    EXPECT_TRUE(r.values.SGSaldo.cell(0, 1).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folder + "/CONFIGURACION"));
}

TEST(EquipmentFiles, ImageWithoutMarkerIsRewrittenInTheCurrentLayout) {
    yarvo::test::TempEnv env;
    const QString folder = env.workingFolder() + "LOC07";
    // Cutting at 700 drops the marker, which starts at 987, but keeps the key at 321 to 325.
    QByteArray older = normaliseImage({}, 7).image.left(700);
    older.replace(321, 5, "11111");
    env.writeFile("work/LOC07/CONFIGURACION", older);
    const EquipmentShowResult r = showEquipmentPages(folder, 7, defaultValues(99), kToday);
    EXPECT_EQ(r.outcome, ShowOutcome::Shown);
    EXPECT_TRUE(r.message.isEmpty());
    EXPECT_TRUE(r.rewritten);
    // The key survives the conversion, so the old bytes were read before the image grew from 700
    // to 997.
    EXPECT_EQ(r.values.txtMaestra, "11111");
    const QByteArray now = env.readFile("work/LOC07/CONFIGURACION");
    EXPECT_EQ(now.size(), 997);
    EXPECT_TRUE(now.endsWith("REDISCADOR"));
    // One conversion is enough: the rewritten image is accepted as it stands.
    EXPECT_FALSE(showEquipmentPages(folder, 7, r.values, kToday).rewritten);
}
