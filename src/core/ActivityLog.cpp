/*
 * Turns log entries into fixed 308-byte records and back, and appends them with consecutive
 * sequence numbers. A LogSeries reads the number of the last whole record when it opens, then
 * counts on in memory and writes each record at the place its own handle keeps. prepareLogEntries
 * works out the same numbering and place but leaves the log as it is, handing bytes and offset to
 * its caller. Both take the time from g_clock, or the local clock when none is set, and the user
 * from logUser() unless they are given one.
 */
#include "core/ActivityLog.h"

#include "core/Session.h"
#include "platform/Cp1252.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace yarvo {
namespace {

// Empty until installed, in which case logUser() gives an empty text.
std::function<QString()> g_userSource;
std::function<QDateTime()> g_clock;

struct Field {
    QString LogEntry::*member;
    int offset;
    int capacity;
};
// A field is one length byte at offset with capacity bytes behind it, so user takes bytes 4 to 24
// and office starts at 25. The text ends at 52 + 255 = 307, the last byte of the record; bytes 0
// to 3 hold the sequence number.
const Field kFields[] = {
    {&LogEntry::user, 4, 20}, {&LogEntry::office, 25, 4}, {&LogEntry::date, 30, 10},
    {&LogEntry::time, 41, 8}, {&LogEntry::kind, 50, 1},   {&LogEntry::text, 52, 255},
};

FileError logError(const QFile &f, const QString &what) {
    return FileError(QStringLiteral("%1 %2: %3").arg(what, f.fileName(), f.errorString()));
}

}  // namespace

QByteArray encodeLogEntry(const LogEntry &e) {
    QByteArray b(kLogEntrySize, '\0');
    putLe32(b, 0, quint32(e.sequence));
    for (const Field &f : kFields) {
        // Cutting before the conversion keeps the field within its capacity, since Windows-1252
        // has one byte per character.
        const QByteArray t = toCp1252((e.*(f.member)).left(f.capacity));
        b[f.offset] = char(t.size());
        for (int i = 0; i < t.size(); ++i) b[f.offset + 1 + i] = t[i];
    }
    return b;
}

LogEntry decodeLogEntry(const QByteArray &bytes, qsizetype offset) {
    LogEntry e;
    // mid() returns fewer bytes near the end of the data, so the size check below also catches an
    // offset past the end.
    const QByteArray b = bytes.mid(offset, kLogEntrySize);
    if (b.size() < kLogEntrySize) throw FileError(QStringLiteral("Registro de Log.dat incompleto"));
    e.sequence = qint32(getLe32(b, 0));
    for (const Field &f : kFields) {
        // Read as unsigned, a stored 255 stays 255 instead of becoming -1. A length above the
        // capacity is cut so that the read stays inside its field.
        const int len = std::min<int>(static_cast<unsigned char>(b[f.offset]), f.capacity);
        e.*(f.member) = fromCp1252(b.constData() + f.offset + 1, len);
    }
    return e;
}

void setLogUserSource(std::function<QString()> source) { g_userSource = std::move(source); }
void setLogClock(std::function<QDateTime()> clock) { g_clock = std::move(clock); }
QString logUser() { return (g_userSource ? g_userSource() : QString()).left(20); }

LogSeries::LogSeries() : LogSeries(resolveNoCase(session::workingFolder(), kLogFile)) {}

