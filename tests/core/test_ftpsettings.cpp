// FTP settings file FTP.TCP: reading with and without a file, writing the export.
#include <gtest/gtest.h>

#include "core/FtpSettings.h"
#include "core/ScrambledFile.h"
#include "platform/WordFile.h"
#include "support/TestSupport.h"

#include <QFile>

using namespace yarvo;

namespace {
struct FtpSettingsTest : ::testing::Test {
    test::TempEnv env;
    // Puts back the default key word source, since an override is not tied to the fixture and
    // would reach later tests.
    void TearDown() override { setKeyWordSourceForTests(nullptr); }
    QString workFile() const { return env.workingFolder() + "FTP.TCP"; }
};
}  // namespace

// With no FTP.TCP in the working folder, server and username come from config.ini and the other
// five are built-in values, capitalised differently from those SetFtpSetting writes.
TEST_F(FtpSettingsTest, WithoutFileGivesDefaultsAndCreatesNothing) {
    env.writeFile("prog/config.ini",
                  "[Instalacion]\r\nFtpServer=ftp.central.example\r\nFtpUser=oficina@central.example\r\n");
    const struct {
        const char *key;
        const char *value;
    } cases[] = {{"server", "ftp.central.example"},
                 {"username", "oficina@central.example"},
                 {"password", "quintara"},
                 {"dirtablas", "Tablas"},
                 {"dirtrafico", "Trafico"},
                 {"dirupgrade", "Upgrade"},
                 {"denominacion", "Yarvo Comunicaciones S.R.L."}};
    for (const auto &c : cases) EXPECT_EQ(GetFtpSetting(QString::fromUtf8(c.key)), QString::fromUtf8(c.value));
    // Starts with a known text, since an unrecognised key leaves the caller's variable as it was
    // instead of emptying it.
    QString v = "kept";
    GetFtpSetting("Server", v);  // keys compare with regard to case
    EXPECT_EQ(v, "kept");
    EXPECT_FALSE(QFile::exists(workFile()));
}

TEST_F(FtpSettingsTest, SetCreatesFileWithCreationValuesOwnerOnly) {
    const QString target = env.root() + "export/FTP.TCP";
    QDir().mkpath(env.root() + "export");
    SetFtpSetting(target, "server", "ftp.example.org");
    ASSERT_TRUE(QFile::exists(target));
    // Seven slots of 11 words, one key word and ten words of four characters, take words 0 to 76;
    // 24 zero words follow, so 77 + 24 = 101 words of four bytes, 404 bytes.
    EXPECT_EQ(QFile(target).size(), 101 * 4);
    EXPECT_EQ(QFile::permissions(target) & 0x0077, 0);
    // The getters read the file in the working folder, so the export is copied there. QFile::copy
    // does not overwrite, so no FTP.TCP may exist there yet.
    QFile::copy(target, workFile());
    EXPECT_EQ(GetFtpSetting("server"), "ftp.example.org");
    EXPECT_EQ(GetFtpSetting("username"), "yarvo");
    EXPECT_EQ(GetFtpSetting("password"), "quintara");
    EXPECT_EQ(GetFtpSetting("dirtablas"), "tablas");
    EXPECT_EQ(GetFtpSetting("dirtrafico"), "trafico");
    EXPECT_EQ(GetFtpSetting("dirupgrade"), "upgrade");
    EXPECT_EQ(GetFtpSetting("denominacion"), "Yarvo");
    for (quint32 w : WordFile(target).read(77, 24)) EXPECT_EQ(w, 0u);
}

TEST_F(FtpSettingsTest, ValuesTrimTrailingBlanksCutAt40AndKeepOtherSlots) {
    // A zero slot has key 0 and decodes to control characters, which are trimmed away like
    // trailing blanks.
    std::vector<quint32> zero(101, 0);
    WordFile(workFile()).writeAllAtomic(zero);
    EXPECT_EQ(GetFtpSetting("dirtablas"), "");  // never written slot reads empty

    setKeyWordSourceForTests([] { return 3u; });
    SetFtpSetting(workFile(), "server", "  host  ");
    const QString long45 = QString("0123456789").repeated(4) + "ABCDE";
    SetFtpSetting(workFile(), "denominacion", long45);
    EXPECT_EQ(GetFtpSetting("server"), "  host");
    EXPECT_EQ(GetFtpSetting("denominacion"), long45.left(40));
    EXPECT_EQ(GetFtpSetting("dirtablas"), "");  // other slots untouched

    const auto first = WordFile(workFile()).read(0, 11);
    // Same text under key 44 instead of 3: the stored words differ and the text read back does
    // not.
    setKeyWordSourceForTests([] { return 44u; });
    SetFtpSetting(workFile(), "server", "  host  ");
    const auto second = WordFile(workFile()).read(0, 11);
    EXPECT_NE(first, second);
    EXPECT_EQ(GetFtpSetting("server"), "  host");

    const QByteArray before = env.readFile("work/FTP.TCP");
    SetFtpSetting(workFile(), "other", "x");
    EXPECT_EQ(env.readFile("work/FTP.TCP"), before);
}

TEST_F(FtpSettingsTest, ExportWritesAFreshFileReplacingTheOld) {
    const QString target = env.root() + "FTP.TCP";
    // 600 bytes is longer than the 404 of a settings file, so the size check shows that no old
    // content is left behind. The read right for others must go too.
    env.writeFile("FTP.TCP", QByteArray(600, 'x'));
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    // Values go in the order of ftpSettingKeys(). The last is padded to 24 characters and reads
    // back without the padding.
    writeFtpSettingsFile(target, {"srv", "usr", "pw", "c/tablas", "c/trf", "c/upg", "EMPRESA" + QString(17, ' ')});
    EXPECT_EQ(QFile(target).size(), 101 * 4);
    EXPECT_EQ(QFile::permissions(target) & 0x0077, 0);
    QFile::copy(target, workFile());
    const QStringList expected{"srv", "usr", "pw", "c/tablas", "c/trf", "c/upg", "EMPRESA"};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(GetFtpSetting(ftpSettingKeys()[i]), expected[i]);
}
