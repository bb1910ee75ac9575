#include "traffic/ui/AlarmListing.h"

#include <QFile>
#include <optional>

#include "clients/ClientFolders.h"
#include "clients/ClientRecord.h"
#include "clients/TrafficFileList.h"
#include "clients/TrafficFileName.h"
#include "core/ClientSettings.h"
#include "core/Session.h"
#include "platform/Cp1252.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/ReadOnlyFile.h"
#include "platform/WordFile.h"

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

// Up to size bytes from the start of path, in one open, status and read;
// false when path names no regular file (absent set) or cannot be read that
// far (the caller then takes the general reader, which reports the error as
// it always has).
bool readLeading(const QString &path, char *data, qint64 size, bool *absent = nullptr) {
    ReadOnlyFile f;
    if (!f.openRegular(path)) {
        if (absent) *absent = f.notRegular();
        return false;
    }
    qint64 got = 0;
    while (got < size) {
        const qint64 n = f.read(data + got, size - got);
        if (n <= 0) return false;
        got += n;
    }
    return true;
}

// The fields a listing row shows, decoded from the record's bytes alone.
struct RowFields {
    QString Office, Denomination, Address1, Locality1, Jurisdiction1, Postcode1, Reported;
};

QString textAt(const char *raw, const ClientTextField &f) {
    int len = static_cast<unsigned char>(raw[f.offset]);
    if (len > f.capacity) len = f.capacity;
    return fromCp1252(raw + f.offset + 1, len);
}

RowFields rowFields(const char *raw) {
    RowFields out;
    int count = 0;
    const ClientTextField *fields = clientTextFields(&count);
    for (int i = 0; i < count; ++i) {
        const ClientTextField &f = fields[i];
        QString *to = f.member == &ClientRecord::Office          ? &out.Office
                      : f.member == &ClientRecord::Denomination  ? &out.Denomination
                      : f.member == &ClientRecord::Address1      ? &out.Address1
                      : f.member == &ClientRecord::Locality1     ? &out.Locality1
                      : f.member == &ClientRecord::Jurisdiction1 ? &out.Jurisdiction1
                      : f.member == &ClientRecord::Postcode1     ? &out.Postcode1
                      : f.member == &ClientRecord::Reported      ? &out.Reported
                                                                 : nullptr;
        if (to) *to = textAt(raw, f);
    }
    return out;
}

RowFields rowFields(const ClientRecord &rec) {
    return {rec.Office, rec.Denomination, rec.Address1, rec.Locality1, rec.Jurisdiction1, rec.Postcode1, rec.Reported};
}

// The row fields of the record at path, a client folder's DATO.TCP; nullopt
// when path names no regular file (no client). Throws FileError as
// readClientRecord does.
std::optional<RowFields> recordRowFields(const QString &folder, const QString &path) {
    char raw[kClientRecordSize];
    bool absent = path.isEmpty();
    if (!absent && readLeading(path, raw, kClientRecordSize, &absent)) return rowFields(raw);
    if (absent) return std::nullopt;
    return rowFields(readClientRecord(folder));
}

// What the days listing needs of a client folder, from one read of it: the
// key (YYYYMMDDhhmmss) of the newest traffic file or archive, empty when it
// has none, and the record's path, empty when the folder holds no DATO.TCP.
struct FolderScan {
    QString newestKey;
    QString recordPath;
};

FolderScan scanClientFolder(const QString &folder) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; };
    const auto isExt = [&](QByteArrayView ext, const char *kind) {
        for (int i = 0; i < 3; ++i)
            if (upper(ext[i]) != kind[i]) return false;
        return true;
    };
    static constexpr char kRecord[] = "DATO.TCP";
    QByteArray exactRecord, otherRecord;
    int otherSpellings = 0;
    const QStringList names = listFileNames(folder, [&](QByteArrayView raw) {
        if (raw.size() == 8) {
            bool same = true;
            for (int i = 0; i < 8 && same; ++i) same = upper(raw[i]) == kRecord[i];
            if (same) {
                if (raw == QByteArrayView(kRecord))
                    exactRecord = raw.toByteArray();
                else if (++otherSpellings == 1)
                    otherRecord = raw.toByteArray();
            }
            return false;
        }
        if (raw.size() != 18 || raw[14] != '.') return false;
        for (int i = 0; i < 14; ++i)
            if (raw[i] < '0' || raw[i] > '9') return false;
        return isExt(raw.sliced(15), "TRF") || isExt(raw.sliced(15), "DAZ");
    });
    FolderScan out;
    // The record the rest of the program reads: the exact spelling first, a
    // single other spelling as found; among several others, the lookup's choice.
    if (!exactRecord.isEmpty())
        out.recordPath = withTrailingSlash(folder) + QLatin1String(kRecord);
    else if (otherSpellings == 1)
        out.recordPath = withTrailingSlash(folder) + QFile::decodeName(otherRecord);
    else if (otherSpellings > 1)
        out.recordPath = clientRecordPath(folder);
    // Names are DDMMYYYYhhmmss: the key reads year, month, day, then the time.
    static constexpr int kKeyOrder[14] = {4, 5, 6, 7, 2, 3, 0, 1, 8, 9, 10, 11, 12, 13};
    const QString *newest = nullptr;
    for (const QString &name : names) {
        if (!newest) {
            newest = &name;
            continue;
        }
        for (int i : kKeyOrder) {
            if (name[i] == (*newest)[i]) continue;
            if (name[i] > (*newest)[i]) newest = &name;
            break;
        }
    }
    if (newest) out.newestKey = trafficKey(*newest);
    return out;
}

