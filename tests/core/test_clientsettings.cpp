// Client settings file Telyarvo.TCP, number and money conversions, control.win.
#include <gtest/gtest.h>

#include "core/ClientSettings.h"
#include "core/FieldScrambler.h"
#include "core/ModificationLog.h"
#include "core/ScrambledFile.h"
#include "platform/Cp1252.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/WordFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <limits>

using namespace yarvo;

namespace {

// Pins everything that would differ between runs: the log's user, clock and locale, and the key
// word used for the password. This lets the tests compare whole log lines and stored words
// exactly. Each test gets its own TempEnv, so no settings file or log carries over.
struct ClientSettingsTest : ::testing::Test {
    test::TempEnv env;
    void SetUp() override {
        // Reset runs before the setters so that it can't undo the sources they install.
        resetModificationLogForTests();
        // The trailing spaces matter: the log writes the user as given, and
        // ControlWinLineIsCp1252WithCrLf compares them byte for byte.
        setModificationLogUser([] { return QStringLiteral("MAESTRA                 "); });
        setModificationLogClock([] { return QDateTime(QDate(2024, 3, 5), QTime(15, 7, 9)); });
        setModificationLogLocale(QLocale(QLocale::Spanish, QLocale::Spain));
        setKeyWordSourceForTests([] { return 17u; });
    }
    void TearDown() override {
        resetModificationLogForTests();
        setKeyWordSourceForTests(nullptr);
    }
    // Creates the client folder but no settings file in it. The returned path ends in a slash, so
    // callers append the file name directly.
    QString folder(const QString &name) {
        QDir().mkpath(env.workingFolder() + name);
        return env.workingFolder() + name + "/";
    }
    // A log that doesn't exist counts as no lines, so tests can check that nothing was logged
    // without first checking for the file.
    QStringList logLines() {
        const QString p = env.workingFolder() + "control.win";
        return QFile::exists(p) ? readTextLines(p) : QStringList();
    }
    // The value starts as "untouched", so a key that leaves the output alone can be told from one
    // that reads as empty. The returned bool is dropped here; MissingFolderDoesNothing checks it.
    QString get(const QString &key, int office) {
        QString v = "untouched";
        GetClientSetting(key, office, v);
        return v;
    }
};

}  // namespace

TEST(ClientSettingsConversions, DecimalToScaledTable) {
    // Only a point separates decimals. Reading stops at the first other character, so "1,5" gives
    // 1, scaled to 1000, and "7.25.9" gives 7250. Spaces are skipped even inside the number, a
    // plus sign yields 0, and surplus decimals are cut rather than rounded ("0.0009" gives 0).
    // Values too large for 64 bits stop at the maximum instead of wrapping.
    const struct {
        const char *text;
        int decimals;
        qint64 expected;
    } cases[] = {
        {"46.2871", 3, 46287},
        {"-0.5", 3, -500},
        {"1,5", 3, 1000},
        {" 12 . 5", 3, 12500},
        {"abc", 3, 0},
        {"7.25.9", 3, 7250},
        {"+5", 3, 0},
        {"", 3, 0},
        {"-", 3, 0},
        {".5", 3, 500},
        {"0.0009", 3, 0},
        {"0.05", 3, 50},
        {"1000000.5", 3, 1000000500},
        {"12", 0, 12},
        {"1.5", 2, 150},
        {"--5", 3, 0},
        {"99999999999999999999", 0, std::numeric_limits<qint64>::max()},
        {"9223372036854775808", 0, std::numeric_limits<qint64>::max()},
        {"-9223372036854775807", 0, -std::numeric_limits<qint64>::max()},
        {"000123", 3, 123000},
    };
    for (const auto &c : cases) EXPECT_EQ(DecimalToScaled(QString::fromUtf8(c.text), c.decimals), c.expected) << c.text;
}

