/*
 * Finds a client's newest dated table and turns its scrambled bytes into a list of carrier names.
 * The loader lists the folder once, walks back day by day from today, and stops at the first date
 * that has a file. That file's bytes are unscrambled, then checked against their checksum, and
 * only then searched for names, so a failed check leaves the name list empty.
 */
#include "clients/CarrierTable.h"

#include "platform/Cp1252.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <QHash>

namespace yarvo::equipment {

QByteArray unscrambleTbl(const QByteArray &bytes) {
    QByteArray out = bytes;
    for (char &c : out) c = char(quint8(c) ^ kTblScrambleByte);
    return out;
}

QString tblFileName(const QDate &date) { return date.toString(QStringLiteral("ddMMyyyy")) + QStringLiteral(".TBL"); }

namespace {
quint32 codeSum(const QByteArray &text, qsizetype count) {
    quint32 sum = 0;
    // Without the cast, a platform with signed char would subtract codes above 127: 0xF1 must add
    // 241, not -15.
    for (qsizetype i = 0; i < count; ++i) sum += quint8(text[i]);
    return sum;
}
}  // namespace

bool tblChecksumOk(const QByteArray &text) {
    const qsizetype body = text.size() > 10 ? text.size() - 10 : 0;
    const QByteArray stored = text.mid(body);
    // An empty text would otherwise read as 0, match the sum of nothing and pass.
    if (stored.isEmpty()) return false;
    for (char c : stored)
        if (c < '0' || c > '9') return false;
    // Ten digits can exceed 32 bits, so the number is read as 64-bit and a value above 4294967295
    // simply never matches.
    return stored.toULongLong() == codeSum(text, body);
}

QByteArray withTblChecksum(const QByteArray &text) {
    // For "AB" the sum is 65 + 66 = 131, appended as "0000000131".
    return text + QByteArray::number(codeSum(text, text.size())).rightJustified(10, '0');
}

// out is written only on success; a bad digit leaves the caller's string as it was.
bool decodeDecimalPairs(const QByteArray &digits, QString *out) {
    QString s;
    for (qsizetype k = 0; k + 1 < digits.size(); k += 2) {
        const char a = digits[k], b = digits[k + 1];
        if (a < '0' || a > '9' || b < '0' || b > '9') return false;
        s += cp1252ToChar(quint8(10 * (a - '0') + (b - '0')));
    }
    *out = s;
    return true;
}

bool carrierNames(const QByteArray &text, QStringList *names) {
    QStringList out;
    for (qsizetype j = 0; j < text.size(); ++j) {
        if (text[j] != 'W') continue;
        QString name;
        // Forty digits give at most 20 characters; "32" pairs at the end decode to blanks, which
        // are trimmed next.
        if (!decodeDecimalPairs(text.mid(j + 21, 40), &name)) return false;
        while (name.endsWith(' ')) name.chop(1);
        out << name;
    }
    *names = out;
    return true;
}

CarrierList loadCarrierList(const QString &clientFolder, const QDate &today) {
    CarrierList r;
    // One listing of the folder instead of 366 probes by name.
    // Files only, in name order: of two spellings the upper-case one, the
    // program's own, comes first and is kept.
    QHash<QString, QString> tables;
    for (const QString &name : listNoCase(clientFolder, QStringLiteral("*.TBL")))
        if (!tables.contains(name.toCaseFolded())) tables.insert(name.toCaseFolded(), name);
    // Day 0 is today, so 366 dates are tried. A newest table that fails its checks ends the search
    // with its status; no older one replaces it.
    for (int i = 0; i <= 365 && !tables.isEmpty(); ++i) {
        const auto found = tables.constFind(tblFileName(today.addDays(-i)).toCaseFolded());
        if (found == tables.cend()) continue;
        r.path = withTrailingSlash(clientFolder) + *found;
        const QByteArray text = unscrambleTbl(readWholeFile(r.path));
        if (!tblChecksumOk(text)) {
            r.status = CarrierTableStatus::ChecksumFailed;
            r.message = QStringLiteral("Falla de Checksum.");
            return r;
        }
        if (!carrierNames(text, &r.names)) {
            r.names.clear();
            r.status = CarrierTableStatus::Damaged;
            r.message = QStringLiteral("Tabla de carriers dañada: ") + QFileInfo(r.path).fileName();
            return r;
        }
        r.status = CarrierTableStatus::Ok;
        return r;
    }
    return r;
}

}  // namespace yarvo::equipment
