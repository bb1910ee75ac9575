#pragma once
// The 18-character local name of a traffic file: DDMMYYYYhhmmss.KKK, with
// KKK "TRF", "TRB" or "DAZ" (compared without regard to case). Shared by the
// console's date lists, the collection, the serial reception and the reports.
#include <QDateTime>
#include <QString>

namespace yarvo {

inline constexpr int kTrafficNameLength = 18;

// Name for a timestamp and kind ("TRF", "TRB", "DAZ").
QString TrafficFileName(const QDateTime &stamp, const QString &kind);
// Exactly 18 characters and the extension (from the last ".") equals "." + kind, any case.
bool isTrafficFileOfKind(const QString &name, const QString &kind);
// Strict form: 18 characters, 14 digits, ".", then one of TRF/TRB/DAZ (any case).
bool isWellFormedTrafficName(const QString &name);
// Key YYYYMMDDhhmmss from an 18-character name (characters 5-8, 3-4, 1-2, 9-14).
QString trafficKey(const QString &name);
// 18-character name from a key and kind.
QString trafficNameFromKey(const QString &key, const QString &kind);
// The timestamp of a well-formed name; invalid otherwise.
QDateTime trafficTimestamp(const QString &name);

}  // namespace yarvo
