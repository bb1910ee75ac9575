#pragma once
// The client record kept in DATO.TCP: one 1040-byte record, length-prefixed
// Windows-1252 texts of fixed capacity and little-endian numbers.
#include <QByteArray>
#include <QString>

namespace yarvo {

inline constexpr int kClientRecordSize = 1040;
inline const QString kClientRecordFile = QStringLiteral("DATO.TCP");

struct ClientRecord {
    QString Office;  // four digits with leading zeros
    QString Denomination;
    QString Contacts;  // rows "name=phone*"
    QString Fax;
    QString Email;
    QString Address1;
    QString Locality1;
    QString Jurisdiction1;
    QString Postcode1;
    QString Address2;
    QString Locality2;
    QString Jurisdiction2;
    QString Postcode2;
    QString Comment;
    QString Reported;
    QString Modified;
    QString User;
    QString Acronym;
    qint32 TableCode = 0;
    QString EquipmentKind;  // "0", "1", "2" or empty

    // The record's bytes as last read (or blank): bytes behind each text's
    // length and the reserved bytes are written back unchanged.
    QByteArray raw = QByteArray(kClientRecordSize, '\0');
};

// Offsets and capacities of the text fields, in file order.
struct ClientTextField {
    QString ClientRecord::*member;
    int offset;
    int capacity;
    const char *name;
};
const ClientTextField *clientTextFields(int *count);
inline constexpr int kTableCodeOffset = 1032;

ClientRecord decodeClientRecord(const QByteArray &bytes);  // throws FileError when short
QByteArray encodeClientRecord(const ClientRecord &rec);

// The record of office n as the browse bar writes it into a folder without DATO.TCP.
ClientRecord BlankClientRecord(int office);
// Office number as stored: four digits with leading zeros.
QString officeText(int office);

// DATO.TCP of a client folder (name matched without regard to case).
QString clientRecordPath(const QString &clientFolder);
bool clientRecordExists(const QString &clientFolder);
ClientRecord readClientRecord(const QString &clientFolder);  // throws FileError
// Whole rewrite through a temporary file, so a failure leaves the old record.
void writeClientRecord(const QString &clientFolder, const ClientRecord &rec);
// Rewrites only the Acronym of the folder's record.
void rewriteClientAcronym(const QString &clientFolder, const QString &acronym);

}  // namespace yarvo
