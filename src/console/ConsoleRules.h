#pragma once
// Small rules of the console's pages: key filters, the contacts text, the
// "Modificado" text.
#include <QChar>
#include <QString>
#include <QStringList>
#include <array>
#include <utility>

namespace yarvo {

inline constexpr QChar kBackspace = QChar(8);
inline constexpr QChar kEnter = QChar(13);
inline constexpr QChar kEscape = QChar(27);

// Office fields (txtCliente, txtCliente1): digits, Backspace, Escape.
bool acceptOfficeKey(QChar c);
// Fax: digits, "-", "/", Backspace, Escape.
bool acceptFaxKey(QChar c);
// Contacts grid: Escape empties the cell; the phone column (1) takes digits
// and "-"; the name column (0) takes everything.
enum class GridKey { Pass, Discard, ClearCell };
GridKey contactsGridKey(int column, QChar c);

// Window-wide filters of the client settings page (Backspace and Enter pass).
bool acceptPasswordKey(QChar c);                                // edtPassword
bool acceptAmountKey(const QString &text, int caret, QChar c);  // edtDecimal
bool acceptRetriesKey(QChar c);                                 // EdtReintentos, EdtT_Reintentos

// Contacts text <-> the four rows (name, phone) of the contacts grid.
inline constexpr int kContactRows = 4;
using ContactRows = std::array<std::pair<QString, QString>, kContactRows>;
// Every character but the last: "=" starts the phone, "*" the next row.
ContactRows parseContacts(const QString &contacts);
// "name=phone*" for each row, cut to the 200 characters the record holds.
inline constexpr int kContactsCapacity = 200;
QString formatContacts(const ContactRows &rows);
// The rows the contacts grid shows for a stored text: rows that
// formatContacts turns back into that very text whenever there are any (a
// text cut at 200 characters, a name holding "=" or "*", more than four
// rows), so that a save with the grid untouched keeps it; parseContacts's
// rows otherwise.
ContactRows contactRowsForGrid(const QString &contacts);

// The comment memo as the record keeps it: every line followed by CR LF, at
// most 255 characters. The memo refuses what would not fit, so nothing is cut.
inline constexpr int kCommentCapacity = 255;
QString commentFromMemo(const QString &memo);
// Characters the memo's text takes in the record, before any cut.
int commentLength(const QString &memo);
inline bool commentFits(const QString &memo) { return commentLength(memo) <= kCommentCapacity; }

// "Modificado": Modified + " [" + User + "]", or Modified alone without a user.
QString modifiedText(const QString &modified, const QString &user);

}  // namespace yarvo
