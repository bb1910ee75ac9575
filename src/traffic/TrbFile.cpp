/*
 * Turns calls, promotions and headers into length-prefixed big-endian records and back, and finds
 * such records in a file. The scanner holds one block at a time: its inline next hands over a
 * sound record lying whole in the block, and nextSlow deals with skipped bytes, records cut by a
 * block end, stops and the end of the file. The index builder keeps the start offsets of a scan,
 * and the text lookup later seeks to them, so the file must not have changed in between.
 */
#include "traffic/TrbFile.h"

#include <cstring>

#include "platform/Errors.h"
#include "traffic/TrafficNumbers.h"

namespace yarvo {
namespace {

qint32 be32(const unsigned char *p) {
    return qint32(quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]));
}
void putBe32(QByteArray &b, qint32 v) {
    const quint32 u = quint32(v);
    b.append(char(u >> 24)).append(char(u >> 16)).append(char(u >> 8)).append(char(u));
}
QString pad2(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// Reads the high nibble first: 0x12 0x3F gives "123". A nibble of 10 to 14 adds two characters, so
// 0xA5 gives "105".
QString dialledOf(const QByteArray &bytes) {
    QString out;
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        for (int nib : {b >> 4, b & 0x0F})
            if (nib != 15) out += QString::number(nib);
    }
    return out;
}

// Largest plausible value of the call type and the six date and time bytes
// (offsets 11 to 17); every real call lies within them.
constexpr quint8 kCallFieldLimits[7] = {11, 99, 12, 31, 24, 60, 60};

template <typename File>
FileError readError(const File &f) {
    return FileError(QStringLiteral("Error de lectura en %1: %2").arg(f.fileName(), f.errorString()));
}
template <typename File>
FileError openError(const File &f) {
    return FileError(QStringLiteral("No se puede abrir %1: %2").arg(f.fileName(), f.errorString()));
}

}  // namespace

qint64 TrbCall::amount() const { return joinedAmountValue(units, thousandths, 3); }
qint64 TrbPromotion::amount() const { return joinedAmountValue(units, thousandths, 3); }
QString TrbCall::dialledText() const { return dialledOf(dialled); }
QString TrbCall::dateKey() const {
    return pad2(year) + pad2(month) + pad2(day) + pad2(hour) + pad2(minute) + pad2(second);
}

QByteArray encodeTrbHeader(quint8 a, quint8 b, quint8 c, qint32 number) {
    QByteArray r;
    r.append(char(1)).append(char(7)).append(char(a)).append(char(b)).append(char(c));
    putBe32(r, number);
    return r;
}

QByteArray encodeTrbCall(const TrbCall &call) {
    QByteArray r;
    // The 26 counts the fixed bytes after the length byte: 4+4+1+1+6+2+4+4. An empty number still
    // counts one byte, the filler appended below, because a scan rejects a call length under 27.
    // The length must fit its byte, which leaves room for 229 dialled bytes.
    r.append(char(2)).append(char(26 + std::max<qsizetype>(1, call.dialled.size())));
    putBe32(r, call.leading);
    putBe32(r, call.ticket);
    r.append(char(call.cabin)).append(char(call.callType));
    for (quint8 v : {call.year, call.month, call.day, call.hour, call.minute, call.second}) r.append(char(v));
    r.append(char(call.duration >> 8)).append(char(call.duration & 0xFF));
    putBe32(r, call.units);
    putBe32(r, call.thousandths);
    r.append(call.dialled.isEmpty() ? QByteArray(1, char(0xFF)) : call.dialled);
    return r;
}

QByteArray encodeTrbPromotion(const TrbPromotion &p) {
    QByteArray r;
    r.append(char(3)).append(char(9)).append(char(p.code));
    putBe32(r, p.units);
    putBe32(r, p.thousandths);
    return r;
}

