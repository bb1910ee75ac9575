#include "traffic/TrfFile.h"

#include <QFileInfo>
#include <cstring>

#include "platform/Errors.h"
#include "traffic/TrafficNumbers.h"

namespace yarvo {
namespace {

void putLe16(unsigned char *p, quint16 v) {
    p[0] = v & 0xFF;
    p[1] = v >> 8;
}

QString pad2(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

}  // namespace

int TrfRecord::dialledDigits(char *buf) const { return dialledText(dialled, int(sizeof dialled), buf); }

QByteArray encodeTrfRecord(const TrfRecord &r) {
    QByteArray out(kTrfRecordSize, '\0');
    auto *p = reinterpret_cast<unsigned char *>(out.data());
    putLe16(p + 0, r.ticketSecond);
    putLe16(p + 2, r.ticketFirst);
    p[4] = r.cabin;
    std::memcpy(p + 5, r.dialled, 10);
    putLe16(p + 15, r.rateCode);
    putLe16(p + 17, r.reserved17);
    putLe16(p + 19, r.promoHundredths);
    putLe16(p + 21, r.promoUnits);
    putLe16(p + 23, r.reserved23);
    putLe16(p + 25, r.reserved25);
    putLe16(p + 27, r.year);
    p[29] = r.month;
    p[30] = r.day;
    p[31] = r.hour;
    p[32] = r.minute;
    p[33] = r.second;
    putLe16(p + 34, r.duration);
    putLe16(p + 36, r.pulses);
    putLe16(p + 38, r.totalUnits);
    p[40] = r.totalHundredths;
    putLe16(p + 41, r.airUnits);
    p[43] = r.airHundredths;
    return out;
}

QString trfDateText(const TrfRecord &r) {
    return pad2(r.day) + '/' + pad2(r.month) + '/' + QString::number(r.year) + ' ' + pad2(r.hour) + ':' +
           pad2(r.minute) + ':' + pad2(r.second);
}

int trfRecordTextBytes(const TrfRecord &r, char *out) {
    // Every field is unsigned, so an amount is its units followed by its
    // hundredths padded to two digits, and a padded field is never cut.
    int n = formatInteger(out, r.ticketFirst);
    n += formatInteger(out + n, r.ticketSecond);
    out[n++] = '\t';
    n += formatZeroPadded(out + n, r.cabin, 2);
    out[n++] = '\t';
    n += r.dialledDigits(out + n);
    out[n++] = '\t';
    n += formatInteger(out + n, r.rateCode);
    out[n++] = '\t';
    n += formatInteger(out + n, r.reserved17);
    out[n++] = '\t';
    n += formatInteger(out + n, r.promoUnits);
    n += formatZeroPadded(out + n, r.promoHundredths, 2);
    out[n++] = '\t';
    n += formatInteger(out + n, r.reserved25);
    n += formatInteger(out + n, r.reserved23);
    out[n++] = '\t';
    n += formatZeroPadded(out + n, r.day, 2);
    out[n++] = '/';
    n += formatZeroPadded(out + n, r.month, 2);
    out[n++] = '/';
    n += formatInteger(out + n, r.year);
    out[n++] = ' ';
    n += formatZeroPadded(out + n, r.hour, 2);
    out[n++] = ':';
    n += formatZeroPadded(out + n, r.minute, 2);
    out[n++] = ':';
    n += formatZeroPadded(out + n, r.second, 2);
    out[n++] = '\t';
    n += formatInteger(out + n, r.duration);
    out[n++] = '\t';
    n += formatInteger(out + n, r.pulses);
    out[n++] = '\t';
    n += formatInteger(out + n, r.totalUnits);
    n += formatZeroPadded(out + n, r.totalHundredths, 2);
    out[n++] = '\t';
    n += formatInteger(out + n, r.airUnits);
    n += formatZeroPadded(out + n, r.airHundredths, 2);
    return n;
}

QString trfRecordText(const TrfRecord &r) {
    char text[kTrfRecordTextMax];
    return QString::fromLatin1(text, trfRecordTextBytes(r, text));
}

int TrfFormatTest(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return -1;
    return info.size() % kTrfRecordSize == 0 ? 1 : 0;
}

qint64 TrfLastIndex(const QString &path) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return 0;
    return info.size() / kTrfRecordSize - 1;
}

QString TrfRecordText(const QString &path, qint64 index) {
    QFile f(path);
    if (!f.exists()) return {};
    if (!f.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("No se puede abrir %1: %2").arg(path, f.errorString()));
    if (index < 0 || (index + 1) * kTrfRecordSize > f.size())
        throw FileError(QStringLiteral("Error de lectura en %1: registro %2 fuera del archivo").arg(path).arg(index));
    char buf[kTrfRecordSize];
    if (!f.seek(index * kTrfRecordSize) || f.read(buf, kTrfRecordSize) != kTrfRecordSize)
        throw FileError(QStringLiteral("Error de lectura en %1: %2").arg(path, f.errorString()));
    const TrfRecord r = decodeTrfRecord(buf);
    if (!r.cabinInRange()) return {};
    return trfRecordText(r);
}

TrfReader::TrfReader(const QString &path) {
    if (!file_.open(path)) throw FileError(QStringLiteral("No se puede abrir %1: %2").arg(path, file_.errorString()));
    size_ = file_.size();
    buffer_.resize(OpenedTrafficFile::kBlockSize);
}

TrfReader::TrfReader(OpenedTrafficFile &&opened) : file_(std::move(opened.file)), size_(opened.size) {
    buffer_ = std::move(opened.first);
    filled_ = buffer_.size();
    atEnd_ = opened.whole;
    // A file read whole needs no room for more.
    if (!atEnd_) buffer_.resize(OpenedTrafficFile::kBlockSize);
}

bool TrfReader::refill(const char *&record) {
    if (filled_ - pos_ < kTrfRecordSize) {
        const qsizetype rest = filled_ - pos_;
        if (rest > 0) std::memmove(buffer_.data(), buffer_.constData() + pos_, rest);
        filled_ = rest;
        pos_ = 0;
        while (filled_ < kTrfRecordSize) {
            if (atEnd_) return false;
            const qint64 got = file_.read(buffer_.data() + filled_, buffer_.size() - filled_);
            if (got < 0)
                throw FileError(
                    QStringLiteral("Error de lectura en %1: %2").arg(file_.fileName(), file_.errorString()));
            if (got == 0) return false;
            filled_ += got;
        }
    }
    record = buffer_.constData() + pos_;
    pos_ += kTrfRecordSize;
    return true;
}

}  // namespace yarvo
