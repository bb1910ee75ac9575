#include "console/ConsoleRules.h"

#include <optional>

namespace yarvo {
namespace {
bool isDigit(QChar c) { return c >= '0' && c <= '9'; }
}  // namespace

bool acceptOfficeKey(QChar c) { return isDigit(c) || c == kBackspace || c == kEscape; }

bool acceptFaxKey(QChar c) { return isDigit(c) || c == '-' || c == '/' || c == kBackspace || c == kEscape; }

GridKey contactsGridKey(int column, QChar c) {
    if (c == kEscape) return GridKey::ClearCell;
    if (c == kBackspace || column != 1) return GridKey::Pass;
    return isDigit(c) || c == '-' ? GridKey::Pass : GridKey::Discard;
}

bool acceptPasswordKey(QChar c) {
    if (c == kBackspace || c == kEnter) return true;
    return isDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool acceptAmountKey(const QString &text, int caret, QChar c) {
    if (c == kBackspace || c == kEnter) return true;
    if (c == '.') return !text.contains('.');
    if (c == '-') return !text.contains('-') && caret == 0;
    if (!isDigit(c)) return false;
    int figures = 0;
    for (QChar t : text)
        if (t != '.' && t != '-') ++figures;
    const qsizetype dot = text.indexOf('.');
    if (figures >= (dot >= 0 ? 18 : 15)) return false;
    if (dot >= 0) {
        int decimals = 0;
        for (qsizetype i = dot + 1; i < text.size(); ++i)
            if (text[i] != '.' && text[i] != '-') ++decimals;
        if (decimals == 3 && caret >= dot + 1) return false;
    }
    return true;
}

bool acceptRetriesKey(QChar c) { return c == kBackspace || c == kEnter || isDigit(c); }

ContactRows parseContacts(const QString &contacts) {
    ContactRows rows;
    int row = 0;
    bool phone = false;
    for (qsizetype i = 0; i + 1 < contacts.size(); ++i) {
        const QChar c = contacts[i];
        if (c == '=') {
            phone = true;
        } else if (c == '*') {
            phone = false;
            ++row;
        } else if (row < kContactRows) {
            (phone ? rows[row].second : rows[row].first) += c;
        }
    }
    return rows;
}

QString formatContacts(const ContactRows &rows) {
    QString out;
    for (const auto &r : rows) out += r.first + '=' + r.second + '*';
    return out.left(kContactsCapacity);
}

namespace {
// The four rows whose "name=phone*" joined are exactly text: each "=" and
// "*" taken at its first place, the last phone running to the final "*". A
// text that any four rows make is split so, its later "=" and "*" kept
// inside the cells.
std::optional<ContactRows> splitContacts(const QString &text) {
    if (!text.endsWith(QLatin1Char('*'))) return std::nullopt;
    ContactRows rows;
    qsizetype at = 0;
    for (int r = 0; r < kContactRows; ++r) {
        const qsizetype equals = text.indexOf(QLatin1Char('='), at);
        if (equals < 0 || equals >= text.size() - 1) return std::nullopt;
        const qsizetype star = r + 1 < kContactRows ? text.indexOf(QLatin1Char('*'), equals + 1) : text.size() - 1;
        if (star < 0) return std::nullopt;
        rows[r] = {text.mid(at, equals - at), text.mid(equals + 1, star - equals - 1)};
        at = star + 1;
    }
    return rows;
}
}  // namespace

ContactRows contactRowsForGrid(const QString &contacts) {
    const ContactRows parsed = parseContacts(contacts);
    if (formatContacts(parsed) == contacts) return parsed;
    // A text cut at the capacity is completed with the ends of the rows the
    // cut took: its phone's "*" or "=*", then "=*" for each later row.
    QStringList completions = {QString()};
    if (contacts.size() >= kContactsCapacity)
        for (QString later; later.size() <= 2 * (kContactRows - 1); later += QStringLiteral("=*"))
            completions << QStringLiteral("*") + later << QStringLiteral("=*") + later;
    for (const QString &end : completions)
        if (const auto rows = splitContacts(contacts + end); rows && formatContacts(*rows) == contacts) return *rows;
    return parsed;
}

int commentLength(const QString &memo) {
    if (memo.isEmpty()) return 0;
    // Each line break becomes CR LF and the last line gets one too.
    return int(memo.size() + memo.count(QLatin1Char('\n')) + 2);
}

QString commentFromMemo(const QString &memo) {
    if (memo.isEmpty()) return QString();
    QString out;
    for (const QString &line : memo.split(QLatin1Char('\n'))) out += line + QStringLiteral("\r\n");
    return out.left(kCommentCapacity);
}

QString modifiedText(const QString &modified, const QString &user) {
    return user.isEmpty() ? modified : modified + QStringLiteral(" [") + user + ']';
}

}  // namespace yarvo