TEST(ClientSettingsConversions, MoneyTextTable) {
    // Amounts are in thousandths. A negative amount smaller than one unit has no zero before the
    // point: -50 gives "-.050" while 50 gives "0.050". The smallest qint64 is included because its
    // magnitude doesn't fit in a qint64, so plain negation would overflow.
    const struct {
        qint64 v;
        const char *text;
    } cases[] = {{0, "0.000"},
                 {50, "0.050"},
                 {500, "0.500"},
                 {46287, "46.287"},
                 {-50, "-.050"},
                 {-500, "-.500"},
                 {-1500, "-1.500"},
                 {1000, "1.000"},
                 {-1000, "-1.000"},
                 {999, "0.999"},
                 {1000000500, "1000000.500"},
                 {std::numeric_limits<qint64>::min(), "-9223372036854775.808"}};
    for (const auto &c : cases) EXPECT_EQ(MoneyText(c.v), QString::fromUtf8(c.text)) << c.v;
}

TEST(ClientSettingsConversions, ParseIntegerTable) {
    // Leading spaces are accepted but trailing ones make the whole text 0, as does any character
    // that isn't part of an integer. Out-of-range text also gives 0, unlike DecimalToScaled, which
    // stops at the limit.
    const struct {
        const char *text;
        qint32 expected;
    } cases[] = {{"12", 12},        {"  12", 12},
                 {"-3", -3},        {"+7", 7},
                 {"x", 0},          {"12 ", 0},
                 {"", 0},           {"2147483647", 2147483647},
                 {"2147483648", 0}, {"-2147483648", std::numeric_limits<qint32>::min()},
                 {"1.5", 0},        {"-", 0}};
    for (const auto &c : cases) EXPECT_EQ(ParseInteger(QString::fromUtf8(c.text)), c.expected) << c.text;
    EXPECT_EQ(ParseInt64("-9223372036854775808"), std::numeric_limits<qint64>::min());
    EXPECT_EQ(ParseInt64("9223372036854775808"), 0);
}

TEST(ClientSettingsConversions, MoneyWordsSplitTowardZeroAndRefuseWhatDoesNotFit) {
    qint32 h = 0, l = 0;
    // The words are quotient and remainder by 1000000000, so the high word counts millions of
    // units and the low word the remaining thousandths: 1000000500 gives 1 and 500.
    splitMoney(1000000500, h, l);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(l, 500);
    // Both words carry the sign. Rounding down instead would give -2 and 999999500, a pair of
    // mixed signs that clientSettingsFileFault refuses.
    splitMoney(-1000000500, h, l);
    EXPECT_EQ(h, -1);
    EXPECT_EQ(l, -500);
    EXPECT_EQ(joinMoney(-1, -500), -1000000500);
    // The quotient here is 9223372036, above the 2147483647 that a signed 32-bit word can hold.
    EXPECT_THROW(splitMoney(std::numeric_limits<qint64>::max(), h, l), YarvoError);
}