// Offsets count from the type byte. The size is not checked here, so at least 28 bytes must be
// present; all that follows them becomes the dialled number, whatever the length byte says.
TrbCall decodeTrbCall(const QByteArray &record) {
    const auto *p = reinterpret_cast<const unsigned char *>(record.constData());
    TrbCall c;
    c.leading = be32(p + 2);
    c.ticket = be32(p + 6);
    c.cabin = p[10];
    c.callType = p[11];
    c.year = p[12];
    c.month = p[13];
    c.day = p[14];
    c.hour = p[15];
    c.minute = p[16];
    c.second = p[17];
    c.duration = quint16(p[18] << 8 | p[19]);
    c.units = be32(p + 20);
    c.thousandths = be32(p + 24);
    c.dialled = record.mid(28);
    return c;
}

TrbPromotion decodeTrbPromotion(const QByteArray &record) {
    const auto *p = reinterpret_cast<const unsigned char *>(record.constData());
    TrbPromotion t;
    t.code = p[2];
    t.units = be32(p + 3);
    t.thousandths = be32(p + 7);
    return t;
}

QString trbRecordText(const QByteArray &record) {
    if (record.isEmpty()) return {};
    const int type = static_cast<unsigned char>(record[0]);
    QString out{QChar(type)};
    const QChar tab('\t');
    const auto *p = reinterpret_cast<const unsigned char *>(record.constData());
    // The size tests keep the fixed offsets inside the record; one that is too short, or of
    // another type, yields just the type character.
    if (type == 1 && record.size() >= 9) {
        out += pad2(p[2]) + pad2(p[3]) + pad2(p[4]) + tab + QString::number(be32(p + 5));
    } else if (type == 2 && record.size() >= 28) {
        const TrbCall c = decodeTrbCall(record);
        out += QString::number(c.leading) + tab + QString::number(c.ticket) + tab + QString::number(c.cabin) + tab +
               QString::number(c.callType) + tab + c.dateKey() + tab + QString::number(c.duration) + tab +
               joinedAmountText(c.units, c.thousandths, 3) + tab + c.dialledText() + tab;
    } else if (type == 3 && record.size() >= 11) {
        const TrbPromotion t = decodeTrbPromotion(record);
        out += QString::number(t.code) + tab + joinedAmountText(t.units, t.thousandths, 3) + tab;
    }
    return out;
}

QByteArray TrbFileHead(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw openError(f);
    const QByteArray head = f.read(kTrbHeadSize);
    // A file under 50 bytes gives a short read without an error, so the error state, not the
    // length, tells a failure.
    if (f.error() != QFileDevice::NoError) throw readError(f);
    return head;
}

TrbScanner::TrbScanner(const QString &path, bool plausibility) : plausibility_(plausibility) {
    if (!file_.open(path)) throw openError(file_);
    // The spare bytes let next copy in steps of 32 past a record's end without leaving the buffer:
    // a 29-byte record copies 32 bytes, one of 33 copies 64.
    buffer_.resize(kReadSize + kCopyStep);
}

TrbScanner::TrbScanner(OpenedTrafficFile &&opened, bool plausibility)
    : file_(std::move(opened.file)), plausibility_(plausibility) {
    buffer_ = std::move(opened.first);
    filled_ = buffer_.size();
    atEnd_ = opened.whole;
    // A file read whole needs no room for more.
    buffer_.resize((atEnd_ ? filled_ : std::max<qsizetype>(filled_, kReadSize)) + kCopyStep);
}

// Loads a block only once the current one is used up; by then nextSlow has moved the start of a
// cut record into out. Adding the old block's length to base_ keeps base_ + pos_ equal to the file
// offset.
bool TrbScanner::fill() {
    if (pos_ < filled_) return true;
    base_ += filled_;
    pos_ = filled_ = 0;
    if (atEnd_) return false;
    const qint64 got = file_.read(buffer_.data(), buffer_.size() - kCopyStep);
    if (got < 0) throw readError(file_);
    filled_ = got;
    return got > 0;
}

// Gives false so that callers can return it directly. With done_ set, later calls find nothing
// more, even if bytes remain.
bool TrbScanner::stop(qint64 offset) {
    end_.stopped = true;
    end_.stoppedAt = offset;
    done_ = true;
    return false;
}

// The limits are inclusive and there is no lower bound: hour 24 and month 0 pass, month 13 does
// not. Needs the first 18 bytes of the record.
bool TrbScanner::plausible(const unsigned char *record) const {
    for (int i = 0; i < 7; ++i)
        if (record[11 + i] > kCallFieldLimits[i]) return false;
    return true;
}

