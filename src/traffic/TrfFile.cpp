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


int TrfRecord::dialledDigits(char *buf) const {
    int n = 0;
    for (quint8 b : dialled) {
        for (int nib : {b >> 4, b & 0x0F}) {
            if (nib == 15) continue;
            if (nib >= 10) buf[n++] = '1', nib -= 10;
            buf[n++] = char('0' + nib);
        }
    }
    return n;
}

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
    return pad2(r.day) + '/' + pad2(r.month) + '/' + QString::number(r.year) + ' ' + pad2(r.hour) +
           ':' + pad2(r.minute) + ':' + pad2(r.second);
}

QString trfRecordText(const TrfRecord &r) {
    char digits[40];
    const int n = r.dialledDigits(digits);
    const QChar tab('\t');
    return QString::number(r.ticketFirst) + QString::number(r.ticketSecond) + tab + pad2(r.cabin) + tab +
           QString::fromLatin1(digits, n) + tab + QString::number(r.rateCode) + tab +
           QString::number(r.reserved17) + tab + joinedAmountText(r.promoUnits, r.promoHundredths, 2) + tab +
           QString::number(r.reserved25) + QString::number(r.reserved23) + tab + trfDateText(r) + tab +
           QString::number(r.duration) + tab + QString::number(r.pulses) + tab +
           joinedAmountText(r.totalUnits, r.totalHundredths, 2) + tab +
           joinedAmountText(r.airUnits, r.airHundredths, 2);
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

TrfReader::TrfReader(const QString &path) : file_(std::make_unique<QFile>(path)) {
    if (!file_->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw FileError(QStringLiteral("No se puede abrir %1: %2").arg(path, file_->errorString()));
    size_ = file_->size();
    buffer_.resize(OpenedTrafficFile::kBlockSize);
}

TrfReader::TrfReader(OpenedTrafficFile &&opened) : file_(std::move(opened.file)), size_(opened.size) {
    buffer_ = std::move(opened.first);
    filled_ = buffer_.size();
    atEnd_ = opened.whole;
    buffer_.resize(OpenedTrafficFile::kBlockSize);
}

bool TrfReader::refill(const char *&record) {
    if (filled_ - pos_ < kTrfRecordSize) {
        const qsizetype rest = filled_ - pos_;
        if (rest > 0) std::memmove(buffer_.data(), buffer_.constData() + pos_, rest);
        filled_ = rest;
        pos_ = 0;
        while (filled_ < kTrfRecordSize) {
            if (atEnd_) return false;
            const qint64 got = file_->read(buffer_.data() + filled_, buffer_.size() - filled_);
            if (got < 0)
                throw FileError(QStringLiteral("Error de lectura en %1: %2").arg(file_->fileName(), file_->errorString()));
            if (got == 0) return false;
            filled_ += got;
        }
    }
    record = buffer_.constData() + pos_;
    pos_ += kTrfRecordSize;
    return true;
}

}  // namespace yarvo
