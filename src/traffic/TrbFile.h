#pragma once
// TRB traffic files: a stream of typed records (type byte, length byte L, L
// bytes) with big-endian numbers: headers (1), calls (2) and promotions (3).
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QtGlobal>
#include <cstring>
#include <memory>

#include "traffic/TrafficFiles.h"

namespace yarvo {

inline constexpr int kTrbHeadSize = 50;

struct TrbCall {
    qint32 leading = 0;
    qint32 ticket = 0;
    quint8 cabin = 0;
    quint8 callType = 0;
    quint8 year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;  // year within the century
    quint16 duration = 0;
    qint32 units = 0;
    qint32 thousandths = 0;
    QByteArray dialled;  // packed decimal, nibble 15 is filler

    qint64 amount() const;  // in thousandths, as the record text reads
    QString dialledText() const;
    QString dateKey() const;  // YYMMDDhhmmss (each byte padded to 2)
};

struct TrbPromotion {
    quint8 code = 0;
    qint32 units = 0;
    qint32 thousandths = 0;
    qint64 amount() const;
};

QByteArray encodeTrbHeader(quint8 a, quint8 b, quint8 c, qint32 number);
QByteArray encodeTrbCall(const TrbCall &call);  // L = 26 + dialled bytes (at least 27)
QByteArray encodeTrbPromotion(const TrbPromotion &p);
// The record must be a whole call (type 2) or promotion (type 3) record.
TrbCall decodeTrbCall(const QByteArray &record);
TrbPromotion decodeTrbPromotion(const QByteArray &record);
// One line: the type character, then the fields of the record type.
QString trbRecordText(const QByteArray &record);

// First 50 bytes (fewer when the file is shorter). Throws FileError when the
// file is missing or unreadable.
QByteArray TrbFileHead(const QString &path);

// How a scan ended, besides the records it found.
struct TrbScanEnd {
    bool stopped = false;         // an impossible length or call field stopped it
    qint64 stoppedAt = -1;        // start of the record that stopped it
    bool incompleteTail = false;  // the file ends inside a record
};

// Reads a file once, a block at a time, handing over each whole record in file
// order. Bytes that cannot begin a record are skipped one at a time.
class TrbScanner {
public:
    // With plausibility on, a call record whose call type, date or time bytes
    // lie beyond what a real call holds stops the scan like a bad length does.
    explicit TrbScanner(const QString &path, bool plausibility = true);  // throws FileError
    // Goes on from a file already opened (its file must be open).
    TrbScanner(OpenedTrafficFile &&opened, bool plausibility);
    // Next record; false at the end or at a stop. Throws FileError on a read failure.
    bool next(qint64 &offset, QByteArray &record);
    // The same into out (room for kTrbMaxRecord bytes); size is its length.
    // The room is the longest record (257 bytes) rounded up to whole copy
    // steps: a record is copied kCopyStep bytes at a time.
    static constexpr int kCopyStep = 32;
    static constexpr int kTrbMaxRecord = 288;
    bool next(qint64 &offset, unsigned char *out, int &size) {
        // The usual case inline: a whole, sound record at the read position.
        if (!done_ && filled_ - pos_ >= 2) {
            const auto *p = reinterpret_cast<const unsigned char *>(buffer_.constData()) + pos_;
            const int want = p[1] + 2;
            if (((p[0] == 2 && p[1] >= 27) || (p[0] == 1 && p[1] == 7) || (p[0] == 3 && p[1] == 9)) &&
                filled_ - pos_ >= want && !(plausibility_ && p[0] == 2 && !plausible(p))) {
                // Fixed-size steps beat a copy of any length for these short
                // records; the buffer has kCopyStep spare bytes after its data.
                for (int i = 0; i < want; i += kCopyStep) std::memcpy(out + i, p + i, kCopyStep);
                offset = base_ + pos_;
                pos_ += want;
                size = want;
                return true;
            }
        }
        return nextSlow(offset, out, size);
    }
    // The same without the copy when the record lies whole in the block read:
    // record then points into the scanner's buffer, else it is out. A record
    // so handed over before stays readable: when this call reads more of the
    // file over where held points, held is first copied to heldRoom and made
    // to point there.
    bool nextView(qint64 &offset, const unsigned char *&record, int &size, unsigned char *out,
                  const unsigned char *&held, int heldSize, unsigned char *heldRoom) {
        if (!done_ && filled_ - pos_ >= 2) {
            const auto *p = reinterpret_cast<const unsigned char *>(buffer_.constData()) + pos_;
            const int want = p[1] + 2;
            if (((p[0] == 2 && p[1] >= 27) || (p[0] == 1 && p[1] == 7) || (p[0] == 3 && p[1] == 9)) &&
                filled_ - pos_ >= want && !(plausibility_ && p[0] == 2 && !plausible(p))) {
                record = p;
                offset = base_ + pos_;
                pos_ += want;
                size = want;
                return true;
            }
        }
        const auto *buf = reinterpret_cast<const unsigned char *>(buffer_.constData());
        if (held && held >= buf && held < buf + buffer_.size()) {
            std::memcpy(heldRoom, held, size_t(heldSize));
            held = heldRoom;
        }
        record = out;
        return nextSlow(offset, out, size);
    }
    const TrbScanEnd &end() const { return end_; }

private:
    static constexpr qsizetype kReadSize = 65536;
    bool nextSlow(qint64 &offset, unsigned char *out, int &size);
    bool fill();
    bool stop(qint64 offset);
    bool plausible(const unsigned char *record) const;
    ReadOnlyFile file_;
    bool plausibility_;
    QByteArray buffer_;
    qsizetype pos_ = 0;
    qsizetype filled_ = 0;
    qint64 base_ = 0;  // file offset of buffer_[0]
    TrbScanEnd end_;
    bool done_ = false;
    bool atEnd_ = false;
};

// The reader's record index: start offsets of the records of the last scan.
class TrbReader {
public:
    explicit TrbReader(bool plausibility = true) : plausibility_(plausibility) {}
    // Replaces the index by the records of path; a failed scan leaves it empty.
    void TrbBuildIndex(const QString &path);
    const QList<qint64> &index() const { return index_; }
    const TrbScanEnd &scanEnd() const { return end_; }
    // Text of the record at index position. Throws FileError when unreadable or out of range.
    QString TrbRecordText(const QString &path, qsizetype position) const;

private:
    bool plausibility_;
    QList<qint64> index_;
    TrbScanEnd end_;
};

}  // namespace yarvo
