#pragma once
// Dates of a client's traffic files, from their names only: the newest one
// ("Reportado") or the whole history for the alarm reports.
#include <QString>
#include <QStringList>
#include <functional>

namespace yarvo {

// Sort keys (YYYYMMDDhhmmss) of the traffic files (".TRF") and archives
// (".DAZ") in a client folder, each list ascending.
struct TrafficKeys {
    QStringList trf;
    QStringList daz;
};
TrafficKeys listTrafficKeys(const QString &clientFolder);
// True for an 18-character name with 14 digits and ".TRF" or ".DAZ" in any case.
bool isListedTrafficName(const QString &name);
// "DD/MM/YYYY hh:mm:ss" of a key.
QString trafficDateText(const QString &key);
// The history rows: every date, oldest first, ".DAZ" before ".TRF" on equal
// keys, each followed by "   [TRF]" or "   [DAW]".
QStringList trafficHistoryRows(const TrafficKeys &keys);

// The alarm reports' listing grid takes the history through this target:
// title "Cliente = " + office and the rows.
using TrafficHistoryTarget = std::function<void(const QString &title, const QStringList &rows)>;
void setTrafficHistoryTarget(TrafficHistoryTarget target);

// office: the office number as text, with or without leading zeros.
// "Ultimo": the date text of the newest file, or empty. "Todo": hands the
// history to the installed target and returns empty. Other modes: empty.
// An office that is not a whole number throws YarvoError.
QString ListTrafficFiles(const QString &office, const QString &mode);

}  // namespace yarvo
