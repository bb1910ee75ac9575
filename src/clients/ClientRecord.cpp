/*
 * Translates between a client's 1040-byte DATO.TCP and the ClientRecord struct. One field table
 * drives both decoding and encoding, so the two directions agree on where a text lies. Decoding
 * keeps the bytes in raw, and encoding starts from raw and lays the current fields over it, so a
 * record has to be read, changed and written as one object to keep its unmapped bytes. The folder
 * functions put path lookup and file access around that pair.
 */
#include "clients/ClientRecord.h"

#include "platform/Cp1252.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <QFileInfo>
#include <iterator>

namespace yarvo {
namespace {

// The offset is that of the length byte and the text starts one byte later, so a field takes
// capacity + 1 bytes: Office fills 0 to 4 and Denomination starts at 5. Bytes 1032 to 1035, ahead
// of EquipmentKind, hold the binary TableCode.
const ClientTextField kFields[] = {
    {&ClientRecord::Office, 0, 4, "Office"},
    {&ClientRecord::Denomination, 5, 50, "Denomination"},
    {&ClientRecord::Contacts, 56, 200, "Contacts"},
    {&ClientRecord::Fax, 257, 20, "Fax"},
    {&ClientRecord::Email, 278, 50, "Email"},
    {&ClientRecord::Address1, 329, 50, "Address1"},
    {&ClientRecord::Locality1, 380, 50, "Locality1"},
    {&ClientRecord::Jurisdiction1, 431, 50, "Jurisdiction1"},
    {&ClientRecord::Postcode1, 482, 50, "Postcode1"},
    {&ClientRecord::Address2, 533, 50, "Address2"},
    {&ClientRecord::Locality2, 584, 50, "Locality2"},
    {&ClientRecord::Jurisdiction2, 635, 50, "Jurisdiction2"},
    {&ClientRecord::Postcode2, 686, 20, "Postcode2"},
    {&ClientRecord::Comment, 707, 255, "Comment"},
    {&ClientRecord::Reported, 963, 12, "Reported"},
    {&ClientRecord::Modified, 976, 12, "Modified"},
    {&ClientRecord::User, 989, 20, "User"},
    {&ClientRecord::Acronym, 1010, 20, "Acronym"},
    {&ClientRecord::EquipmentKind, 1036, 1, "EquipmentKind"},
};

QString getText(const QByteArray &b, int offset, int capacity) {
    int len = static_cast<unsigned char>(b[offset]);
    if (len > capacity) len = capacity;  // a damaged length never reads into the next field
    return fromCp1252(b.constData() + offset + 1, len);
}

// Bytes past the new length keep their old content: "AB" written over "WXYZ" sets the length to 2
// and leaves "YZ" behind it.
void putText(QByteArray &b, int offset, int capacity, const QString &text) {
    QByteArray bytes = toCp1252(text.left(capacity));
    b[offset] = char(bytes.size());
    for (int i = 0; i < bytes.size(); ++i) b[offset + 1 + i] = bytes[i];
}

}  // namespace

const ClientTextField *clientTextFields(int *count) {
    *count = int(std::size(kFields));
    return kFields;
}

QString officeText(int office) { return QString::number(office).rightJustified(4, '0'); }

ClientRecord decodeClientRecord(const QByteArray &bytes) {
    if (bytes.size() < kClientRecordSize)
        throw FileError(
            QStringLiteral("Registro de cliente incompleto: %1 bytes de %2").arg(bytes.size()).arg(kClientRecordSize));
    ClientRecord rec;
    rec.raw = bytes.left(kClientRecordSize);
    for (const ClientTextField &f : kFields) rec.*(f.member) = getText(rec.raw, f.offset, f.capacity);
    rec.TableCode = qint32(getLe32(rec.raw, kTableCodeOffset));
    return rec;
}

QByteArray encodeClientRecord(const ClientRecord &rec) {
    QByteArray b = rec.raw;
    // A raw of another size is cut or zero-filled to 1040 bytes, since the writes below use fixed
    // offsets.
    if (b.size() != kClientRecordSize) b.resize(kClientRecordSize, '\0');
    for (const ClientTextField &f : kFields) putText(b, f.offset, f.capacity, rec.*(f.member));
    putLe32(b, kTableCodeOffset, quint32(rec.TableCode));
    return b;
}

ClientRecord BlankClientRecord(int office) {
    ClientRecord rec;
    rec.Office = officeText(office);
    return rec;
}

QString clientRecordPath(const QString &clientFolder) { return resolveNoCase(clientFolder, kClientRecordFile); }

bool clientRecordExists(const QString &clientFolder) { return QFileInfo(clientRecordPath(clientFolder)).isFile(); }

ClientRecord readClientRecord(const QString &clientFolder) {
    const QString path = clientRecordPath(clientFolder);
    const QByteArray bytes = readWholeFile(path);
    // Decoding makes the same check, but only here can the message name the file.
    if (bytes.size() < kClientRecordSize)
        throw FileError(QStringLiteral("El archivo %1 está dañado: tiene %2 bytes y un registro de cliente ocupa %3")
                            .arg(path)
                            .arg(bytes.size())
                            .arg(kClientRecordSize));
    return decodeClientRecord(bytes);
}

void writeClientRecord(const QString &clientFolder, const ClientRecord &rec) {
    writeFileAtomic(clientRecordPath(clientFolder), encodeClientRecord(rec));
}

void rewriteClientAcronym(const QString &clientFolder, const QString &acronym) {
    // A failed read throws before anything is written; the other fields go back as decoded.
    ClientRecord rec = readClientRecord(clientFolder);
    rec.Acronym = acronym;
    writeClientRecord(clientFolder, rec);
}

}  // namespace yarvo
