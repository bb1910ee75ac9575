#pragma once
// Shared builders for the equipment tests.
#include "console/equipment/EquipmentCodec.h"

#include <QByteArray>
#include <QString>

namespace yarvo::equipment::testing {

// The pages as a client without any image shows them.
inline EquipmentPageValues defaultValues(int office = 7) {
    return decodeImage(normaliseImage({}, office).image, EquipmentPageValues());
}

inline void setRedialerRow(EquipmentPageValues &v, int row, const QString &cabin, const QString &line,
                           const QString &carrier, const QString &prefix, const QString &suffix, const QString &tone,
                           const QString &delay) {
    const QString cells[] = {cabin, line, carrier, prefix, suffix, tone, delay};
    for (int c = 0; c < 7; ++c) v.SGRedsicador.setCell(c + 1, row, cells[c]);
}

inline QByteArray hex(const char *h) { return QByteArray::fromHex(h); }

}  // namespace yarvo::equipment::testing
