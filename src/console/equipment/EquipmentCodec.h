#pragma once
// The equipment pages' texts <-> the configuration image bytes.
#include "clients/EquipmentConfigImage.h"
#include "console/equipment/EquipmentPageValues.h"

#include <QByteArray>
#include <QString>

namespace yarvo::equipment {

// Bit set over the call-type columns 2..11 of a sgConfig row; bits 0010
// and 0020 are always set. A bit is 1 when its cell holds exactly "1".
quint16 callTypeWord(const TextGrid &sgConfig, int row);
void showCallTypeWord(TextGrid &sgConfig, int row, quint16 word);

// A decimal text with "." as the point. padThousandths: the digits after the
// point are right-padded with "0" to three; otherwise taken as they stand.
// False when the text is empty or not a number of that form, or too large.
bool parseThousandths(const QString &text, bool padThousandths, Thousandths *out);

// The seven ticket lines a new image starts with (39 characters each).
QStringList defaultTicketLines();

// --- save -------------------------------------------------------------------

struct EncodeResult {
    bool ok = false;
    QString message;             // names the empty or faulty field or cell
    QByteArray image;            // layout 00 05, check word 00 00
    EquipmentPageValues values;  // the texts as the save normalised them
};
// Every field is written at its offset and width whatever its control holds:
// longer texts are cut, numbers are checked against their width.
EncodeResult encodeEquipmentPages(const EquipmentPageValues &values, int office);

// --- show -------------------------------------------------------------------

struct NormalisedImage {
    bool damaged = false;  // a marker stands where neither layout puts it
    QByteArray image;      // layout 00 06 with defaults where the bytes read were short
};
// Rebuilds the bytes read (empty: no file) in layout 00 06: the office is
// the client's, a missing field gets its default, the re-dialer part is
// kept as it stands.
NormalisedImage normaliseImage(const QByteArray &bytesRead, int office);

// Puts a layout 00 06 image on the pages. Values the image codes in a way
// the pages have no item for leave the control as it was in previous.
EquipmentPageValues decodeImage(const QByteArray &image, const EquipmentPageValues &previous);

// The pages with every field empty and no ticks: shown when a client's
// configuration cannot be read, so no earlier client's values stay on screen.
EquipmentPageValues clearedPages();

}  // namespace yarvo::equipment
