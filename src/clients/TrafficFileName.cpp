/*
 * Converts between a traffic file's local name, day first, and a key with the year first that
 * sorts by time as plain text. The key functions cut at fixed positions and check nothing, so
 * names must be tested beforehand.
 */
#include "clients/TrafficFileName.h"

namespace yarvo {

QString TrafficFileName(const QDateTime &stamp, const QString &kind) {
    return stamp.toString(QStringLiteral("ddMMyyyyHHmmss")) + '.' + kind;
}

bool isTrafficFileOfKind(const QString &name, const QString &kind) {
    if (name.size() != kTrafficNameLength) return false;
    const qsizetype dot = name.lastIndexOf('.');
    if (dot < 0) return false;
    return name.mid(dot).compare('.' + kind, Qt::CaseInsensitive) == 0;
}

bool isWellFormedTrafficName(const QString &name) {
    if (name.size() != kTrafficNameLength || name[14] != '.') return false;
    // isDigit also accepts digits of other scripts; the upper bound leaves ASCII 0 to 9.
    for (int i = 0; i < 14; ++i)
        if (!name[i].isDigit() || name[i].unicode() > '9') return false;
    const QString ext = name.mid(15).toUpper();
    return ext == "TRF" || ext == "TRB" || ext == "DAZ";
}

// 31012024235900.TRF gives 20240131235900.
QString trafficKey(const QString &name) { return name.mid(4, 4) + name.mid(2, 2) + name.mid(0, 2) + name.mid(8, 6); }

QString trafficNameFromKey(const QString &key, const QString &kind) {
    return key.mid(6, 2) + key.mid(4, 2) + key.mid(0, 4) + key.mid(8, 6) + '.' + kind;
}

QDateTime trafficTimestamp(const QString &name) {
    // Digits that form no real date, such as month 13, pass this test but still give an invalid
    // QDateTime.
    if (!isWellFormedTrafficName(name)) return {};
    return QDateTime::fromString(name.left(14), QStringLiteral("ddMMyyyyHHmmss"));
}

}  // namespace yarvo
