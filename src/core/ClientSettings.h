#pragma once
// Telyarvo.TCP, the client settings file of a client folder: the settings of
// the call shop's field software, read and written one named setting at a time.
// Every writer of a logged setting adds its line to control.win.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <utility>
#include <vector>

namespace yarvo {

inline const QString kClientSettingsFileName = QStringLiteral("Telyarvo.TCP");
inline constexpr int kClientSettingsWords = 1001;

// Whole number, leading blanks and one sign allowed; 0 when the text does not
// convert (empty, other characters, out of range). Never throws.
qint32 ParseInteger(const QString &text);
qint64 ParseInt64(const QString &text);
// The decimal number in text scaled by 10^decimals and truncated: blanks are
// skipped, the first character other than a digit or "." ends it, a second "."
// ends it, a leading "-" makes it negative, anything else gives 0; clamped to
// the largest 64-bit value.
qint64 DecimalToScaled(const QString &text, int decimals);

// Money in thousandths as the settings page shows it: 46287 -> "46.287",
// 50 -> "0.050", -50 -> "-.050", -1500 -> "-1.500".
QString MoneyText(qint64 thousandths);
// The two stored words of an amount: high = v / 10^9 (toward zero), low = the rest.
// Throws YarvoError when high does not fit a signed 32-bit word.
void splitMoney(qint64 v, qint32 &high, qint32 &low);
qint64 joinMoney(qint32 high, qint32 low);

// An office number typed or shown as text: leading blanks/zeros allowed, an
// empty text is 0. Throws YarvoError when it is not a whole number.
int officeNumberFromText(const QString &office);
// The existing client folder of office, "LOC" + the number left-padded with
// "0" to at least two digits, found without regard to case; an empty text when
// it does not exist.
QString existingClientFolder(int office);

// Reads one setting of the client's Telyarvo.TCP. When the client folder does
// not exist nothing happens and false is returned (value unchanged). A missing
// file reads as the defaults of a new file and is not created. "password" gives its 16
// characters untrimmed; numbers and flags signed decimal text; "Saldo" and
// "Saldo_actual" the money text; an unknown key leaves value unchanged.
// Throws FileError on input/output failures.
bool GetClientSetting(const QString &key, int office, QString &value);
// Writes one setting, creating a missing file with its defaults (0600) first. office is the office number as the caller shows it (it
// is also the text the modification log names). Nothing happens when the
// client folder does not exist. Throws YarvoError for an office that is not a
// number or an amount out of range, FileError on input/output failures.
void SetClientSetting(const QString &key, const QString &value, const QString &office);

// What SetClientSettings wrote to control.win.
struct ClientSettingsSave {
    int logLines = 0;         // the lines due
    int logLinesWritten = 0;  // appended, the first ones in order
    QString logError;         // why the others were not; empty when all were
};
// Writes several settings of one client, in order, in one atomic rewrite of
// its Telyarvo.TCP (0600) that holds exactly the bytes SetClientSetting called
// for each would leave; then appends their control.win lines in that order.
// Nothing happens when the client folder does not exist. Throws YarvoError (an
// amount out of range) or FileError (the rewrite failed) with the file as it
// was and nothing logged. A failed control.win append does not throw: the
// settings stand, and the result says which lines are missing.
[[nodiscard]] ClientSettingsSave SetClientSettings(const std::vector<std::pair<QString, QString>> &settings,
                                                   const QString &office);

// What SetClientSettings would write, written by the caller: the whole new
// settings file and the control.win texts of its lines, in order. For work
// that writes the file among others and flushes them together. path is the
// settings file (a missing one starts from the defaults). Throws YarvoError
// (an amount out of range) or FileError (the file cannot be read).
struct ClientSettingsRewrite {
    QByteArray bytes;
    QStringList logTexts;
};
ClientSettingsRewrite prepareClientSettings(const QString &path,
                                            const std::vector<std::pair<QString, QString>> &settings,
                                            const QString &office);

// Creates path with the defaults of a new client settings file (0600): the
// installation's equipment password and 1 in the two record counters.
void createClientSettingsFile(const QString &path);
// The 1001 words of a new client settings file (a fresh key word each call).
std::vector<quint32> defaultClientSettingsWords();

// What keeps bytes that came from elsewhere (a package on the server) from
// being taken as a client settings file, as the memo names it ("14 bytes",
// "M_intDecimal = 7"); empty when they may replace the local file. Only what
// no writer produces is refused: fewer than the 1001 words, a password slot
// that does not decode to text (a control character before a character of
// the text; control characters after it are a slot left unwritten), a record
// counter below 1, decimals outside 0..3, an amount whose two words are not
// high and low of one value (low within +-999,999,999, of the sign of high).
// The other words hold whatever the field software put there.
QString clientSettingsFileFault(const QByteArray &bytes);
inline bool isReadableClientSettingsFile(const QByteArray &bytes) { return clientSettingsFileFault(bytes).isEmpty(); }

}  // namespace yarvo