LogSeries::LogSeries(const QString &path) : file_(path) {
    // Unbuffered: records are written beside this handle, which only reads and keeps the place.
    if (!file_.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
        throw logError(file_, QStringLiteral("No se puede abrir"));
    // Integer division counts whole records only: 700 bytes are 2 records and a tail of 84 bytes.
    const qint64 records = file_.size() / kLogEntrySize;
    if (records == 0) {
        if (file_.size() != 0 && !file_.resize(0)) throw logError(file_, QStringLiteral("No se puede vaciar"));
        last_ = 0;
        return;
    }
    // Numbering continues from the last whole record; a partial tail is overwritten.
    if (!file_.seek((records - 1) * kLogEntrySize)) throw logError(file_, QStringLiteral("Error de lectura en"));
    const QByteArray last = file_.read(kLogEntrySize);
    if (last.size() != kLogEntrySize) throw logError(file_, QStringLiteral("Error de lectura en"));
    last_ = qint32(getLe32(last, 0));
    // addAs writes at this place, so it has to be the boundary behind the last whole record.
    if (!file_.seek(records * kLogEntrySize)) throw logError(file_, QStringLiteral("Error de lectura en"));
}

LogSeries::~LogSeries() { close(); }

void LogSeries::add(const QString &office, const QString &kind, const QString &text) {
    addAs(logUser(), office, kind, text);
}

void LogSeries::addAs(const QString &user, const QString &office, const QString &kind, const QString &text) {
    if (!file_.isOpen()) throw FileError(QStringLiteral("Log.dat no está abierto"));
    const QDateTime now = g_clock ? g_clock() : QDateTime::currentDateTime();
    LogEntry e;
    // The addition is unsigned because passing 2147483647 in signed arithmetic would be undefined.
    e.sequence = qint32(quint32(last_) + 1u);
    e.user = user.left(20);
    e.office = office.left(4);
    e.date = now.toString(QStringLiteral("dd/MM/yyyy"));
    e.time = now.toString(QStringLiteral("HH:mm:ss"));
    e.kind = kind.left(1);
    e.text = text.left(255);
    const QByteArray bytes = encodeLogEntry(e);
    // A full disk may take part of the record: the write cuts it off again,
    // so the log never holds a half record and the next one starts on a boundary.
    const qint64 at = file_.pos();
    writeInPlace(file_.fileName(), at, bytes);
    if (!file_.seek(at + bytes.size())) throw logError(file_, QStringLiteral("Error de escritura en"));
    // Advanced only after the write went through, so an entry whose write throws leaves its number
    // for the next one.
    last_ = e.sequence;
}

// Can be called again: the destructor also runs it after an explicit close.
void LogSeries::close() {
    if (file_.isOpen()) file_.close();
}

LogEntriesWrite prepareLogEntries(const QString &path, const QString &office, const QString &kind,
                                  const QStringList &texts, const std::optional<QString> &asUser) {
    LogEntriesWrite out;
    qint32 last = 0;
    QFile f(path);
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly)) throw logError(f, QStringLiteral("No se puede abrir"));
        const qint64 records = f.size() / kLogEntrySize;
        out.offset = records * kLogEntrySize;
        if (records > 0) {
            if (!f.seek(out.offset - kLogEntrySize)) throw logError(f, QStringLiteral("Error de lectura en"));
            const QByteArray tail = f.read(kLogEntrySize);
            if (tail.size() != kLogEntrySize) throw logError(f, QStringLiteral("Error de lectura en"));
            last = qint32(getLe32(tail, 0));
        }
    }
    // Taken once, so the whole batch carries one time.
    const QDateTime now = g_clock ? g_clock() : QDateTime::currentDateTime();
    const QString user = asUser ? asUser->left(20) : logUser();
    for (const QString &text : texts) {
        LogEntry e;
        // last carries the count through the batch: after a record 41, three texts get 42, 43 and
        // 44. With no file it starts at 1.
        e.sequence = last = qint32(quint32(last) + 1u);
        e.user = user;
        e.office = office.left(4);
        e.date = now.toString(QStringLiteral("dd/MM/yyyy"));
        e.time = now.toString(QStringLiteral("HH:mm:ss"));
        e.kind = kind.left(1);
        e.text = text.left(255);
        out.bytes += encodeLogEntry(e);
    }
    return out;
}

void AppendLogEntry(const QString &office, const QString &kind, const QString &text) {
    LogSeries series;
    series.add(office, kind, text);
    series.close();
}

std::vector<LogEntry> readLogEntries(const QString &path) {
    const QByteArray data = readWholeFile(path);
    std::vector<LogEntry> out;
    // The condition asks for a whole record from o on, so a partial tail is left out instead of
    // making decodeLogEntry throw.
    for (qsizetype o = 0; o + kLogEntrySize <= data.size(); o += kLogEntrySize) out.push_back(decodeLogEntry(data, o));
    return out;
}

}  // namespace yarvo
