/*
 * Builds and checks the byte packets of the serial call and reads the texts they carry. Outgoing
 * payloads are wrapped with a length or block number and closed by a modulo-256 sum; incoming
 * packets go through the same sum before their payload is handed out. The functions keep no state
 * between calls, so block numbering and retries belong to the caller.
 */
#include "comm/serial/SerialWire.h"

#include <QRegularExpression>

namespace yarvo::serial {

quint8 byteSum(const QByteArray &bytes, qsizetype from, qsizetype count) {
    quint32 sum = 0;
    for (qsizetype i = from; i < from + count && i < bytes.size(); ++i) sum += quint8(bytes[i]);
    return quint8(sum & 0xFF);
}

// The cut at 251 keeps the length byte, which counts the whole frame, within 255. "OK" gives 01 02
// 06 4F 4B and the sum A3.
QByteArray commandFrame(const QByteArray &payload) {
    const QByteArray body = payload.left(251);
    QByteArray f;
    f += char(0x01);
    f += char(0x02);
    f += char(body.size() + 4);
    f += body;
    f += char(byteSum(f, 0, f.size()));
    return f;
}

QByteArray clockFrame(const QDateTime &now) {
    const QDate d = now.date();
    const QTime t = now.time();
    // Monday 1 .. Saturday 6, Sunday 7.
    const int weekday = d.dayOfWeek();
    const auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    // The weekday stands before the seconds: Sunday 5 March 2023, 14:07:09 becomes
    // "0503202314070709/007".
    const QString text = two(d.day()) + two(d.month()) + QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0')) +
                         two(t.hour()) + two(t.minute()) + two(weekday) + two(t.second()) + "/" +
                         QStringLiteral("%1").arg(weekday, 3, 10, QLatin1Char('0'));
    return commandFrame(text.toLatin1());
}

QByteArray fileBlock(quint8 number, const QByteArray &data) {
    QByteArray chunk = data.left(kBlockData);
    chunk.append(kBlockData - chunk.size(), PAD);
    QByteArray b;
    b += char(0x01);
    b += char(number);
    b += char(255 - number);
    b += chunk;
    // Summing the data alone still passes checkSerialPacket, which sums the header too: 01 + n +
    // (255 - n) is 256, which is 0 in a byte.
    b += char(byteSum(chunk, 0, chunk.size()));
    return b;
}

bool checkSerialPacket(const QByteArray &packet, bool commandFrame, QByteArray *payload) {
    if (payload) payload->clear();
    if (packet.size() < 4) return false;
    if (byteSum(packet, 0, packet.size() - 1) != quint8(packet.back())) return false;
    if (!commandFrame && quint8(packet[1]) + quint8(packet[2]) != 255) return false;
    if (payload) *payload = packet.mid(3, packet.size() - 4);
    return true;
}

QByteArray loginControllerId(const QByteArray &data) {
    const qsizetype first = data.indexOf('/');
    if (first < 0) return {};
    const qsizetype second = data.indexOf('/', first + 1);
    if (second < 0) return {};
    const qsizetype third = data.indexOf('/', second + 1);
    return third < 0 ? data.mid(second + 1) : data.mid(second + 1, third - second - 1);
}

// The version is a raw byte, so the digit '6' (54) is refused.
bool controllerIdAccepted(const QByteArray &id) {
    if (id == kKtr730Id) return true;
    return id.size() >= 2 && id[0] == 'E' && quint8(id[1]) <= 6;
}

QString controllerIdDisplay(const QByteArray &id) {
    if (id == kKtr730Id || id.size() < 3) return QString::fromLatin1(id);
    return QString(QChar::fromLatin1(id[0])) + QString::number(quint8(id[1])) +
           QString::fromLatin1(id.mid(2, id.size() - 3)) + QString::number(quint8(id.back()));
}

// "SOFT A-B-TRX" gives "TRX"; a text ending in "-" leaves an empty kind and falls back to "TRF".
QString trafficExtensionOf(const QByteArray &softPayload) {
    if (softPayload.count('-') < 2) return QStringLiteral("TRF");
    const QString kind = QString::fromLatin1(softPayload.mid(softPayload.lastIndexOf('-') + 1));
    static const QRegularExpression kExtension(QStringLiteral("^[A-Za-z0-9]{1,3}$"));
    return kExtension.match(kind).hasMatch() ? kind : QStringLiteral("TRF");
}

}  // namespace yarvo::serial
