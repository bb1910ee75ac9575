// config.ini rewrites: every line not changed stays in its place, and the
// file holding the installation's passwords is readable by its owner only.
#include <gtest/gtest.h>

#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <QFile>

#include <sys/stat.h>

using namespace yarvo;

namespace {
// Masks off the file type and keeps the permission bits with setuid, setgid and sticky: a regular
// file of mode 0600 has st_mode 0100600 and comes back as 0600.
mode_t modeOf(const QString &path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 07777;
}
}  // namespace

TEST(IniFileRewrite, KeepsEveryUnchangedLineInPlace) {
    const QByteArray before = "; installation of the central office\r\n"
                              "[Directorio]\r\n"
                              "# folder of the data\r\n"
                              "Dirbase = /srv/yarvo/\r\n"
                              "\r\n"
                              "[Instalacion]\r\n"
                              "AdminPassword=907\r\n"
                              "; the account below is the factory one\r\n"
                              "FtpPassword=quintara\r\n"
                              "\r\n"
                              "; reports\r\n"
                              "[Reportes]\r\n"
                              "Desde=01/01/2024\r\n";
    // The expected bytes are built by replacing text inside the original, so a line that no
    // replacement names has to come out byte for byte the same, comments and CR LF ends included.
    // Each change runs on an IniFile freshly loaded from the original.
    struct Case {
        const char *what;
        std::function<void(IniFile &)> change;
        QByteArray after;
    } cases[] = {
        {"nothing changed", [](IniFile &) {}, before},
        {"a value changed: the key keeps its spelling and spacing",
         [](IniFile &i) { i.setValue("directorio", "DIRBASE", "/data/"); },
         QByteArray(before).replace("Dirbase = /srv/yarvo/", "Dirbase =/data/")},
        {"a key added: after the section's last key, before the comments of the next one",
         [](IniFile &i) { i.setValue("Instalacion", "ZipLimitMiB", "256"); },
         QByteArray(before).replace("FtpPassword=quintara\r\n", "FtpPassword=quintara\r\nZipLimitMiB=256\r\n")},
        {"keys added to two sections, then a value changed below them",
         [](IniFile &i) {
             // Both additions push the lines below them down, so Desde sits two lines lower by the
             // time the third call looks for it. A line position remembered from loading would
             // then point at the wrong line.
             i.setValue("Directorio", "Otro", "1");
             i.setValue("Instalacion", "FtpPort", "21");
             i.setValue("Reportes", "Desde", "02/02/2024");
         },
         QByteArray(before)
             .replace("Dirbase = /srv/yarvo/\r\n", "Dirbase = /srv/yarvo/\r\nOtro=1\r\n")
             .replace("FtpPassword=quintara\r\n", "FtpPassword=quintara\r\nFtpPort=21\r\n")
             .replace("Desde=01/01/2024", "Desde=02/02/2024")},
        {"a section added at the end", [](IniFile &i) { i.setValue("Nueva", "k", "v"); },
         before + "\r\n[Nueva]\r\nk=v\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempEnv env;
        env.writeFile("config.ini", before);
        IniFile ini(env.path("config.ini"));
        // The space after the equals sign belongs to the value, while the one before it is not
        // part of the key. That is why setting /data/ above gives "Dirbase =/data/", with the
        // first space kept and the second gone.
        EXPECT_EQ(ini.value("Directorio", "Dirbase"), QStringLiteral(" /srv/yarvo/"));
        EXPECT_FALSE(ini.contains("Directorio", "# folder of the data"));
        c.change(ini);
        ini.save();
        EXPECT_EQ(env.readFile("config.ini"), c.after);
        // What was written reads back with the same values.
        const IniFile again(env.path("config.ini"));
        for (const QString &s : ini.sections())
            for (const QString &k : ini.keys(s)) EXPECT_EQ(again.value(s, k), ini.value(s, k)) << k.toStdString();
    }
}

TEST(IniFileRewrite, WritesOwnerOnly) {
    test::TempEnv env;
    // The two starting points differ: new.ini does not exist until save creates it, open.ini is
    // already there with mode 0644. Both must end at 0600, so saving may not carry over the mode
    // of the file it replaces.
    for (const char *name : {"new.ini", "open.ini"}) {
        SCOPED_TRACE(name);
        const QString path = env.path(name);
        if (QByteArray(name) == "open.ini") {
            env.writeFile(name, "[Instalacion]\r\nFtpPassword=quintara\r\n");
            ::chmod(QFile::encodeName(path).constData(), 0644);
        }
        IniFile ini(path);
        ini.setValue("Instalacion", "AdminPassword", "907");
        ini.save();
        EXPECT_EQ(modeOf(path), mode_t(0600));
    }
}
