#include "traffic/ui/AlarmListing.h"

#include <QFileInfo>

#include "clients/ClientFolders.h"
#include "clients/ClientRecord.h"
#include "clients/TrafficFileList.h"
#include "core/ClientSettings.h"
#include "core/Session.h"
#include "platform/Errors.h"

namespace yarvo::traffic {

namespace {

const QStringList kDayTitles{QStringLiteral("Cliente"),
                             QStringLiteral("Fecha de reporte"),
                             QStringLiteral("Denominación"),
                             QStringLiteral("Dirección Principal"),
                             QStringLiteral("Localidad Principal"),
                             QStringLiteral("Juridicción Principal"),
                             QStringLiteral("C.P. Principal")};

QStringList balanceTitles(AlarmKind kind) {
    return {QStringLiteral("Cliente"),
            QStringLiteral("Fecha de reporte"),
            kind == AlarmKind::MinimumBalance ? QStringLiteral("Monto") : QStringLiteral("Monto a actualizar"),
            QStringLiteral("Denominación"),
            QStringLiteral("Dirección Principal"),
            QStringLiteral("Localidad Principal"),
            QStringLiteral("Juridicción Principal"),
            QStringLiteral("C.P. Principal")};
}

double number(const QString &text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok) throw YarvoError(QStringLiteral("'%1' no es un valor numérico válido").arg(text));
    return v;
}

}  // namespace

QString normalisedAmountText(const QString &text) {
    if (text.isEmpty()) return QStringLiteral("0");
    if (text.startsWith(QLatin1String("-."))) return QStringLiteral("-0.") + text.mid(2);
    return text;
}

AlarmListing buildAlarmListing(AlarmKind kind, const QString &limitText, const QDate &today) {
    AlarmListing out;
    qint64 dayLimit = 0;
    double amountLimit = 0;
    if (kind == AlarmKind::Days) {
        bool ok = false;
        const int days = limitText.trimmed().toInt(&ok);
        if (!ok) throw YarvoError(QStringLiteral("'%1' no es un valor entero válido").arg(limitText));
        dayLimit = today.toJulianDay() - days;
    } else if (kind == AlarmKind::MinimumBalance) {
        amountLimit = number(limitText);
    }
    // One listing of the working folder: the clients the rest of the program
    // knows, in office order whatever the spelling of their folders.
    forEachClientWithRecord(session::workingFolder(), [&](int n, const QString &folder) {
        const ClientRecord rec = readClientRecord(folder);
        out.anyClient = true;
        if (kind == AlarmKind::Days) {
            out.titles = kDayTitles;
            const TrafficKeys keys = listTrafficKeys(folder);
            QString newest;
            if (!keys.trf.isEmpty()) newest = keys.trf.last();
            if (!keys.daz.isEmpty() && keys.daz.last() > newest) newest = keys.daz.last();
            QString last = newest.isEmpty() ? QString() : trafficDateText(newest);
            bool listed = last.isEmpty();
            if (listed) {
                last = QStringLiteral("No reportado");
            } else {
                const QDate d = QDate::fromString(last.left(10), QStringLiteral("dd/MM/yyyy"));
                if (d.isValid()) {
                    listed = d.toJulianDay() <= dayLimit;
                } else {
                    // A file named with an impossible date: the client is listed,
                    // marked, for the operator to look at; the listing goes on.
                    last += kBadDateMark;
                    listed = true;
                }
            }
            if (listed) {
                out.folders.append(n);
                out.rows.append({rec.Office, last, rec.Denomination, rec.Address1, rec.Locality1, rec.Jurisdiction1,
                                 rec.Postcode1});
            }
            return;
        }
        out.titles = balanceTitles(kind);
        QString amount;
        GetClientSetting(kind == AlarmKind::MinimumBalance ? QStringLiteral("Saldo_actual") : QStringLiteral("Saldo"),
                         n, amount);
        amount = normalisedAmountText(amount);
        const double value = number(amount);
        const bool listed = kind == AlarmKind::MinimumBalance ? !(value > amountLimit) : value != 0;
        if (listed) {
            out.folders.append(n);
            out.rows.append({rec.Office, rec.Reported, amount, rec.Denomination, rec.Address1, rec.Locality1,
                             rec.Jurisdiction1, rec.Postcode1});
        }
    });
    return out;
}

QStringList alarmListingLines(QList<QStringList> &cells) {
    QStringList lines;
    for (QStringList &row : cells) {
        QString line;
        for (int c = 0; c < row.size(); ++c) {
            // The first cell and its bar take 8 characters; the others 25 before the bar.
            row[c] = row[c].rightJustified(c == 0 ? 7 : 25, ' ');
            line += row[c] + '|';
        }
        lines << line;
    }
    return lines;
}

}  // namespace yarvo::traffic