// A money setting (its two words from word on) of the client folder's own
// Telyarvo.TCP, the folder the walk found, as GetClientSetting gives it: a
// missing file reads as the defaults a new file would hold and is not
// created. Throws FileError for a file shorter than the setting (damaged) or
// one that cannot be read.
QString moneySetting(int word, const QString &folder, std::optional<std::vector<quint32>> &defaults) {
    const QString path = resolveNoCase(folder, kClientSettingsFileName);
    const auto money = [](quint32 high, quint32 low) { return MoneyText(joinMoney(qint32(high), qint32(low))); };
    char head[(34 + 2) * 4];
    const qint64 need = qint64(word + 2) * 4;
    bool absent = false;
    if (need <= qint64(sizeof head) && readLeading(path, head, need, &absent)) {
        const QByteArray words = QByteArray::fromRawData(head + word * 4, 8);
        return money(getLe32(words, 0), getLe32(words, 4));
    }
    if (absent) {
        if (!defaults) defaults = defaultClientSettingsWords();
        return money((*defaults)[size_t(word)], (*defaults)[size_t(word) + 1]);
    }
    const std::vector<quint32> w = WordFile(path).read(word, 2);
    return money(w[0], w[1]);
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
    // knows, in office order whatever the spelling of their folders. "Saldo_actual"
    // is word 34 of the settings, "Saldo" word 14.
    const int moneyWord = kind == AlarmKind::MinimumBalance ? 34 : 14;
    const QString work = session::workingFolder();
    std::optional<std::vector<quint32>> defaults;
    for (const ClientFolderEntry &c : clientFolders(work)) {
        const int n = c.office;
        const QString &folder = c.path;
        // A folder whose files cannot be read is left out and named; the
        // listing goes on with the other clients.
        try {
            if (kind == AlarmKind::Days) {
                // One read of the folder finds both the record and the newest traffic.
                const FolderScan scan = scanClientFolder(folder);
                const std::optional<RowFields> rec = recordRowFields(folder, scan.recordPath);
                if (!rec) continue;
                out.anyClient = true;
                out.titles = kDayTitles;
                const QString &newest = scan.newestKey;
                QString last = newest.isEmpty() ? QString() : trafficDateText(newest);
                bool listed = last.isEmpty();
                if (listed) {
                    last = QStringLiteral("No reportado");
                } else {
                    // The key is fourteen digits: year, month and day read in place.
                    const auto digits = [&](int from, int count) {
                        int v = 0;
                        for (int i = from; i < from + count; ++i) v = v * 10 + (newest[i].unicode() - '0');
                        return v;
                    };
                    const QDate d(digits(0, 4), digits(4, 2), digits(6, 2));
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
                    out.rows.append({rec->Office, last, rec->Denomination, rec->Address1, rec->Locality1,
                                     rec->Jurisdiction1, rec->Postcode1});
                }
                continue;
            }
            const std::optional<RowFields> rec = recordRowFields(folder, clientRecordPath(folder));
            if (!rec) continue;
            out.anyClient = true;
            out.titles = balanceTitles(kind);
            // The folder's own settings, whatever office its record names.
            const QString amount = normalisedAmountText(moneySetting(moneyWord, folder, defaults));
            const double value = number(amount);
            const bool listed = kind == AlarmKind::MinimumBalance ? !(value > amountLimit) : value != 0;
            if (listed) {
                out.folders.append(n);
                out.rows.append({rec->Office, rec->Reported, amount, rec->Denomination, rec->Address1, rec->Locality1,
                                 rec->Jurisdiction1, rec->Postcode1});
            }
        } catch (const FileError &e) {
            out.anyClient = true;
            out.titles = kind == AlarmKind::Days ? kDayTitles : balanceTitles(kind);
            out.unreadable.append({c.name, e.message()});
        }
    }
    return out;
}

QString unreadableFoldersMessage(const QList<UnreadableFolder> &folders) {
    if (folders.isEmpty()) return {};
    QString text = QString::fromUtf8("No figuran en el listado estas carpetas de cliente: no se pudieron leer sus "
                                     "archivos.");
    for (const UnreadableFolder &f : folders)
        text += QStringLiteral("\r\n") + f.folder + QStringLiteral(": ") + f.reason;
    return text;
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
