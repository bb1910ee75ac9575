#pragma once
// The activity log Log.dat in the working folder: 308-byte LogEntry records,
// appended only.
#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace yarvo {

inline constexpr int kLogEntrySize = 308;
inline const QString kLogFile = QStringLiteral("Log.dat");

struct LogEntry {
    qint32 sequence = 0;
    QString user;    // up to 20
    QString office;  // up to 4
    QString date;    // dd/MM/yyyy
    QString time;    // HH:mm:ss
    QString kind;    // one letter: C, M, S, L, T
    QString text;    // up to 255
};

// Every byte of the record is written: padding behind each text is zero.
QByteArray encodeLogEntry(const LogEntry &e);
LogEntry decodeLogEntry(const QByteArray &bytes, qsizetype offset = 0);

// Where entries get their user (the main window's caption, of which the first
// 20 characters count) and their time. The main window installs the user.
void setLogUserSource(std::function<QString()> source);
// The user the next entry would name (up to 20 characters).
QString logUser();
void setLogClock(std::function<QDateTime()> clock);  // tests; empty = local clock

// Several entries written in one operation with consecutive numbers.
class LogSeries {
public:
    LogSeries();  // opens Log.dat of the working folder; throws FileError
    explicit LogSeries(const QString &path);
    ~LogSeries();
    LogSeries(const LogSeries &) = delete;
    LogSeries &operator=(const LogSeries &) = delete;
    void add(const QString &office, const QString &kind, const QString &text);  // throws FileError
    // As add, for the user given: work a killed run left, finished at start-up.
    void addAs(const QString &user, const QString &office, const QString &kind, const QString &text);
    void close();
    qint32 lastSequence() const { return last_; }
private:
    QFile file_;
    qint32 last_ = 0;
};

// The entries a LogSeries on path would append now for texts (office and
// kind the same for all), as bytes, and the offset they go at (after the
// last whole record): for work that appends them in one write of its own.
// Throws FileError.
struct LogEntriesWrite {
    qint64 offset = 0;
    QByteArray bytes;
};
// user: the user the entries name; logUser() when absent.
LogEntriesWrite prepareLogEntries(const QString &path, const QString &office, const QString &kind,
                                  const QStringList &texts, const std::optional<QString> &user = std::nullopt);

// One entry: a series opened, given one entry and closed.
void AppendLogEntry(const QString &office, const QString &kind, const QString &text);

// All whole records of a log file (for the log window and tests).
std::vector<LogEntry> readLogEntries(const QString &path);

}  // namespace yarvo
