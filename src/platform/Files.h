#pragma once
// Whole-file reads and writes. Rewrites go to a temporary file in the same
// folder that is renamed over the old one, so a failure leaves the old file whole.
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace yarvo {

enum class FileMode { Normal, OwnerOnly /* 0600: files holding passwords */ };

QByteArray readWholeFile(const QString &path);  // throws FileError
void writeFileAtomic(const QString &path, const QByteArray &data, FileMode mode = FileMode::Normal);
void appendToFile(const QString &path, const QByteArray &data);  // creates when missing

// Text files of the system: Windows-1252, lines ended by CR LF.
QStringList readTextLines(const QString &path);  // CR LF, LF or CR accepted
void writeTextLinesAtomic(const QString &path, const QStringList &lines, FileMode mode = FileMode::Normal);
void appendTextLine(const QString &path, const QString &line);
// Writes every file of the file system holding path to disk; false on failure.
bool syncFileSystemOf(const QString &path);

// Little-endian and big-endian integers in byte arrays.
quint32 getLe32(const QByteArray &b, qsizetype offset);
void putLe32(QByteArray &b, qsizetype offset, quint32 v);
quint16 getLe16(const QByteArray &b, qsizetype offset);
void putLe16(QByteArray &b, qsizetype offset, quint16 v);
quint32 getBe32(const QByteArray &b, qsizetype offset);
void putBe32(QByteArray &b, qsizetype offset, quint32 v);
quint16 getBe16(const QByteArray &b, qsizetype offset);
void putBe16(QByteArray &b, qsizetype offset, quint16 v);

}  // namespace yarvo
