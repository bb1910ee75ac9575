#pragma once
// The client's carrier rate table "DDMMYYYY.TBL": every byte XOR-ed with one
// constant, the last ten characters the decimal checksum of the rest, and
// carrier records that each begin with "W". The console only reads it, for
// the carrier names of the re-dialer page.
#include <QByteArray>
#include <QDate>
#include <QString>
#include <QStringList>

namespace yarvo::equipment {

// The one scrambling byte of every "*.TBL" table and of "PARAMET.DAT".
// Fixed once: tables written with another value cannot be read.
inline constexpr quint8 kTblScrambleByte = 0x5A;

QByteArray unscrambleTbl(const QByteArray &bytes);  // also scrambles: XOR is its own inverse

// "DDMMYYYY.TBL" of a date.
QString tblFileName(const QDate &date);

// Sum (32-bit) of the codes before the last ten characters equals those ten
// characters read as a decimal number. A text of ten characters or fewer is
// read whole as the number against a sum of 0. A non-number fails.
bool tblChecksumOk(const QByteArray &text);

// Appends the ten-digit checksum of text (for tests and table writers).
QByteArray withTblChecksum(const QByteArray &text);

// Pairs of decimal digits -> characters ("6566" -> "AB"); an odd last digit
// is ignored. False when a character is not a digit.
bool decodeDecimalPairs(const QByteArray &digits, QString *out);

enum class CarrierTableStatus {
    None,  // no table among today and the 365 days before
    Ok,
    ChecksumFailed,  // "Falla de Checksum."
    Damaged,         // a carrier name that is not decimal pairs
};

struct CarrierList {
    CarrierTableStatus status = CarrierTableStatus::None;
    QString path;       // the table read
    QString message;    // what to tell the operator when not None/Ok
    QStringList names;  // in file order, trailing blanks removed
};

// Carrier names of an unscrambled table text: every "W" begins a record
// whose name is the 40 digits from 21 characters after it.
bool carrierNames(const QByteArray &text, QStringList *names);

// The newest table of the client folder dated today back to 365 days ago.
// Throws FileError when it exists but cannot be read.
CarrierList loadCarrierList(const QString &clientFolder, const QDate &today);

}  // namespace yarvo::equipment
