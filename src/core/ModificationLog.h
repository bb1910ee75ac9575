#pragma once
// control.win: one tab-separated line per logged write of a client setting.
// Nothing in the program reads it back; it is an audit trail for the office.
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace yarvo {

inline const QString kModificationLogName = QStringLiteral("control.win");

// The line without its CR LF: weekday, "d month yyyy", "hh:mm AM/PM", user, text.
// Weekday and month names come from locale; "AM"/"PM" are fixed.
QString modificationLogLine(const QDateTime &when, const QLocale &locale, const QString &user, const QString &text);

// Appends one line to the working folder's control.win (created when missing).
// Throws FileError.
void appendModificationLog(const QString &text);

// The lines appendModificationLog would append now for texts, in order, as
// the bytes of the file (for work that appends them in one write of its own).
// user: the user the lines name (work started by a user before a change of
// user keeps its own); the current user when absent.
QByteArray modificationLogBytes(const QStringList &texts, const std::optional<QString> &user = std::nullopt);
// The user the lines written now would name.
QString modificationLogUser();

// The user written into each line: the main window's caption (the padded login
// name). The main window installs it; empty until then.
void setModificationLogUser(std::function<QString()> user);
// Clock and locale of the lines; tests replace them. Defaults: local clock, system locale.
void setModificationLogClock(std::function<QDateTime()> clock);
void setModificationLogLocale(const QLocale &locale);
void resetModificationLogForTests();

}  // namespace yarvo
