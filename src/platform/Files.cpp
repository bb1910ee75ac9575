#include "platform/Files.h"

#include <fcntl.h>
#include <unistd.h>

#include "platform/Cp1252.h"
#include "platform/Errors.h"

#include <QFile>
#include <QSaveFile>

namespace yarvo {

QByteArray readWholeFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("No se puede abrir %1: %2").arg(path, f.errorString()));
    QByteArray data = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Error de lectura en %1: %2").arg(path, f.errorString()));
    return data;
}

void writeFileAtomic(const QString &path, const QByteArray &data, FileMode mode) {
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("No se puede crear %1: %2").arg(path, f.errorString()));
    if (mode == FileMode::OwnerOnly)
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (f.write(data) != data.size()) {
        const QString err = f.errorString();
        f.cancelWriting();
        throw FileError(QStringLiteral("Error de escritura en %1: %2").arg(path, err));
    }
    if (!f.commit())
        throw FileError(QStringLiteral("Error de escritura en %1: %2").arg(path, f.errorString()));
}

void appendToFile(const QString &path, const QByteArray &data) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        throw FileError(QStringLiteral("No se puede abrir %1: %2").arg(path, f.errorString()));
    if (f.write(data) != data.size())
        throw FileError(QStringLiteral("Error de escritura en %1: %2").arg(path, f.errorString()));
    f.close();
}

QStringList readTextLines(const QString &path) {
    QByteArray data = readWholeFile(path);
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c == '\r' || c == '\n') {
            lines << fromCp1252(data.constData() + start, i - start);
            if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    if (start < data.size()) lines << fromCp1252(data.constData() + start, data.size() - start);
    return lines;
}

void writeTextLinesAtomic(const QString &path, const QStringList &lines, FileMode mode) {
    QByteArray out;
    for (const QString &l : lines) {
        out += toCp1252(l);
        out += "\r\n";
    }
    writeFileAtomic(path, out, mode);
}

bool syncFileSystemOf(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::syncfs(fd) == 0;
    ::close(fd);
    return ok;
}

void appendTextLine(const QString &path, const QString &line) {
    appendToFile(path, toCp1252(line) + "\r\n");
}

quint32 getLe32(const QByteArray &b, qsizetype o) {
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + o);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}
void putLe32(QByteArray &b, qsizetype o, quint32 v) {
    for (int i = 0; i < 4; ++i) b[o + i] = char((v >> (8 * i)) & 0xFF);
}
quint16 getLe16(const QByteArray &b, qsizetype o) {
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + o);
    return quint16(p[0] | p[1] << 8);
}
void putLe16(QByteArray &b, qsizetype o, quint16 v) {
    b[o] = char(v & 0xFF);
    b[o + 1] = char(v >> 8);
}
quint32 getBe32(const QByteArray &b, qsizetype o) {
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + o);
    return quint32(p[3]) | quint32(p[2]) << 8 | quint32(p[1]) << 16 | quint32(p[0]) << 24;
}
void putBe32(QByteArray &b, qsizetype o, quint32 v) {
    for (int i = 0; i < 4; ++i) b[o + i] = char((v >> (8 * (3 - i))) & 0xFF);
}
quint16 getBe16(const QByteArray &b, qsizetype o) {
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + o);
    return quint16(p[1] | p[0] << 8);
}
void putBe16(QByteArray &b, qsizetype o, quint16 v) {
    b[o] = char(v >> 8);
    b[o + 1] = char(v & 0xFF);
}

}  // namespace yarvo
