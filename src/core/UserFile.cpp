/*
 * Maps the user file between its numbered words and UserFileContents. Encoding builds the whole
 * file in memory under one key word and writes it in a single step; reading takes the key from
 * word 0 and decodes each field at its fixed position. The login check and the single-field reader
 * work on the same layout, so a moved word constant changes all of them together.
 */
#include "core/UserFile.h"

#include "core/FieldScrambler.h"
#include "core/Installation.h"
#include "core/ScrambledFile.h"
#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/WordFile.h"

#include <vector>

namespace yarvo {
namespace {

// Fills words first to first + pieces - 1 and nothing else; the caller must have sized the vector
// for that range.
void putText(std::vector<quint32> &words, int first, const QString &text, int pieces, quint32 key) {
    const auto enc = encodeText(text, pieces, key);
    for (int i = 0; i < pieces; ++i) words[first + i] = enc[i];
}

QString getText(const std::vector<quint32> &words, int first, int pieces, quint32 key) {
    return decodeText(std::vector<quint32>(words.begin() + first, words.begin() + first + pieces), key);
}

std::vector<quint32> encodeContents(const UserFileContents &c, bool withReserved) {
    // Words that no field claims stay 0, among them the start-up mark, which writeStartupMark sets
    // at the next start.
    std::vector<quint32> w(kUserFileWords, 0);
    const quint32 key = currentKeyWord();
    w[0] = key;
    putText(w, kWordFtpAddress, c.ftpAddress, 6, key);
    putText(w, kWordFtpUser, c.ftpUser, 6, key);
    putText(w, kWordFtpPassword, c.ftpPassword, 6, key);
    putText(w, kWordFtpFolder, c.ftpFolder, 6, key);
    putText(w, kWordCompany, c.company, 6, key);
    for (int u = 0; u < kUserSlots; ++u) {
        // A slot takes 24 words, four fields of 6. The third user (u = 2) starts at 31 + 48 = 79;
        // the tenth starts at 247 and ends at 270, just before the reserved key word.
        const int base = kWordFirstSlot + 24 * u;
        putText(w, base, c.users[u].name, 6, key);
        putText(w, base + 6, c.users[u].password, 6, key);
        putText(w, base + 12, c.users[u].rights, 6, key);
        putText(w, base + 18, c.users[u].reserved, 6, key);
    }
    if (withReserved) {
        // The reserved text has a key word of its own, asked for again here, so it may differ from
        // word 0 and must be stored beside its text.
        const quint32 key2 = currentKeyWord();
        w[kWordReservedKey] = key2;
        putText(w, kWordReservedText, c.reservedText, 4, key2);
    }
    return w;
}

}  // namespace

UserFileContents defaultUserFile() {
    UserFileContents c;
    c.ftpAddress = "URL";
    c.ftpUser = "USUARIO";
    c.ftpPassword = "PASSWORD";
    c.ftpFolder = "\\";
    c.company = "EMPRESA";
    c.users[0] = {"MAESTRA", install::adminPassword(), "123456", kNullText};
    for (int u = 1; u < kUserSlots; ++u) c.users[u] = {kNullText, kNullText, kNullText, kNullText};
    c.reservedText = QString(16, ' ');
    return c;
}

void createUserFile(const QString &path, bool withReserved) {
    WordFile(path).writeAllAtomic(encodeContents(defaultUserFile(), withReserved));
}

UserFileContents readUserFile(const QString &path) {
    // Asks for 276 words, 0 to 275, so the start-up mark is not needed for a successful read.
    const std::vector<quint32> w = WordFile(path).read(0, kWordStartupMark);
    const quint32 key = w[0];
    UserFileContents c;
    c.ftpAddress = getText(w, kWordFtpAddress, 6, key);
    c.ftpUser = getText(w, kWordFtpUser, 6, key);
    c.ftpPassword = getText(w, kWordFtpPassword, 6, key);
    c.ftpFolder = getText(w, kWordFtpFolder, 6, key);
    c.company = getText(w, kWordCompany, 6, key);
    for (int u = 0; u < kUserSlots; ++u) {
        const int base = kWordFirstSlot + 24 * u;
        c.users[u] = {getText(w, base, 6, key), getText(w, base + 6, 6, key), getText(w, base + 12, 6, key),
                      getText(w, base + 18, 6, key)};
    }
    c.reservedText = getText(w, kWordReservedText, 4, w[kWordReservedKey]);
    return c;
}

void rewriteUserFile(const QString &path, const UserFileContents &contents) {
    WordFile(path).writeAllAtomic(encodeContents(contents, true));
}

void writeStartupMark(const QString &path) { WordFile(path).writeWord(kWordStartupMark, 6); }

QString ReadPasswordTcpField(const QString &name) {
    int first = -1;
    if (name == "direccion")
        first = kWordFtpAddress;
    else if (name == "usuario")
        first = kWordFtpUser;
    else if (name == "password")
        first = kWordFtpPassword;
    else if (name == "carpeta")
        first = kWordFtpFolder;
    // first is still -1 when no name matched; the comparison is exact, so "Usuario" is refused
    // too.
    if (first < 0) throw YarvoError(QStringLiteral("Campo desconocido: ") + name);
    const WordFile f(session::dataPath(kUserFileName));
    const quint32 key = f.readWord(0);
    QString text;
    for (quint32 w : f.read(first, 6)) text += DecodeField(w, key);
    // Removes blanks inside the value as well as the padding: "my folder" comes back as
    // "myfolder".
    return text.remove(' ');
}

QString padTo24(const QString &text) {
    return text.size() >= kUserFieldChars ? text : text + QString(kUserFieldChars - text.size(), ' ');
}

bool isNullLogin(const QString &text) {
    qsizetype n = text.size();
    while (n > 0 && text[n - 1] == ' ') --n;
    // Only trailing blanks are ignored and case counts, so "Null" padded to 24 characters matches
    // but "null" does not.
    return text.left(n) == kNullText;
}

int findLoginSlot(const std::array<UserAccount, kUserSlots> &users, const QString &name, const QString &password) {
    if (isNullLogin(name) || isNullLogin(password)) return -1;
    // The stored fields are 24 characters once read, so the typed texts are padded to the same
    // length before the exact comparison. A typed text of more than 24 characters cannot equal
    // one.
    const QString n = padTo24(name), p = padTo24(password);
    for (int u = 0; u < kUserSlots; ++u) {
        // Unused slots are passed over by name, whatever password they hold.
        if (isNullLogin(users[u].name)) continue;
        if (users[u].name == n && users[u].password == p) return u;
    }
    return -1;
}

bool rightsGrant(const QString &rights, QChar digit) { return rights.left(kUserFieldChars).contains(digit); }

}  // namespace yarvo
