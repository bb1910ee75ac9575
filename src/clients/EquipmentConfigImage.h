#pragma once
// The binary configuration image of a dedicated controller (KTR-730,
// TESSARIN): files CONFIGURACION.NEW (prepared by the equipment pages) and
// CONFIGURACION (received from the controller and merged). Numbers are
// big-endian; texts are Windows-1252 in fixed-width fields.
//
// Two layouts exist, told apart by the format tag at offset 2:
//   00 05  written by the save: ... TaxedCallTypes, 00 FF at 932, marker at 934, rows from 944
//   00 06  after a show or a merge: a 53-byte controller block at 932, 00 FF at 985,
//          marker at 987, rows from 997.
#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace yarvo::equipment {

// Field offsets shared by both layouts (0..931).
namespace off {
inline constexpr int CheckWord = 0;
inline constexpr int FormatTag = 2;
inline constexpr int TelesupDivisor = 4;
inline constexpr int PrinterPortCode = 11;
inline constexpr int PrinterDivisor = 12;
inline constexpr int TicketLines = 15;
inline constexpr int CabinCount = 295;
inline constexpr int TicketFlags = 296;
inline constexpr int InvoiceDigits = 297;
inline constexpr int InvoiceNumber = 298;
inline constexpr int CabinLineTypes = 308;
inline constexpr int DecimalScale = 316;
inline constexpr int CurrencySymbol = 318;
inline constexpr int MasterKey = 321;
inline constexpr int TelesupPassword = 326;
inline constexpr int OperatorKey = 331;
inline constexpr int Office = 336;
inline constexpr int DialAttempts = 341;
inline constexpr int InternalModem = 342;
inline constexpr int TableName = 347;
inline constexpr int TableChecksum = 359;
inline constexpr int TelesupPhone = 363;
inline constexpr int LastTelesupDate = 413;
inline constexpr int DaysWithoutTelesup = 419;
inline constexpr int CashCountNumber = 636;
inline constexpr int QueryNumber = 640;
inline constexpr int LastCashCountTime = 644;
inline constexpr int PrinterPortCopy = 660;
inline constexpr int TrafficAccumulation = 696;
inline constexpr int ConstantBlock = 697;
inline constexpr int IncomingActivation = 781;
inline constexpr int IncomingInitialCost = 782;
inline constexpr int IncomingNextCost = 790;
inline constexpr int IncomingInitialPeriod = 798;
inline constexpr int IncomingNextPeriod = 802;
inline constexpr int Language = 806;
inline constexpr int CashCountFlags = 807;
inline constexpr int TaxPercent = 810;
inline constexpr int MiiMb = 812;
inline constexpr int TaxTitle = 816;
inline constexpr int InternalTaxTitle = 836;
inline constexpr int CreditInputSign = 856;
inline constexpr int Credit = 857;
inline constexpr int CreditInput = 865;
inline constexpr int MinimumCredit = 873;
inline constexpr int CabinCallTypes = 881;
inline constexpr int RedialerTime = 897;
inline constexpr int FiscalPrinter = 902;
inline constexpr int SalePoint = 919;
inline constexpr int OperatorAccess = 929;
inline constexpr int TaxedCallTypes = 930;
inline constexpr int ControllerBlock = 932;  // layout 00 06 only
}  // namespace off

inline constexpr int kControllerBlockSize = 53;
inline constexpr int kMarkerSize = 10;
inline constexpr int kRowSize = 50;
inline constexpr int kMaxRows = 102;
inline constexpr int kTicketLineCount = 7;
inline constexpr int kTicketLineSize = 40;

// Offsets of the 00 FF pair, the marker and the first row in each layout.
inline constexpr int kEndPair05 = 932, kMarker05 = 934, kRows05 = 944;
inline constexpr int kEndPair06 = 985, kMarker06 = 987, kRows06 = 997;

inline const QByteArray kRedialerMarker = QByteArrayLiteral("REDISCADOR");

// A credit of 100000000.000 means the controller works without balance.
inline constexpr quint32 kNoBalanceCredit = 100000000;

enum class Layout { V05, V06, Damaged };

// Which layout an image is in, judged by where its marker stands (the tag
// decides which place is tried first). A marker anywhere else, or none, is
// a damaged image.
Layout detectLayout(const QByteArray &image);

// The 84 bytes the save writes at offset 697.
QByteArray constantBlock();
// The controller block the show inserts at 932 when an image lacks it.
QByteArray defaultControllerBlock();

// Layout 00 05 -> 00 06: the controller block with its defaults is inserted
// before the 00 FF and the tag becomes 00 06. An image already in 00 06 is
// returned unchanged. Throws YarvoError for a damaged image.
QByteArray migrateToCurrentLayout(const QByteArray &image);

// Byte ranges that belong to the controller: the merge takes them from the
// received image (offsets in layout 00 06, in the order they are applied).
struct OwnedRange {
    int offset;
    int length;
    bool creditRule;  // 857/8: taken under the balance rule
};
const OwnedRange *equipmentOwnedRanges(int *count);

enum class ControllerId {
    Ktr730,  // the check byte leaves the image's last byte out
    Other,   // TESSARIN or a firmware identification: every byte counts
};

// XOR of the bytes from offset 2 to the end (to the last byte but one for a KTR-730).
quint8 checkByte(const QByteArray &image, ControllerId id);

// The merge of the image received from the controller into the prepared one:
// the prepared image (converted to 00 06 first) with the controller's ranges
// copied in, tag 00 06 and check word 00 + check byte. Throws YarvoError
// when the received image is shorter than the fixed part of layout 00 06, or
// when the prepared image is damaged.
QByteArray mergeReceivedImage(const QByteArray &prepared, const QByteArray &received, ControllerId id);

// --- encodings ---------------------------------------------------------------

// Trunc(24,000,000 / (16 x speed)); speed must be > 0 and give a divisor that fits 16 bits.
quint16 speedDivisor(int speed);
// The highest of 1200, 2400, 4800, 9600 not above 24,000,000 / (16 x divisor);
// 0 when the speed is below 1200 or the divisor is 0.
int speedFromDivisor(quint16 divisor);

// Integer part and thousandths of a decimal text with "." as the point.
struct Thousandths {
    quint32 integer = 0;
    quint32 thousandths = 0;
};
QByteArray thousandthsPairBytes(const Thousandths &t);
Thousandths readThousandthsPair(const QByteArray &image, int offset);
// "12" "500" -> 12.500; thousandths left-padded with "0" to three digits.
QString thousandthsText(const Thousandths &t);

void putBe16At(QByteArray &b, int offset, quint16 v);
void putBe32At(QByteArray &b, int offset, quint32 v);
quint16 be16At(const QByteArray &b, int offset);
quint32 be32At(const QByteArray &b, int offset);

}  // namespace yarvo::equipment