namespace {
bool impossibleLength(int type, int length) {
    return (type == 1 && length != 7) || (type == 2 && length < 27) || (type == 3 && length != 9);
}
}  // namespace

// Assembles a record in out: have counts the bytes gathered, want is the full length once known.
// Each turn takes what the block offers, and fill brings the next block when it runs dry.
bool TrbScanner::nextSlow(qint64 &offset, unsigned char *out, int &size) {
    if (done_) return false;
    const auto *buf = reinterpret_cast<const unsigned char *>(buffer_.constData());
    int have = 0, want = 0;
    for (;;) {
        if (!fill()) {
            end_.incompleteTail = have > 0;
            done_ = true;
            return false;
        }
        buf = reinterpret_cast<const unsigned char *>(buffer_.constData());
        if (have == 0) {
            const unsigned char type = buf[pos_];
            if (type < 1 || type > 3) {  // not a record start: skip the byte
                ++pos_;
                continue;
            }
            offset = base_ + pos_;
            if (filled_ - pos_ >= 2) {
                const int length = buf[pos_ + 1];
                if (impossibleLength(type, length)) return stop(offset);
                want = length + 2;
                if (filled_ - pos_ >= want) {  // the whole record lies in the block
                    std::memcpy(out, buf + pos_, size_t(want));
                    if (plausibility_ && type == 2 && !plausible(out)) return stop(offset);
                    pos_ += want;
                    size = want;
                    return true;
                }
            }
            // The record runs past the block, so just its type byte is taken here; the next turns
            // take the length byte and then the rest.
            out[have++] = buf[pos_++];
            continue;
        }
        if (have == 1) {
            out[have++] = buf[pos_++];
            if (impossibleLength(out[0], out[1])) return stop(offset);
            want = out[1] + 2;
            continue;
        }
        // A 29-byte record with 10 bytes left in the block gives type, length and 8 more here,
        // then 19 from the next block.
        const int take = int(std::min<qsizetype>(want - have, filled_ - pos_));
        const int before = have;
        std::memcpy(out + have, buf + pos_, size_t(take));
        have += take;
        pos_ += take;
        // Tested once, on the turn that brings in byte 17, the last one plausible reads. A bad
        // call field thus stops the scan even when the file ends before the record does.
        if (plausibility_ && out[0] == 2 && before < 18 && have >= 18 && !plausible(out)) return stop(offset);
        if (have == want) {
            size = want;
            return true;
        }
    }
}

bool TrbScanner::next(qint64 &offset, QByteArray &record) {
    unsigned char out[kTrbMaxRecord];
    int size = 0;
    if (!next(offset, out, size)) {
        record.clear();
        return false;
    }
    record = QByteArray(reinterpret_cast<const char *>(out), size);
    return true;
}

// The index is emptied first and filled from a local list at the end, so an exception from the
// scan leaves it empty. A stop is no exception: the records before it are kept and scanEnd tells
// where it happened.
void TrbReader::TrbBuildIndex(const QString &path) {
    index_.clear();
    end_ = {};
    QList<qint64> found;
    TrbScanner scan(path, plausibility_);
    qint64 offset = 0;
    unsigned char record[TrbScanner::kTrbMaxRecord];
    int size = 0;
    while (scan.next(offset, record, size)) found << offset;
    index_ = found;
    end_ = scan.end();
}

QString TrbReader::TrbRecordText(const QString &path, qsizetype position) const {
    if (position < 0 || position >= index_.size())
        throw FileError(QStringLiteral("Error de lectura en %1: registro %2 fuera del indice").arg(path).arg(position));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw openError(f);
    if (!f.seek(index_[position])) throw readError(f);
    const QByteArray head = f.read(2);
    if (head.size() < 2) throw readError(f);
    const QByteArray rest = f.read(static_cast<unsigned char>(head[1]));
    if (rest.size() < static_cast<unsigned char>(head[1])) throw readError(f);
    return trbRecordText(head + rest);
}

}  // namespace yarvo
