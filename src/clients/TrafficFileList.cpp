/*
 * Turns the file names of one client folder into dates. Names pass a byte filter and a kind check,
 * become keys with the year first, and are sorted as text, which for fixed-width digits is also
 * time order. ListTrafficFiles drives this and either returns the newest date or hands every row
 * to the one target shared by all callers.
 */
#include "clients/TrafficFileList.h"

#include "clients/ClientFolders.h"
#include "clients/TrafficFileName.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

namespace yarvo {
namespace {
TrafficHistoryTarget g_historyTarget;
}

bool isListedTrafficName(const QString &name) {
    if (!isTrafficFileOfKind(name, QStringLiteral("TRF")) && !isTrafficFileOfKind(name, QStringLiteral("DAZ")))
        return false;
    // The kind check above has fixed the length at 18, so these indexes are in range.
    for (int i = 0; i < 14; ++i)
        if (name[i] < '0' || name[i] > '9') return false;
    return true;
}

TrafficKeys listTrafficKeys(const QString &clientFolder) {
    TrafficKeys keys;
    // Years of history make thousands of names: only those of the traffic
    // name's length and form become strings.
    const QStringList names = listFileNames(clientFolder, [](QByteArrayView raw) {
        // The size test comes first to keep the indexing in bounds. The extension is not looked at
        // yet: a .TRB name passes here and is dropped by isListedTrafficName.
        if (raw.size() != 18 || raw[14] != '.') return false;
        for (int i = 0; i < 14; ++i)
            if (raw[i] < '0' || raw[i] > '9') return false;
        return true;
    });
    for (const QString &name : names) {
        if (!isListedTrafficName(name)) continue;
        if (isTrafficFileOfKind(name, QStringLiteral("TRF")))
            keys.trf << trafficKey(name);
        else
            keys.daz << trafficKey(name);
    }
    keys.trf.sort();
    keys.daz.sort();
    return keys;
}

QString trafficDateText(const QString &key) {
    return key.mid(6, 2) + '/' + key.mid(4, 2) + '/' + key.mid(0, 4) + ' ' + key.mid(8, 2) + ':' + key.mid(10, 2) +
           ':' + key.mid(12, 2);
}

QStringList trafficHistoryRows(const TrafficKeys &keys) {
    QStringList rows;
    qsizetype t = 0, d = 0;
    while (t < keys.trf.size() || d < keys.daz.size()) {
        // Merges two ascending lists. The size tests precede the indexing, so an exhausted list is
        // not read, and <= puts the archive first on a tie.
        const bool takeDaz = t >= keys.trf.size() || (d < keys.daz.size() && keys.daz[d] <= keys.trf[t]);
        if (takeDaz)
            rows << trafficDateText(keys.daz[d++]) + QStringLiteral("   [DAW]");
        else
            rows << trafficDateText(keys.trf[t++]) + QStringLiteral("   [TRF]");
    }
    return rows;
}

void setTrafficHistoryTarget(TrafficHistoryTarget target) { g_historyTarget = std::move(target); }

QString ListTrafficFiles(const QString &office, const QString &mode) {
    if (office.isEmpty()) return {};
    if (mode != QLatin1String("Ultimo") && mode != QLatin1String("Todo")) return {};
    bool ok = false;
    // " 0012" and "12" both select folder 12, while text of blanks only gets past the empty test
    // and throws.
    const int n = office.trimmed().toInt(&ok);
    if (!ok) throw YarvoError(QStringLiteral("'%1' no es un número de oficina válido").arg(office));
    const TrafficKeys keys = listTrafficKeys(clientFolderPath(n));
    if (mode == QLatin1String("Todo")) {
        if (g_historyTarget) g_historyTarget(QStringLiteral("Cliente = ") + office, trafficHistoryRows(keys));
        return {};
    }
    QString newest;
    if (!keys.trf.isEmpty()) newest = keys.trf.last();
    // An empty string sorts before any key, so a folder holding only archives still gives its
    // newest date.
    if (!keys.daz.isEmpty() && keys.daz.last() > newest) newest = keys.daz.last();
    return newest.isEmpty() ? QString() : trafficDateText(newest);
}

}  // namespace yarvo
