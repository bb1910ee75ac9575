// The FTP settings file for the field software and the hand-off to the
// telesupervision program.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>

#include "comm/FtpSettingsExport.h"
#include "comm/Handoff.h"
#include "core/ActivityLog.h"
#include "core/FtpSettings.h"
#include "core/UserFile.h"
#include "platform/Errors.h"
#include "platform/WordFile.h"
#include "support/EventWait.h"
#include "support/TestSupport.h"

using namespace yarvo;
using namespace yarvo::comm;

namespace {

// Only the nine permission bits are kept, so the result compares directly with 0600. A file that
// cannot be examined gives -1, which equals no real mode.
int modeOf(const QString &path) {
    struct stat st {};
    return ::stat(path.toLocal8Bit().constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
}

// The address, user and password carry blanks on purpose: they must come out without them, "
// ftp.example .com" as "ftp.example.com". The company keeps its inner blank, and only the folder
// varies between callers.
void writeUserFile(const yarvo::test::TempEnv &env, const QString &folder) {
    UserFileContents c = defaultUserFile();
    c.ftpAddress = QStringLiteral(" ftp.example .com");
    c.ftpUser = QStringLiteral("cen tral");
    c.ftpPassword = QStringLiteral("pa ss");
    c.ftpFolder = folder;
    c.company = QStringLiteral("Yarvo SA");
    rewriteUserFile(env.workingFolder() + "PASSWORD.TCP", c);
}

TEST(FtpSettingsExportTest, ValuesFromTheUserFileAndTheFolderRule) {
    const struct {
        const char *carpeta;
        // One leading separator is dropped, blanks go, and a backslash is added unless the folder
        // already ends in a separator: "/a b" becomes "ab\", while "oficinas/" keeps its own
        // slash. A single character such as "x" counts as no folder.
        const char *prefix;
    } cases[] = {{"\\oficinas", "oficinas\\"}, {"oficinas/", "oficinas/"}, {"x", ""}, {"", ""}, {"/a b", "ab\\"}};
    for (const auto &c : cases) {
        // A new environment for each case keeps one case's user file from answering for the next.
        yarvo::test::TempEnv env;
        writeUserFile(env, QString::fromLatin1(c.carpeta));
        const QStringList v = ftpExportValues(env.workingFolder());
        const QString p = QString::fromLatin1(c.prefix);
        EXPECT_EQ(v, QStringList({"ftp.example.com", "central", "pass", p + "tablas", p + "trf", p + "upg",
                                  QStringLiteral("Yarvo SA").leftJustified(24)}))
            << c.carpeta;
    }
    // No user file is written here, and that must raise an error instead of giving empty settings.
    yarvo::test::TempEnv env;
    EXPECT_THROW(ftpExportValues(env.workingFolder()), FileError);
}

TEST(FtpSettingsExportTest, ExportWritesAPrivateFileTheReaderUnderstands) {
    yarvo::test::TempEnv env;
    writeUserFile(env, QStringLiteral("\\oficinas"));
    const QStringList values = ftpExportValues(env.workingFolder());
    // Written where the working folder's reader finds it.
    const QString path = env.workingFolder() + "FTP.TCP";
    writeFtpExport(path, FtpLayout::UserFolder, env.workingFolder(), values);
    // 101 words of four bytes, 404 bytes in all, whatever the length of the values.
    EXPECT_EQ(QFileInfo(path).size(), 101 * 4);
    EXPECT_EQ(modeOf(path), 0600);
    for (int i = 0; i < ftpSettingKeys().size(); ++i)
        EXPECT_EQ(GetFtpSetting(ftpSettingKeys()[i]), values[i].trimmed());

    // An existing file keeps the words outside the seven slots.
    WordFile(path).writeWord(100, 0xDEADBEEF);
    // The second export goes over the marked file: the marker must survive and the settings must
    // still read back.
    writeFtpExport(path, FtpLayout::UserFolder, env.workingFolder(), values);
    EXPECT_EQ(WordFile(path).readWord(100), 0xDEADBEEFu);
    EXPECT_EQ(GetFtpSetting("dirtrafico"), QString("oficinas\\trf"));

    // Fixed folders copy the prepared file.
    env.writeFile("work/TCP.TCP", "prepared settings");
    const QString other = env.path("carried.tcp");
    // The values are passed here too, but this layout must ignore them: the result is byte for
    // byte the content of TCP.TCP, and it is just as private.
    writeFtpExport(other, FtpLayout::FixedFolders, env.workingFolder(), values);
    EXPECT_EQ(env.readFile("carried.tcp"), "prepared settings");
    EXPECT_EQ(modeOf(other), 0600);
}

class HandoffTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The closing slash is needed because the paths below are joined by plain concatenation.
        telesup = env.path("telesup/");
        // The hand-off file TELYARVO.WIN is written into this folder.
        QDir().mkpath(telesup + "TABLAS");
        env.writeFile("prog/config.ini",
                      ("[Instalacion]\r\nTelesupFolder=" + telesup + "\r\nTelesupProgram=pmain.sh\r\n").toUtf8());
        // The fake program keeps a copy of the hand-off file it was given.
        env.writeFile("telesup/pmain.sh", "#!/bin/sh\ncd \"$(dirname \"$0\")\" && cp TABLAS/TELYARVO.WIN seen.txt\n");
        QFile::setPermissions(telesup + "pmain.sh", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    yarvo::test::TempEnv env;
    QString telesup;
};

TEST_F(HandoffTest, TablesAndTrafficFoldersReachTheProgram) {
    QDir().mkpath(env.workingFolder() + "TABLAS/CENTRO");
    bool ended = false;
    // The empty runner leaves the start to the hand-off itself, so the fake script really runs.
    ASSERT_TRUE(handOffTableFolder(env.workingFolder(), "CENTRO", {}, [&] { ended = true; }));
    // The script ends after the call has returned, so its copy may be read only once the callback
    // has come.
    ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    EXPECT_FALSE(handOffRunning());
    // The file has two lines: the first names a table folder, the second a client folder, and the
    // unused one stays empty.
    EXPECT_EQ(env.readFile("telesup/seen.txt"), (env.workingFolder() + "TABLAS/CENTRO\r\n\r\n").toUtf8());

    QDir().mkpath(env.workingFolder() + "loc07");
    // Without this reset the next wait would end at once on the first program's result.
    ended = false;
    // Office "7" must find the folder "loc07", its number padded to two digits.
    ASSERT_TRUE(handOffClientFolder(env.workingFolder(), "7", {}, [&] { ended = true; }));
    ASSERT_TRUE(test::waitUntil([&] { return ended; }));
    EXPECT_EQ(env.readFile("telesup/seen.txt"), ("\r\n" + env.workingFolder() + "loc07\r\n").toUtf8());
    const auto log = readLogEntries(env.workingFolder() + "Log.dat");
    // Two hand-offs, one entry: only the client listing is logged.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].kind, "L");
    EXPECT_EQ(log[0].office, "7");
    EXPECT_EQ(log[0].text, "Listado en proceso [DAW]");
}

TEST_F(HandoffTest, ASecondHandOffIsRefusedWhileTheProgramRuns) {
    const QString wf = env.workingFolder();
    QDir().mkpath(wf + "TABLAS/CENTRO");
    QDir().mkpath(wf + "loc07");
    int runs = 0;
    // Holds the first program's end callback, so the test decides when that program ends.
    std::function<void()> endFirst;
    // This runner ends its program within the call, so it leaves nothing running behind it; its
    // count shows whether a refused hand-off started anything.
    const ProgramRunner count = [&](const QString &, std::function<void()> ended) { ++runs, ended(); };
    // The first program runs on after the hand-off has returned; the windows
    // take clicks meanwhile and both items are chosen again.
    const ProgramRunner first = [&](const QString &, std::function<void()> ended) { ++runs, endFirst = ended; };
    int firstEnded = 0;
    ASSERT_TRUE(handOffTableFolder(wf, "CENTRO", first, [&] { ++firstEnded; }));
    EXPECT_TRUE(handOffRunning());
    EXPECT_FALSE(handOffClientFolder(wf, "7", count));
    EXPECT_FALSE(handOffTableFolder(wf, "CENTRO", count));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(firstEnded, 0);
    // The refused hand-offs must not overwrite the file the running program was given.
    EXPECT_EQ(env.readFile("telesup/TABLAS/TELYARVO.WIN"), (wf + "TABLAS/CENTRO\r\n\r\n").toUtf8());
    EXPECT_FALSE(QFile::exists(wf + "Log.dat")) << "the refused listing logs nothing";

    // Once the program ended the next hand-off runs.
    endFirst();
    EXPECT_EQ(firstEnded, 1);
    EXPECT_FALSE(handOffRunning());
    EXPECT_TRUE(handOffClientFolder(wf, "7", count));
    EXPECT_EQ(runs, 2);
}

TEST_F(HandoffTest, NothingHappensWithoutTheFolderOrWithUnsafeInput) {
    int runs = 0;
    const ProgramRunner count = [&](const QString &, std::function<void()> ended) { ++runs, ended(); };
    // An empty office is turned down quietly with false, while a table name that climbs out of its
    // folder and an office that is no number raise errors.
    EXPECT_FALSE(handOffClientFolder(env.workingFolder(), "", count));
    EXPECT_THROW(handOffTableFolder(env.workingFolder(), "../x", count), YarvoError);
    try {
        handOffClientFolder(env.workingFolder(), "7a", count);
        ADD_FAILURE() << "an office that is no number is refused";
    } catch (const YarvoError &e) {
        EXPECT_EQ(e.message(), QString::fromUtf8("'7a' no es un número entero válido"));  // said in Spanish
    }
    EXPECT_FALSE(QFile::exists(telesup + "TABLAS/TELYARVO.WIN"));
    EXPECT_EQ(readLogEntries(env.workingFolder() + "Log.dat").size(), 1u);  // the entry comes first

    // The configuration still names the folder, which is now gone: both hand-offs return false
    // without raising.
    QDir(telesup).removeRecursively();
    EXPECT_FALSE(handOffTableFolder(env.workingFolder(), "CENTRO", count));
    EXPECT_FALSE(handOffClientFolder(env.workingFolder(), "7", count));
    EXPECT_EQ(runs, 0);
    // The count has not moved, so this time the client hand-off gave up before writing its entry.
    EXPECT_EQ(readLogEntries(env.workingFolder() + "Log.dat").size(), 1u);
}

}  // namespace
