/*
 * Maps a word index to a byte offset, four bytes to the word, and converts between the file's
 * little-endian bytes and words in memory. No handle or content is kept between calls, so a read
 * sees the file as it stands at that moment. Partial writes go through writeInPlace, whole
 * replacements through writeFileAtomic.
 */
#include "platform/WordFile.h"

#include "platform/Errors.h"
#include "platform/Files.h"

#include <QFile>
#include <QFileInfo>

namespace yarvo {

bool WordFile::exists() const { return QFileInfo(path_).isFile(); }

std::vector<quint32> WordFile::read(int index, int count) const {
    QFile f(path_);
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("No se puede abrir %1: %2").arg(path_, f.errorString()));
    if (!f.seek(qint64(index) * 4)) throw FileError(QStringLiteral("Error de posicionamiento en %1").arg(path_));
    const QByteArray data = f.read(qint64(count) * 4);
    // Seeking past the end need not fail, so this length check is what catches it; read(2, 3) must
    // get 12 bytes from offset 8.
    if (data.size() != qsizetype(count) * 4)
        throw FileError(QStringLiteral("Lectura más allá del fin de archivo en %1").arg(path_));
    std::vector<quint32> out(count);
    for (int i = 0; i < count; ++i) out[i] = getLe32(data, qsizetype(i) * 4);
    return out;
}

std::vector<quint32> WordFile::readAll() const {
    const QByteArray data = readWholeFile(path_);
    // The division drops an incomplete last word: 10 bytes give 2 words.
    std::vector<quint32> out(data.size() / 4);
    for (size_t i = 0; i < out.size(); ++i) out[i] = getLe32(data, qsizetype(i) * 4);
    return out;
}

void WordFile::write(int index, const std::vector<quint32> &words) const {
    QByteArray data(qsizetype(words.size()) * 4, '\0');
    for (size_t i = 0; i < words.size(); ++i) putLe32(data, qsizetype(i) * 4, words[i]);
    // A failed write puts the old words and size back: no half-changed file.
    writeInPlace(path_, qint64(index) * 4, data, FileMode::OwnerOnly);
}

void WordFile::writeAllAtomic(const std::vector<quint32> &words) const {
    QByteArray data(qsizetype(words.size()) * 4, '\0');
    for (size_t i = 0; i < words.size(); ++i) putLe32(data, qsizetype(i) * 4, words[i]);
    writeFileAtomic(path_, data, FileMode::OwnerOnly);
}

}  // namespace yarvo
