/*
 * Reads and writes named settings in a client's file of 32-bit words, converting between those
 * words and the text shown for them. The kKeys table ties a setting name to its word, its kind and
 * its log label. settingWrite uses the kind to turn a text into words and an audit line, and
 * GetClientSetting uses it to turn words back into text. SetClientSetting writes the words into
 * the file directly, while SetClientSettings lets prepareClientSettings apply them to a copy in
 * memory and then replaces the file in one step. On both routes the audit line comes after the
 * file write, so a failed write logs nothing.
 */
#include "core/ClientSettings.h"

#include "core/Installation.h"
#include "core/ModificationLog.h"
#include "core/ScrambledFile.h"
#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/WordFile.h"

#include <QFileInfo>
#include <QStringList>
#include <limits>
#include <optional>

namespace yarvo {
namespace {

// Decides how settingWrite converts a text, how GetClientSetting shows the stored words and what
// clientSettingsFileFault refuses. Password takes five words, the two money kinds take two, and
// the others one.
enum class Kind {
    Password,
    Number,          // ParseInteger
    NumberAtLeast1,  // below 1 becomes 1
    Decimals,        // outside 0..3 becomes 3
    Money,           // DecimalToScaled with 3 decimals, two words
    MoneyReadOnly,   // written only by the field software
    Flag,            // empty becomes "0"; logged without value
    NumberEmpty0,    // empty becomes "0"
};

struct KeyInfo {
    const char *key;
    // An index in words, not bytes: Saldo at word 14 starts at byte 56 and also takes word 15.
    int word;
    Kind kind;
    const char *label;   // nullptr: not logged
    const char *suffix;  // after the value
};

// Labels hold non-ASCII text; kept as UTF-8 literals.
const KeyInfo kKeys[] = {
    {"password", 0, Kind::Password, " Password = ", ""},
    {"inicio *.daw", 5, Kind::Number, " Inicio Daw = ", ""},
    {"ultimo *.daw", 6, Kind::Number, " Fin Daw = ", ""},
    {"dias sin telesupervision", 7, Kind::Number, " Días sin telesupervisar = ", ""},
    {"dia que se fuerza telesupervision", 8, Kind::Number, " Día que fuerza la telesupervisión = ", ""},
    {"dia bloqueo equipo", 9, Kind::Number, " Día de bloqueo del equipo = ", ""},
    {"cantidad lineas bloqueadas", 10, Kind::Number, " Cantidad de líneas bloqueadas = ", ""},
    {"numero ultimo resumen", 11, Kind::NumberAtLeast1, nullptr, ""},
    {"numero ultimo registro *.trf", 12, Kind::NumberAtLeast1, nullptr, ""},
    {"M_intDecimal", 13, Kind::Decimals, nullptr, ""},
    {"Saldo", 14, Kind::Money, " con saldo = ", ""},
    {"UpGrade", 16, Kind::Flag, " Upgrade = ", ""},
    {"Synchronize", 17, Kind::Flag, " Sincronizar = ", ""},
    {"Saldo_actual", 34, Kind::MoneyReadOnly, nullptr, ""},
    {"Cantidad_Reintento", 36, Kind::NumberEmpty0, " Reintento = ", ""},
    {"Tiempo_Reintento", 37, Kind::NumberEmpty0, " Periodo de Reintento = ", " Minutos"},
};

// The match is exact, including case. Callers treat nullptr as nothing to read or write, not as an
// error.
const KeyInfo *findKey(const QString &key) {
    for (const auto &k : kKeys)
        if (key == QString::fromUtf8(k.key)) return &k;
    return nullptr;
}

// With this base the low word stays within +-999,999,999 and so fits a signed 32-bit word.
constexpr qint64 kMoneySplit = 1000000000LL;

// The settings file of an existing client folder, created when missing (writers only).
QString settingsFileOf(const QString &folder) {
    const QString path = resolveNoCase(folder, kClientSettingsFileName);
    if (!QFileInfo(path).isFile()) createClientSettingsFile(path);
    return path;
}

// Two digits are a minimum width: 7 gives LOC07 and 123 gives LOC123.
QString settingsFolderName(int office) { return QStringLiteral("LOC%1").arg(office, 2, 10, QLatin1Char('0')); }

// Accepts only ASCII digits, because ParseInt64 gets each digit's value by subtracting '0'. An
// empty text is refused, so a lone sign does not convert either.
bool digitsOnly(const QString &s) {
    if (s.isEmpty()) return false;
    for (QChar c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

qint64 ParseInt64(const QString &text) {
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool neg = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        neg = text[i] == '-';
        ++i;
    }
    const QString digits = text.mid(i);
    if (!digitsOnly(digits)) return 0;
    // Accumulate negatively so that the smallest value converts too.
    qint64 v = 0;
    for (QChar c : digits) {
        const int d = c.unicode() - '0';
        // Tests before multiplying, as signed overflow would be undefined. With v at
        // -922337203685477580, a next digit 8 passes and gives exactly the smallest value, while a
        // 9 moves the limit to -922337203685477579 and returns 0.
        if (v < (std::numeric_limits<qint64>::min() + d) / 10) return 0;
        v = v * 10 - d;
    }
    if (!neg) {
        // The smallest value has no positive counterpart, so 9223372036854775808 without a minus
        // does not convert.
        if (v == std::numeric_limits<qint64>::min()) return 0;
        v = -v;
    }
    return v;
}

qint32 ParseInteger(const QString &text) {
    // Reject what ParseInt64 would accept beyond 32 bits; 0 is its failure value too.
    const qint64 v = ParseInt64(text);
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max()) return 0;
    return qint32(v);
}

// With 3 decimals, "1 234.5x6" collects "1234.5", pads the fraction to "500" and gives 1234500;
// "-12.3456" cuts the fraction to "345" and gives -12345.
qint64 DecimalToScaled(const QString &text, int decimals) {
    bool neg = false;
    QString s = text;
    // The sign counts only as the very first character: " -5" stops at the minus with nothing
    // collected and gives 0.
    if (s.startsWith('-')) {
        neg = true;
        s = s.mid(1);
    }
    s = s.left(500);
    QString collected;
    for (QChar c : s) {
        if (c == ' ') continue;
        if ((c >= '0' && c <= '9') || c == '.') {
            collected += c;
            continue;
        }
        break;
    }
    const qsizetype dot = collected.indexOf('.');
    // From here on the text holds exactly one point, which the split into whole part and fraction
    // relies on.
    if (dot < 0) {
        collected += '.';
    } else {
        const qsizetype second = collected.indexOf('.', dot + 1);
        if (second >= 0) collected.truncate(second);
    }
    const qsizetype p = collected.indexOf('.');
    QString frac = collected.mid(p + 1);
    while (frac.size() < decimals) frac += '0';
    frac.truncate(decimals);
    QString digits = collected.left(p) + frac;
    while (digits.size() > 1 && digits[0] == '0') digits.remove(0, 1);
    // Happens with 0 decimals when no digit was collected.
    if (digits.isEmpty()) digits = QStringLiteral("0");
    const QString maxText = QStringLiteral("9223372036854775807");
    // Leading zeros are gone by now, so the length counts real digits, and two texts of 19 digits
    // compare as their numbers do. The clamp also means that ParseInt64 cannot fail below and that
    // the negation cannot overflow.
    if (digits.size() > 19 || (digits.size() == 19 && digits > maxText)) digits = maxText;
    const qint64 v = ParseInt64(digits);
    return neg ? -v : v;
}

QString MoneyText(qint64 v) {
    const bool neg = v < 0;
    // Negated as unsigned, because the smallest 64-bit value has no positive signed form.
    const quint64 a = neg ? quint64(0) - quint64(v) : quint64(v);
    QString digits = QString::number(a);
    while (digits.size() < 3) digits.prepend('0');
    if (a >= 1000)
        return (neg ? QStringLiteral("-") : QString()) + digits.left(digits.size() - 3) + '.' + digits.right(3);
    // DecimalToScaled with 3 decimals reads this form back to the same amount: "-.050" gives -50.
    return (neg ? QStringLiteral("-.") : QStringLiteral("0.")) + digits;
}

// Division truncates toward zero, so low never has the opposite sign to high: -1500000001 splits
// into -1 and -500000001. clientSettingsFileFault checks stored amounts against this form.
void splitMoney(qint64 v, qint32 &high, qint32 &low) {
    const qint64 h = v / kMoneySplit;
    // Checked before either output is set, so both are unchanged when this throws.
    if (h < std::numeric_limits<qint32>::min() || h > std::numeric_limits<qint32>::max())
        throw YarvoError(QStringLiteral("Monto fuera de rango: %1").arg(MoneyText(v)));
    high = qint32(h);
    low = qint32(v - h * kMoneySplit);
}

// high is widened first; multiplied in 32 bits, a high of 3 would already overflow.
qint64 joinMoney(qint32 high, qint32 low) { return qint64(high) * kMoneySplit + low; }

int officeNumberFromText(const QString &office) {
    QString t = office;
    while (t.startsWith(' ')) t.remove(0, 1);
    if (t.isEmpty()) return 0;
    // Nine digits always fit an int. The limit counts leading zeros too, and a trailing blank is
    // refused.
    bool ok = digitsOnly(t) && t.size() <= 9;
    const int n = ok ? t.toInt(&ok) : 0;
    if (!ok) throw YarvoError(QStringLiteral("'%1' no es un número de oficina válido").arg(office));
    return n;
}

// An empty text is the signal on which the readers and writers below do nothing, so a client
// folder is never created here.
QString existingClientFolder(int office) {
    if (office < 0) return {};
    const QString path = session::dataPath(settingsFolderName(office));
    return QFileInfo(path).isDir() ? withTrailingSlash(path) : QString();
}

std::vector<quint32> defaultClientSettingsWords() {
    std::vector<quint32> words(kClientSettingsWords, 0);
    const auto slot = encodeSlot(install::equipmentPassword(), 4, currentKeyWord());
    std::copy(slot.begin(), slot.end(), words.begin());
    // clientSettingsFileFault refuses these two counters below 1, so a new file cannot leave them
    // at zero like the other words.
    words[11] = 1;
    words[12] = 1;
    return words;
}

QString clientSettingsFileFault(const QByteArray &bytes) {
    // Comes first so that the word reads below stay inside the buffer. A longer file passes.
    if (bytes.size() < qsizetype(kClientSettingsWords) * 4) return QStringLiteral("%1 bytes").arg(bytes.size());
    const auto word = [&](int index) { return getLe32(bytes, qsizetype(index) * 4); };
    std::vector<quint32> slot;
    for (int w = 0; w < 5; ++w) slot.push_back(word(w));
    // Text, then perhaps control characters where a writer left the rest of
    // the slot unwritten (all of it in a slot never written): a control
    // character before a character of the text is no writer's.
    const QString password = decodeSlot(slot);
    bool textFollows = false;
    // Walks from the end, so control characters are accepted until the first text character is
    // met. An "ab" followed by two zeros passes, while "a", zero, "b" is refused at the zero.
    for (qsizetype i = password.size() - 1; i >= 0; --i) {
        if (password[i].unicode() >= 32)
            textFollows = true;
        else if (textFollows)
            return QStringLiteral("la clave no es texto");
    }
    for (const KeyInfo &k : kKeys) {
        const QString name = QString::fromUtf8(k.key);
        const qint32 v = qint32(word(k.word));
        switch (k.kind) {
        case Kind::NumberAtLeast1:
            if (v < 1) return name + QStringLiteral(" = %1").arg(v);
            break;
        case Kind::Decimals:
            if (v < 0 || v > 3) return name + QStringLiteral(" = %1").arg(v);
            break;
        case Kind::Money:
        case Kind::MoneyReadOnly: {
            // splitMoney's form: low within +-999,999,999 and never of the
            // other sign than high.
            const qint32 low = qint32(word(k.word + 1));
            // low is widened before qAbs because the smallest 32-bit value has no positive form. A
            // high of 0 goes with either sign, as in 0 and -50 for -0.050, but 1 and -5 are
            // refused.
            if (qAbs(qint64(low)) >= kMoneySplit || (v > 0 && low < 0) || (v < 0 && low > 0))
                return QStringLiteral("palabras de %1 %2 y %3").arg(name).arg(v).arg(low);
            break;
        }
        // The other kinds have no range that a stored word could break.
        default: break;
        }
    }
    return {};
}

void createClientSettingsFile(const QString &path) { WordFile(path).writeAllAtomic(defaultClientSettingsWords()); }

bool GetClientSetting(const QString &key, int office, QString &value) {
    const QString folder = existingClientFolder(office);
    if (folder.isEmpty()) return false;
    const KeyInfo *k = findKey(key);
    // True says only that the client folder exists; it does not tell whether the key was known.
    if (!k) return true;
    // Reading never creates the file: a missing one reads as the defaults a
    // new file would hold (a created file would travel in the next package).
    const QString path = resolveNoCase(folder, kClientSettingsFileName);
    // Stays empty when the file exists, and the read helper below goes by that to choose between
    // file and defaults.
    std::vector<quint32> defaults;
    if (!QFileInfo(path).isFile()) defaults = defaultClientSettingsWords();
    const WordFile file(path);
    const auto read = [&](int word, int count) {
        if (defaults.empty()) return file.read(word, count);
        return std::vector<quint32>(defaults.begin() + word, defaults.begin() + word + count);
    };
    switch (k->kind) {
    case Kind::Password: value = decodeSlot(read(0, 5)); break;
    case Kind::Money:
    case Kind::MoneyReadOnly: {
        const auto w = read(k->word, 2);
        value = MoneyText(joinMoney(qint32(w[0]), qint32(w[1])));
        break;
    }
    // Flags come back as their number here, not as the words the log uses.
    default: value = QString::number(qint32(read(k->word, 1)[0])); break;
    }
    return true;
}

namespace {

// What writing one setting changes: its words, and its control.win text
// (empty for a setting that is not logged).
struct SettingWrite {
    int word = 0;
    std::vector<quint32> words;
    QString logText;
};

// Converts value for key (the password takes a fresh key word); nullopt for
// a key that writes nothing. Throws YarvoError for an amount out of range.
std::optional<SettingWrite> settingWrite(const QString &key, const QString &value, const QString &office) {
    const KeyInfo *k = findKey(key);
    // Saldo_actual can be read but not set: it is skipped like an unknown key.
    if (!k || k->kind == Kind::MoneyReadOnly) return std::nullopt;

    SettingWrite w;
    w.word = k->word;
    QString logged = value;  // the value as the log names it
    switch (k->kind) {
    case Kind::Password:
        w.words = encodeSlot(value, 4, currentKeyWord());
        logged.clear();  // the equipment password never reaches the log
        break;
    case Kind::Number: w.words = {quint32(ParseInteger(value))}; break;
    case Kind::NumberAtLeast1: w.words = {quint32(std::max(ParseInteger(value), 1))}; break;
    case Kind::Decimals: {
        qint32 v = ParseInteger(value);
        // Text that does not convert is already 0 here and so stays 0; only real numbers outside
        // the range become 3.
        if (v < 0 || v > 3) v = 3;
        w.words = {quint32(v)};
        break;
    }
    case Kind::Money: {
        qint32 high = 0, low = 0;
        // "1500000.5" becomes 1500000500 thousandths, stored as 1 and 500000500.
        splitMoney(DecimalToScaled(value, 3), high, low);
        w.words = {quint32(high), quint32(low)};
        break;
    }
    case Kind::Flag: {
        const qint32 v = ParseInteger(value.isEmpty() ? QStringLiteral("0") : value);
        w.words = {quint32(v)};
        // Every value other than 0 is logged as set, while the word keeps the number given.
        logged = v == 0 ? QStringLiteral("No") : QStringLiteral("Sí");
        break;
    }
    case Kind::NumberEmpty0:
        // Filled in before the conversion so that the log line and the stored word both say 0.
        if (logged.isEmpty()) logged = QStringLiteral("0");
        w.words = {quint32(ParseInteger(logged))};
        break;
    case Kind::MoneyReadOnly: break;
    }
    // Labels bring their own leading blank. Office "07" with "5" for Tiempo_Reintento gives
    // "Modificación del cliente 07 Periodo de Reintento = 5 Minutos". Without a label logText
    // stays empty, which the callers take as no line to write.
    if (k->label)
        w.logText = QStringLiteral("Modificación del cliente ") + office + QString::fromUtf8(k->label) + logged +
                    QString::fromUtf8(k->suffix);
    return w;
}

}  // namespace

void SetClientSetting(const QString &key, const QString &value, const QString &office) {
    const QString folder = existingClientFolder(officeNumberFromText(office));
    if (folder.isEmpty()) return;
    // The file is created before the key is looked up, so even a key that writes nothing leaves a
    // default file in the folder.
    const WordFile file(settingsFileOf(folder));
    const std::optional<SettingWrite> w = settingWrite(key, value, office);
    if (!w) return;
    file.write(w->word, w->words);
    if (!w->logText.isEmpty()) appendModificationLog(w->logText);
}

ClientSettingsRewrite prepareClientSettings(const QString &path,
                                            const std::vector<std::pair<QString, QString>> &settings,
                                            const QString &office) {
    // The file as the writes one by one would leave it: a missing file starts
    // from its defaults, a short one grows with zeros up to the words written,
    // and every other byte stays.
    ClientSettingsRewrite out;
    QByteArray &bytes = out.bytes;
    if (QFileInfo(path).isFile()) {
        bytes = readWholeFile(path);
    } else {
        const std::vector<quint32> words = defaultClientSettingsWords();
        bytes = QByteArray(qsizetype(words.size()) * 4, '\0');
        for (size_t i = 0; i < words.size(); ++i) putLe32(bytes, qsizetype(i) * 4, words[i]);
    }
    // Applied in order on the same bytes: a key given twice ends with its last value, but both of
    // its log texts are kept.
    for (const auto &[key, value] : settings) {
        const std::optional<SettingWrite> w = settingWrite(key, value, office);
        if (!w) continue;
        // The byte just behind the last word written. For Saldo that is (14 + 2) * 4 = 64, so a
        // file of 40 bytes grows by 24 zeros.
        const qsizetype end = qsizetype(w->word + w->words.size()) * 4;
        if (bytes.size() < end) bytes.append(QByteArray(end - bytes.size(), '\0'));
        for (size_t i = 0; i < w->words.size(); ++i) putLe32(bytes, qsizetype(w->word + i) * 4, w->words[i]);
        if (!w->logText.isEmpty()) out.logTexts << w->logText;
    }
    return out;
}

ClientSettingsSave SetClientSettings(const std::vector<std::pair<QString, QString>> &settings, const QString &office) {
    ClientSettingsSave result;
    const QString folder = existingClientFolder(officeNumberFromText(office));
    if (folder.isEmpty()) return result;
    const QString path = resolveNoCase(folder, kClientSettingsFileName);
    // All values are converted here, before the disk is touched, so one amount out of range stops
    // the whole save with the old file in place.
    const ClientSettingsRewrite rewrite = prepareClientSettings(path, settings, office);
    writeFileAtomic(path, rewrite.bytes, FileMode::OwnerOnly);

    // The settings stand; the audit lines follow in the same order.
    result.logLines = int(rewrite.logTexts.size());
    // The first failure ends the loop, so the missing lines are always the last ones: if the
    // second of three fails, logLines is 3 and logLinesWritten is 1. The error is returned rather
    // than thrown because the settings file has already been replaced.
    try {
        for (const QString &text : rewrite.logTexts) {
            appendModificationLog(text);
            ++result.logLinesWritten;
        }
    } catch (const FileError &e) {
        result.logError = e.message();
    }
    return result;
}

}  // namespace yarvo
