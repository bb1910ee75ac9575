/*
 * Builds tab-separated log lines from a time, a user and a text, then either appends one to the
 * log in the data folder or returns several as bytes for the caller to store. User, clock and
 * locale are shared state that both routes read. Without an installed clock the current time is
 * used, and without a user source the user field is empty.
 */
#include "core/ModificationLog.h"

#include "core/Session.h"
#include "platform/Cp1252.h"
#include "platform/Files.h"

namespace yarvo {
namespace {
std::function<QString()> g_user;
std::function<QDateTime()> g_clock;
QLocale g_locale = QLocale::system();
}  // namespace

QString modificationLogLine(const QDateTime &when, const QLocale &locale, const QString &user, const QString &text) {
    const QDate d = when.date();
    const QTime t = when.time();
    const QString weekday = locale.dayName(d.dayOfWeek(), QLocale::LongFormat);
    const QString date = QStringLiteral("%1 %2 %3")
                             .arg(d.day())
                             .arg(locale.monthName(d.month(), QLocale::LongFormat))
                             .arg(d.year(), 4, 10, QLatin1Char('0'));
    // Hours 0 and 12 both show as 12: 00:05 becomes "12:05 AM" and 13:05 becomes "01:05 PM". The
    // AM and PM marks do not follow the locale, unlike the weekday and month names.
    int h12 = t.hour() % 12;
    if (h12 == 0) h12 = 12;
    const QString time = QStringLiteral("%1:%2 %3")
                             .arg(h12, 2, 10, QLatin1Char('0'))
                             .arg(t.minute(), 2, 10, QLatin1Char('0'))
                             .arg(t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM"));
    return weekday + '\t' + date + '\t' + time + '\t' + user + '\t' + text;
}

void appendModificationLog(const QString &text) {
    const QDateTime now = g_clock ? g_clock() : QDateTime::currentDateTime();
    const QString user = g_user ? g_user() : QString();
    appendTextLine(session::dataPath(kModificationLogName), modificationLogLine(now, g_locale, user, text));
}

QString modificationLogUser() { return g_user ? g_user() : QString(); }

QByteArray modificationLogBytes(const QStringList &texts, const std::optional<QString> &asUser) {
    // Taken once before the loop, so all lines of a batch carry the same time.
    const QDateTime now = g_clock ? g_clock() : QDateTime::currentDateTime();
    // An empty asUser still counts as given; only nullopt falls back to the installed source.
    const QString user = asUser ? *asUser : modificationLogUser();
    QByteArray out;
    for (const QString &text : texts) out += toCp1252(modificationLogLine(now, g_locale, user, text)) + "\r\n";
    return out;
}

void setModificationLogUser(std::function<QString()> user) { g_user = std::move(user); }
void setModificationLogClock(std::function<QDateTime()> clock) { g_clock = std::move(clock); }
void setModificationLogLocale(const QLocale &locale) { g_locale = locale; }
void resetModificationLogForTests() {
    g_user = nullptr;
    g_clock = nullptr;
    g_locale = QLocale::system();
}

}  // namespace yarvo