TEST_F(ClientSettingsTest, MissingFileReadsAsDefaultsAndOnlyAWriteCreatesIt) {
    const QString f = folder("LOC07");
    const QString path = f + "Telyarvo.TCP";
    // Reading never creates the file: the defaults come back, the folder stays as it was.
    const struct {
        // The password is padded with spaces to 16 characters, five digits plus eleven spaces
        // here. The unknown key keeps the value get() started with. The same table is used again
        // after the write, to show that a new file holds the same defaults.
        const char *key;
        QString value;
    } defaults[] = {
        {"password", "90817" + QString(11, ' ')},
        {"numero ultimo resumen", "1"},
        {"numero ultimo registro *.trf", "1"},
        {"M_intDecimal", "0"},
        {"Saldo", "0.000"},
        {"Saldo_actual", "0.000"},
        {"dias sin telesupervision", "0"},
        {"unknown key", "untouched"},
    };
    for (const auto &d : defaults) EXPECT_EQ(get(d.key, 7), d.value) << d.key;
    // Hidden entries are listed too, so a leftover temporary dot file would also fail the test.
    EXPECT_TRUE(QDir(f).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());

    // A write creates it whole with the same defaults, owner read/write only.
    SetClientSetting("Cantidad_Reintento", "4", "0007");
    ASSERT_TRUE(QFile::exists(path));
    // The file is 1001 words of four bytes, 4004 in all, and is written at full length even though
    // only one setting was given.
    EXPECT_EQ(QFile(path).size(), 1001 * 4);
    // Qt keeps each class of permission in its own hex digit, so this mask is hexadecimal, not the
    // octal of Unix modes.
    EXPECT_EQ(QFile::permissions(path) & 0x0077, 0);  // no group/other bits
    EXPECT_EQ(QFile::permissions(path) & (QFileDevice::ReadOwner | QFileDevice::WriteOwner),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    for (const auto &d : defaults) EXPECT_EQ(get(d.key, 7), d.value) << d.key;
    EXPECT_EQ(get("Cantidad_Reintento", 7), "4");
    // Only the logged write reached control.win.
    EXPECT_EQ(logLines().size(), 1);
}

TEST_F(ClientSettingsTest, FactoryEquipmentPasswordComesFromInstallationSettings) {
    // This setting replaces the built-in "90817". LOC12 has no settings file, so the password can
    // only come from here.
    env.writeFile("prog/config.ini", "[Instalacion]\r\nEquipmentPassword=55123\r\n");
    folder("LOC12");
    EXPECT_EQ(get("password", 12), "55123" + QString(11, ' '));
}

TEST_F(ClientSettingsTest, ClientFolderFoundWithoutRegardToCase) {
    folder("loc2456");
    SetClientSetting("numero ultimo resumen", "5", "2456");
    EXPECT_EQ(get("numero ultimo resumen", 2456), "5");
    EXPECT_TRUE(QFile::exists(env.workingFolder() + "loc2456/Telyarvo.TCP"));
    // An existing file spelled otherwise is used, not duplicated.
    const QString other = folder("LOC03") + "telyarvo.tcp";
    // Puts a file with a lower-case name in place first, so the write below has to find it by a
    // search that ignores case.
    createClientSettingsFile(other);
    SetClientSetting("dias sin telesupervision", "9", "0003");
    // This check needs a case-sensitive file system; elsewhere the lower-case file would answer to
    // this name as well.
    EXPECT_FALSE(QFile::exists(env.workingFolder() + "LOC03/Telyarvo.TCP"));
    EXPECT_EQ(get("dias sin telesupervision", 3), "9");
}

TEST_F(ClientSettingsTest, MissingFolderDoesNothing) {
    QString v = "kept";
    // A missing client folder is reported by the return value, with the output left as it was.
    // Writing to one is silently skipped and doesn't create the folder.
    EXPECT_FALSE(GetClientSetting("password", 5, v));
    EXPECT_EQ(v, "kept");
    SetClientSetting("dias sin telesupervision", "4", "0005");
    EXPECT_FALSE(QDir(env.workingFolder() + "LOC05").exists());
    EXPECT_TRUE(logLines().isEmpty());
    // Text that isn't an office number throws, unlike a valid number whose folder is missing.
    EXPECT_THROW(SetClientSetting("Saldo", "1", "12a"), YarvoError);
}

TEST_F(ClientSettingsTest, KeyToWordMapWithClampsDefaultsAndLogLabels) {
    const QString f = folder("LOC07");
    // The rows run in order on the same file. Counters below 1 are stored as 1, and a decimal
    // count outside 0 to 3 is stored as 3, so both "4" and "-1" give 3. The log usually repeats
    // the text as given, so "x" is logged as x although 0 is stored. For yes/no settings any
    // non-zero number logs as Sí.
    const struct {
        const char *key;
        const char *written;
        int word;  // -1: not checked by word
        qint32 stored;
        const char *readBack;
        const char *logTail;  // nullptr: no log line
    } cases[] = {
        {"inicio *.daw", "45000", 5, 45000, "45000", " Inicio Daw = 45000"},
        {"ultimo *.daw", "x", 6, 0, "0", " Fin Daw = x"},
        {"dias sin telesupervision", "-4", 7, -4, "-4", " Días sin telesupervisar = -4"},
        {"dia que se fuerza telesupervision", "36526", 8, 36526, "36526", " Día que fuerza la telesupervisión = 36526"},
        {"dia bloqueo equipo", "1", 9, 1, "1", " Día de bloqueo del equipo = 1"},
        {"cantidad lineas bloqueadas", "3", 10, 3, "3", " Cantidad de líneas bloqueadas = 3"},
        {"numero ultimo resumen", "0", 11, 1, "1", nullptr},
        {"numero ultimo resumen", "-3", 11, 1, "1", nullptr},
        {"numero ultimo registro *.trf", "x", 12, 1, "1", nullptr},
        {"numero ultimo registro *.trf", "77", 12, 77, "77", nullptr},
        {"M_intDecimal", "4", 13, 3, "3", nullptr},
        {"M_intDecimal", "-1", 13, 3, "3", nullptr},
        {"M_intDecimal", "2", 13, 2, "2", nullptr},
        {"UpGrade", "", 16, 0, "0", " Upgrade = No"},
        {"UpGrade", "2", 16, 2, "2", " Upgrade = Sí"},
        {"Synchronize", "1", 17, 1, "1", " Sincronizar = Sí"},
        {"Synchronize", "0", 17, 0, "0", " Sincronizar = No"},
        {"Cantidad_Reintento", "", 36, 0, "0", " Reintento = 0"},
        {"Tiempo_Reintento", "15", 37, 15, "15", " Periodo de Reintento = 15 Minutos"},
    };
    // Made before the file exists; the first SetClientSetting in the loop creates it. readWord
    // sees each later write through this same object.
    const WordFile file(f + "Telyarvo.TCP");
    for (const auto &c : cases) {
        const int before = int(logLines().size());
        SetClientSetting(QString::fromUtf8(c.key), QString::fromUtf8(c.written), "0007");
        // Words are read as unsigned, so the cast is needed for a stored -4 to compare equal.
        EXPECT_EQ(qint32(file.readWord(c.word)), c.stored) << c.key << " " << c.written;
        EXPECT_EQ(get(QString::fromUtf8(c.key), 7), QString::fromUtf8(c.readBack)) << c.key;
        const QStringList lines = logLines();
        if (c.logTail) {
            // Stops the test here if no line was added, since last() must not be called on an
            // empty list.
            ASSERT_EQ(lines.size(), before + 1) << c.key;
            EXPECT_TRUE(lines.last().endsWith("\tModificación del cliente 0007" + QString::fromUtf8(c.logTail)))
                << lines.last().toStdString();
        } else {
            EXPECT_EQ(lines.size(), before) << c.key;
        }
    }
    // Untouched words: reserved 18-33 stay zero.
    for (quint32 w : file.read(18, 16)) EXPECT_EQ(w, 0u);
}

TEST_F(ClientSettingsTest, MoneyRoundTripsThroughTwoWords) {
    const QString f = folder("LOC07");
    // The comma row shows that "18,50" is read as 18, losing the cents, because only a point
    // starts the decimals.
    const struct {
        const char *written;
        const char *readBack;
    } cases[] = {
        {"0.05", "0.050"}, {"-0.05", "-.050"}, {"1000000.5", "1000000.500"}, {"18,50", "18.000"}, {"-0.5", "-.500"}};
    for (const auto &c : cases) {
        // The office may be written "7" or "0007"; both reach LOC07, and the log repeats whichever
        // was given.
        SetClientSetting("Saldo", QString::fromUtf8(c.written), "7");
        EXPECT_EQ(get("Saldo", 7), QString::fromUtf8(c.readBack)) << c.written;
    }
    SetClientSetting("Saldo", "1000000.5", "7");
    // Words 14 and 15 hold the high and low parts: 1000000.5 is 1000000500 thousandths, so 1 and
    // 500.
    const auto w = WordFile(f + "Telyarvo.TCP").read(14, 2);
    EXPECT_EQ(w[0], 1u);
    EXPECT_EQ(w[1], 500u);
    EXPECT_TRUE(logLines().last().endsWith("Modificación del cliente 7 con saldo = 1000000.5"));

    // An amount the two words cannot hold is refused: nothing written, nothing logged.
    const int lines = int(logLines().size());
    // The high word stops at 2147483647 millions, and this text asks for 9999999999999.
    EXPECT_THROW(SetClientSetting("Saldo", "9999999999999999999", "7"), YarvoError);
    EXPECT_EQ(get("Saldo", 7), "1000000.500");
    EXPECT_EQ(logLines().size(), lines);

    // The current balance is the field software's: never written.
    SetClientSetting("Saldo_actual", "5", "7");
    // Unknown keys are ignored on writing without an exception or a log line.
    SetClientSetting("no such key", "5", "7");
    EXPECT_EQ(get("Saldo_actual", 7), "0.000");
    EXPECT_EQ(logLines().size(), lines);
}

TEST_F(ClientSettingsTest, PasswordIsCutRekeyedAndNeverLogged) {
    const QString f = folder("LOC07");
    SetClientSetting("password", "ABCDEFGHIJKLMNOPQRST", "0007");
    // The 20 letters are cut to the 16 that the slot holds, A to P.
    EXPECT_EQ(get("password", 7), "ABCDEFGHIJKLMNOP");
    const WordFile file(f + "Telyarvo.TCP");
    EXPECT_EQ(file.readWord(0), 17u);
    // Word 0 stores the key word that the password words are encoded with. A password write takes
    // a new one, and both must change together or the password can't be decoded.
    setKeyWordSourceForTests([] { return 42u; });
    SetClientSetting("password", "secreto9", "0007");
    EXPECT_EQ(file.readWord(0), 42u);
    EXPECT_EQ(get("password", 7), "secreto9" + QString(8, ' '));
    const QStringList lines = logLines();
    ASSERT_EQ(lines.size(), 2);
    for (const QString &l : lines) {
        // The log records that the password changed, but the line ends right after the equals
        // sign.
        EXPECT_TRUE(l.endsWith("\tModificación del cliente 0007 Password = ")) << l.toStdString();
        EXPECT_FALSE(l.contains("secreto9"));
        EXPECT_FALSE(l.contains("ABCD"));
    }
    EXPECT_FALSE(readWholeFile(env.workingFolder() + "control.win").contains("secreto9"));
}

// A settings file from elsewhere (a package on the server) replaces the
// local one only when it holds what some writer leaves. Every file the
// program's own writer makes is taken, whatever the values it was given;
// garbage of the right length is refused with what gave it away.
TEST_F(ClientSettingsTest, SettingsFileFromElsewhereTakenOnlyWithValuesAWriterLeaves) {
    const QString path = folder("LOC07") + "Telyarvo.TCP";
    struct Written {
        quint32 keyWord;
        std::vector<std::pair<QString, QString>> settings;
    };
    // The two largest balances fill both words to the limit: 2147483647999999.999 splits into
    // 2147483647 and 999999999, and the negative one into -2147483648 and -999999999. Other rows
    // give values that the writer has to adjust, such as nine decimals or a counter of -4.
    const Written written[] = {
        {0, {}},  // a new file with its defaults
        {59,
         {{"password", "Clave7Segura2024XYZ"},
          {"Saldo", "-12345.678"},
          {"M_intDecimal", "0"},
          {"UpGrade", "1"},
          {"Synchronize", ""}}},
        {17,
         {{"password", ""},
          {"Saldo", "2147483647999999.999"},
          {"M_intDecimal", "9"},
          {"numero ultimo resumen", "-4"},
          {"numero ultimo registro *.trf", "2147483647"},
          {"dias sin telesupervision", "1000000000"},
          {"cantidad lineas bloqueadas", "-2147483648"}}},
        {30,
         {{"password", QString::fromUtf8("ñandú €1 ÁÉ")},
          {"Saldo", "-2147483648999999.999"},
          {"M_intDecimal", "-1"},
          {"inicio *.daw", "45000"},
          {"ultimo *.daw", "-7"},
          {"UpGrade", "7"},
          {"Cantidad_Reintento", "x"},
          {"Tiempo_Reintento", "99999"}}},
        {5, {{"Saldo", "0.001"}, {"Saldo", "-.5"}, {"M_intDecimal", "3"}, {"numero ultimo resumen", "0"}}},
    };
    for (const Written &w : written) {
        // Each case starts from no file, so nothing set by the previous one remains.
        QFile::remove(path);
        setKeyWordSourceForTests([k = w.keyWord] { return k; });
        (void)SetClientSettings(w.settings, "7");
        const QByteArray bytes = readWholeFile(path);
        // An empty fault means the file is accepted; otherwise the text names the first thing
        // found wrong.
        EXPECT_EQ(clientSettingsFileFault(bytes), "") << "key word " << w.keyWord;
        EXPECT_TRUE(isReadableClientSettingsFile(bytes)) << "key word " << w.keyWord;
    }

    // What the field software leaves beside: the current balance, the
    // reserved words and those after them, a longer file.
    QByteArray sound = readWholeFile(path);
    // Takes the file by value and returns the changed copy, so calls can be nested and sound stays
    // intact for the later cases.
    const auto put = [](QByteArray file, int word, qint32 value) {
        putLe32(file, qsizetype(word) * 4, quint32(value));
        return file;
    };
    // Words 34 and 35 hold the current balance. The low word may reach 999999999 either way,
    // provided its sign agrees with the high word.
    QByteArray fieldSoftware = put(put(sound, 34, -3), 35, -999999999);
    // Fills every fifth word from 18 on with arbitrary numbers, negative up to word 123 and
    // positive from 128, to show that these words aren't checked.
    for (int word = 18; word < kClientSettingsWords; word += 5)
        if (word != 34 && word != 35) fieldSoftware = put(fieldSoftware, word, word * 7919 - 1000000);
    for (const QByteArray &taken : {fieldSoftware, put(put(sound, 34, 0), 35, 999999999), sound + "tail"})
        EXPECT_EQ(clientSettingsFileFault(taken), "");

    // The password slot under its key word, with a piece of its own: text
    // may be followed by control characters (a slot written in part, or not
    // at all), never interrupted by one.
    const quint32 key = getLe32(sound, 0);
    // The password takes words 1 to 4, four characters each, so piece 3 is the end of the slot.
    // Pieces must be encoded under the file's own key word to decode to the intended characters.
    const auto withPasswordPiece = [&](int piece, const QByteArray &chars) {
        return put(sound, 1 + piece, qint32(EncodeField(QString::fromLatin1(chars), key)));
    };
    QByteArray unwritten = sound;
    // Clears the key word together with the four password words, as in a file where no password
    // was ever stored.
    for (int w = 0; w < 5; ++w) unwritten = put(unwritten, w, 0);
    for (const QByteArray &taken :
         {withPasswordPiece(1, " abc"), withPasswordPiece(3, QByteArray("ab\0\0", 4)),
          put(withPasswordPiece(2, QByteArray("\0\0\0\0", 4)), 4, qint32(EncodeField(QString(4, QChar(1)), key))),
          unwritten})
        EXPECT_EQ(clientSettingsFileFault(taken), "");
    struct Damaged {
        const char *what;
        QByteArray file;
        QString fault;
    };
    // Most rows break one rule in the sound file, whose own balance of -.5 is stored as 0 and
    // -500; that is why the first balance fault shows a high word of 0. In the uniform files only
    // the first fault is reported: four x bytes read as 2021161080, which passes as a counter but
    // not as a decimal count.
    const Damaged damaged[] = {
        {"14 bytes", QByteArray(14, 'x'), "14 bytes"},
        {"one byte short", sound.left(4003), "4003 bytes"},
        {"all x", QByteArray(4004, 'x'), "M_intDecimal = 2021161080"},
        {"all zeros", QByteArray(4004, '\0'), "numero ultimo resumen = 0"},
        {"all 0xFF", QByteArray(4004, char(0xFF)), "numero ultimo resumen = -1"},
        {"a control character inside the password",
         withPasswordPiece(1, "\x01"
                              "abc"),
         "la clave no es texto"},
        {"text after control characters", withPasswordPiece(3, QByteArray("\0\0ab", 4)), "la clave no es texto"},
        {"no summary counter", put(sound, 11, 0), "numero ultimo resumen = 0"},
        {"no record counter", put(sound, 12, -5), "numero ultimo registro *.trf = -5"},
        {"four decimals", put(sound, 13, 4), "M_intDecimal = 4"},
        {"negative decimals", put(sound, 13, -1), "M_intDecimal = -1"},
        {"balance low word too large", put(sound, 15, 1000000000), "palabras de Saldo 0 y 1000000000"},
        {"balance words of two signs", put(put(sound, 14, 1), 15, -1), "palabras de Saldo 1 y -1"},
        {"balance words of two signs, negative high", put(put(sound, 14, -2), 15, 5), "palabras de Saldo -2 y 5"},
        {"current balance of x", put(put(sound, 34, 2021161080), 35, 2021161080),
         "palabras de Saldo_actual 2021161080 y 2021161080"},
    };
    for (const Damaged &d : damaged) {
        EXPECT_EQ(clientSettingsFileFault(d.file), d.fault) << d.what;
        EXPECT_FALSE(isReadableClientSettingsFile(d.file)) << d.what;
    }
}

TEST(ModificationLogLine, InjectedClockAndLocale) {
    const QLocale es(QLocale::Spanish, QLocale::Spain);
    // Day and month names come from the locale that is passed in, and the user's trailing space is
    // kept. The hour is on a 12-hour clock with two digits, so 15:07 becomes 03:07 PM.
    EXPECT_EQ(modificationLogLine(QDateTime(QDate(2024, 3, 5), QTime(15, 7, 9)), es, "MAESTRA ", "texto"),
              "martes\t5 marzo 2024\t03:07 PM\tMAESTRA \ttexto");
    // Midnight and noon are the edge cases of that clock: 00:05 must read 12:05 AM and 12:00 must
    // read 12:00 PM, never hour 00.
    EXPECT_EQ(modificationLogLine(QDateTime(QDate(2023, 12, 31), QTime(0, 5)), es, "U", "t"),
              "domingo\t31 diciembre 2023\t12:05 AM\tU\tt");
    EXPECT_EQ(modificationLogLine(QDateTime(QDate(2023, 7, 1), QTime(12, 0)), QLocale(QLocale::English), "U", "t"),
              "Saturday\t1 July 2023\t12:00 PM\tU\tt");
}

TEST_F(ClientSettingsTest, ControlWinLineIsCp1252WithCrLf) {
    folder("LOC07");
    SetClientSetting("dias sin telesupervision", "2", "0007");
    const QByteArray raw = readWholeFile(env.workingFolder() + "control.win");
    // Compares raw bytes because the encoding is the point: í and ó take one byte each in Cp1252
    // but two in UTF-8. The whole file is compared, so it also shows that nothing comes before the
    // first line.
    EXPECT_EQ(raw, toCp1252("martes\t5 marzo 2024\t03:07 PM\tMAESTRA                 \tModificación del "
                            "cliente 0007 Días sin telesupervisar = 2") +
                       "\r\n");
}
