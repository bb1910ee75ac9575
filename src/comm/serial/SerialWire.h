#pragma once
// Bytes of the supervision call line: control pairs, command frames, the
// clock frame, 132-byte file blocks and the controller's login packet.
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace yarvo::serial {

inline const QByteArray AckPair = QByteArray::fromHex("06F9");
inline const QByteArray NakPair = QByteArray::fromHex("15EA");
inline const QByteArray CancelSequence = QByteArray::fromHex("18E718E718E718E718E7");
inline const QByteArray OkFrame = QByteArray::fromHex("0102064F4BA3");
inline const QByteArray UpgradeRequest = QByteArrayLiteral("@@@");

inline constexpr char ACK = 0x06;
inline constexpr char NAK = 0x15;
inline constexpr char EOT = 0x04;
inline constexpr char PAD = 0x1A;
inline constexpr int kBlockData = 128;
inline constexpr int kBlockSize = 132;

inline const QByteArray kKtr730Id = QByteArrayLiteral("KTR-730");

quint8 byteSum(const QByteArray &bytes, qsizetype from, qsizetype count);

// 01 02 L payload checksum; a payload holds at most 251 bytes.
QByteArray commandFrame(const QByteArray &payload);
// Date and time frame of one reading of the clock (Sunday "07"/"007").
QByteArray clockFrame(const QDateTime &now);
// 01 n 255-n, data padded with 1A to 128 bytes, checksum of the data.
QByteArray fileBlock(quint8 number, const QByteArray &data);

// The check of a received login packet, file block or command frame: the
// last byte is the sum of the others and (except for command frames) the
// second and third bytes add up to 255. On success *payload holds the bytes
// from offset 3 up to the last byte but one. Packets shorter than 4 bytes fail.
bool checkSerialPacket(const QByteArray &packet, bool commandFrame, QByteArray *payload);

// Field 3 of a login text: between the second and the third "/" (or to the end).
QByteArray loginControllerId(const QByteArray &data);
// "KTR-730", or "E" with a version byte not above 6.
bool controllerIdAccepted(const QByteArray &id);
// E6V241214M2 for "E" 06 "V241214M" 02; "KTR-730" unchanged.
QString controllerIdDisplay(const QByteArray &id);

// The traffic kind named by a firmware version payload ("SOFT ..."): the
// text after the last "-" when it holds two or more, else "TRF". A kind that
// could not be a file extension (not 1 to 3 letters or digits) counts as "TRF".
QString trafficExtensionOf(const QByteArray &softPayload);

}  // namespace yarvo::serial
