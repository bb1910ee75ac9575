#pragma once
// The serial port operations of the supervision call, over termios. Every
// operation returns an error text, empty on success, and never throws: the
// call decides whether to show it. Reads never wait for bytes that have not
// arrived; writes wait at most the time the bytes take on the line.
#include <QByteArray>
#include <QString>

namespace yarvo::serial {

inline constexpr int kFirstPort = 1;
inline constexpr int kLastPort = 8;

// Modem-line functions of ComSetLines.
inline constexpr int SETRTS = 3;
inline constexpr int CLRRTS = 4;
inline constexpr int SETDTR = 5;
inline constexpr int CLRDTR = 6;

// Modem status bits of ComModemStatus.
inline constexpr quint32 MS_CTS_ON = 0x10;
inline constexpr quint32 MS_DSR_ON = 0x20;
inline constexpr quint32 MS_RING_ON = 0x40;
inline constexpr quint32 MS_RLSD_ON = 0x80;

// Opens the device that stands for COM<port> with exclusive use (flock),
// raw 8-bit transfers without flow control, non-blocking. parity: 0 none,
// 1 odd, 2 even; stopBits: 0 one, 2 two.
QString ComOpen(int port, const QString &device, int speed, int parity, int dataBits, int stopBits);
QString ComClose(int port);  // always empty
QString ComPurge(int port);
QString ComSetLines(int port, int function);
QString ComClearError(int port);   // refreshes the input-queue count
QString ComModemStatus(int port);  // refreshes the count word with the status bits
QString ComWrite(int port, const QByteArray &bytes, bool checkCts);
QString ComRead(int port);  // the bytes are left in ComReceived(port)

QByteArray ComReceived(int port);
quint32 ComCountWord(int port);
int ComQueueCount(int port);
bool ComIsOpen(int port);

}  // namespace yarvo::serial
