/*
 * Checks the layout of PASSWORD.TCP and the login rules that rest on it. The file is 1001 words: a
 * key word, five account fields, ten user records of four fields, a second key word, four blank
 * words, the startup mark and zeros to the end. UserFileContents carries it between readUserFile
 * and rewriteUserFile, and findLoginSlot and rightsGrant work on the padded texts of the user
 * records.
 */
#include <gtest/gtest.h>

#include "core/FieldScrambler.h"
#include "core/ScrambledFile.h"
#include "core/Session.h"
#include "core/UserFile.h"
#include "platform/Errors.h"
#include "platform/WordFile.h"
#include "support/TestSupport.h"

#include <QFile>

using namespace yarvo;

namespace {
// Joins the six four-character words of one field into its 24 characters, padding included.
QString wordsText(const std::vector<quint32> &w, int first, quint32 key) {
    QString s;
    for (int i = 0; i < 6; ++i) s += DecodeField(w[first + i], key);
    return s;
}
// Holds the key word fixed for the life of the object. The destructor takes the override away even
// when an ASSERT leaves the test early.
struct FixedKey {
    explicit FixedKey(quint32 k) {
        setKeyWordSourceForTests([k] { return k; });
    }
    ~FixedKey() { setKeyWordSourceForTests({}); }
};
}  // namespace

TEST(UserFile, NewFileHasTheSpecifiedWords) {
    test::TempEnv env;
    FixedKey key(42);
    const QString path = env.workingFolder() + "PASSWORD.TCP";
    createUserFile(path, true);
    EXPECT_EQ(QFile(path).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    const auto w = WordFile(path).readAll();
    ASSERT_EQ(w.size(), 1001u);
    EXPECT_EQ(w[0], 42u);
    EXPECT_EQ(wordsText(w, 1, 42), "URL" + QString(21, ' '));
    EXPECT_EQ(wordsText(w, 7, 42), "USUARIO" + QString(17, ' '));
    EXPECT_EQ(wordsText(w, 19, 42), "\\" + QString(23, ' '));
    EXPECT_EQ(wordsText(w, 25, 42), "EMPRESA" + QString(17, ' '));
    const QString pw = wordsText(w, 13, 42).trimmed();
    EXPECT_EQ(pw.size(), 8);
    EXPECT_EQ(pw, pw.toUpper());
    EXPECT_EQ(wordsText(w, 31, 42), padTo24("MAESTRA"));
    EXPECT_EQ(wordsText(w, 37, 42), padTo24("907"));
    EXPECT_EQ(wordsText(w, 43, 42), padTo24("123456"));
    EXPECT_EQ(wordsText(w, 49, 42), padTo24("Null"));
    // User records take 24 words from word 31, and a field takes six: slot 2 starts at 31 + 24 =
    // 55, and the last field of slot 10 at 31 + 216 + 18 = 265, ending at 270, just before the
    // second key word.
    for (int slot = 2; slot <= 10; ++slot)
        for (int field = 0; field < 4; ++field)
            EXPECT_EQ(wordsText(w, 31 + 24 * (slot - 1) + 6 * field, 42), padTo24("Null")) << slot << ' ' << field;
    EXPECT_EQ(w[271], 42u);
    for (int i = 272; i < 276; ++i) EXPECT_EQ(DecodeField(w[i], 42), "    ");
    for (int i = 276; i <= 1000; ++i) ASSERT_EQ(w[i], 0u) << i;
}

TEST(UserFile, RewriteKeepsReservedFieldsAndClearsStartupMark) {
    test::TempEnv env;
    const QString path = env.workingFolder() + "PASSWORD.TCP";
    createUserFile(path, true);
    // The mark must be set first, or the zero after the rewrite would prove nothing: a new file
    // has zero there as well.
    writeStartupMark(path);
    EXPECT_EQ(WordFile(path).readWord(276), 6u);
    UserFileContents c = readUserFile(path);
    c.users[1] = {padTo24("ANA"), padTo24("x"), padTo24("3"), padTo24("keep")};
    c.company = QString(30, 'C');  // cut to 24
    rewriteUserFile(path, c);
    EXPECT_EQ(WordFile(path).readWord(276), 0u);
    const UserFileContents r = readUserFile(path);
    EXPECT_EQ(r.users[1].reserved, padTo24("keep"));
    EXPECT_EQ(r.company, QString(24, 'C'));
    EXPECT_EQ(r.users[0].name, padTo24("MAESTRA"));
}

TEST(UserFile, AccountReaderRemovesBlanksAndShortFileFails) {
    test::TempEnv env;
    const QString path = env.workingFolder() + "PASSWORD.TCP";
    createUserFile(path, false);
    UserFileContents c = readUserFile(path);
    // ReadPasswordTcpField takes out blanks inside the text too, not just the padding at its end.
    c.ftpAddress = "ftp.example. net";
    rewriteUserFile(path, c);
    EXPECT_EQ(ReadPasswordTcpField("direccion"), "ftp.example.net");
    EXPECT_EQ(ReadPasswordTcpField("carpeta"), "\\");
    // 400 bytes are 100 words of the 1001, so reading must throw rather than return part of the
    // accounts.
    QFile::resize(path, 400);
    EXPECT_THROW(readUserFile(path), FileError);
}

TEST(Login, MatcherTable) {
    std::array<UserAccount, kUserSlots> users;
    // An unused slot holds Null in its name and password, so typing Null for either must be
    // refused although the texts would match.
    for (auto &u : users) u = {padTo24("Null"), padTo24("Null"), padTo24("Null"), padTo24("Null")};
    users[0] = {padTo24("MAESTRA"), padTo24("907"), padTo24("123456"), padTo24("Null")};
    users[3] = {padTo24("ANA"), padTo24("pw"), padTo24("3"), padTo24("Null")};
    users[5] = {padTo24("ANA"), padTo24("pw"), padTo24("5"), padTo24("Null")};
    const struct {
        QString name, password;
        int slot;
    } cases[] = {
        {"MAESTRA", "907", 0},         {"MAESTRA   ", "907", 0},  // padding is blanks, so trailing blanks match
        {"maestra", "907", -1},                                   // letter case counts
        {"MAESTRA", "908", -1},        {"ANA", "pw", 3},          // first matching slot
        {"Null", "Null", -1},          {"Null  ", "x", -1},      {"x", "Null", -1},
        {" MAESTRA", "907", -1},        // leading blanks count
        {QString(25, 'A'), "907", -1},  // longer than 24 never matches
    };
    for (const auto &c : cases) EXPECT_EQ(findLoginSlot(users, c.name, c.password), c.slot) << c.name.toStdString();
}

TEST(Login, RightsAreDigitsAnywhere) {
    EXPECT_TRUE(rightsGrant(padTo24(" 5  1"), '5'));
    EXPECT_TRUE(rightsGrant(padTo24(" 5  1"), '1'));
    EXPECT_FALSE(rightsGrant(padTo24(" 5  1"), '2'));
    EXPECT_FALSE(rightsGrant(padTo24("Null"), '1'));
    EXPECT_TRUE(rightsGrant("66", '6'));
    EXPECT_FALSE(rightsGrant("66", '3'));
    // hasRight looks in the session's stored text, which setUserRights must fill first.
    session::setUserRights(padTo24("35"));
    EXPECT_TRUE(session::hasRight('3'));
    EXPECT_FALSE(session::hasRight('6'));
}
