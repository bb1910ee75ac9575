#include "traffic/TrafficReportRun.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "clients/ClientFolders.h"
#include "clients/TrafficFileName.h"
#include "platform/Cp1252.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/IniFile.h"
#include "platform/Paths.h"
#include "traffic/BiffSheetWriter.h"
#include "traffic/TrafficFiles.h"
#include "traffic/TrbFile.h"
#include "traffic/TrfFile.h"

namespace yarvo {
namespace {

// config.ini keys of the call-type buttons by filter column, as the runs write them.
const char *const kButtonKeys[kCallTypeCount] = {
    "sbLocal",        "SbRegional",        "SbDDN",        "SbDDI",       "Sbgratuita",
    "SbLocalCelular", "SbRegionalCelular", "SbDDNCelular", "SbDDICelular"};

QString kindText(TrafficKind k) { return k == TrafficKind::Trf ? QStringLiteral("TRF") : QStringLiteral("TRB"); }

void removeQuietly(const QString &path) { QFile::remove(path); }

// "loc" + the office number with at least two digits, found without regard to case.
QString officeFolderName(const QString &number) {
    return QStringLiteral("loc%1").arg(number.trimmed().toInt(), 2, 10, QLatin1Char('0'));
}

// Appends the whole of src to each of dests a block at a time.
void appendFileTo(const std::vector<AtomicFile *> &dests, const QString &src) {
    QFile in(src);
    if (!in.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("No se puede abrir %1: %2").arg(src, in.errorString()));
    QByteArray block(1 << 16, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(block.data(), block.size());
        if (got < 0) throw FileError(QStringLiteral("Error de lectura en %1: %2").arg(src, in.errorString()));
        if (got == 0) break;
        for (AtomicFile *d : dests) d->write(block.constData(), got);
    }
}

// What a report needs to know of a traffic file before it reads it: whether it
// can be read and what it begins with (the text of the first TRF record, the
// first 50 bytes of a TRB file), from the one open that also serves its reading.
struct FileProbe {
    OpenedTrafficFile opened;
    bool wholeRecords = true;
    // Latin-1 text; files are compared by it
    std::array<char, kTrfRecordTextMax> leading{};
    int leadingSize = 0;

    bool sameLeading(const FileProbe &o) const {
        return leadingSize == o.leadingSize && std::memcmp(leading.data(), o.leading.data(), size_t(leadingSize)) == 0;
    }

    bool isOpen() const { return opened.file.isOpen(); }
    // TRF files that are empty or cut inside a record are reported, not read;
    // a TRB file is read up to its last whole record, an empty one gives nothing.
    bool usable(TrafficKind kind) const {
        return isOpen() && (kind == TrafficKind::Trb || (opened.size > 0 && wholeRecords));
    }
};

FileProbe probeFile(const QString &path, TrafficKind kind) {
    FileProbe p;
    p.opened = OpenedTrafficFile::open(path);
    if (!p.isOpen()) return p;
    if (kind == TrafficKind::Trf) {
        p.wholeRecords = p.opened.size % kTrfRecordSize == 0;
        if (!p.usable(kind)) {
            p.opened = {};  // nothing more is read from it
            return p;
        }
        if (p.opened.first.size() < kTrfRecordSize) {
            p.opened = {};
            return p;
        }
        const TrfRecord r = decodeTrfRecord(p.opened.first.constData());
        p.leadingSize = r.cabinInRange() ? trfRecordTextBytes(r, p.leading.data()) : 0;
    } else {
        p.leadingSize = int(std::min<qsizetype>(p.opened.first.size(), kTrbHeadSize));
        std::memcpy(p.leading.data(), p.opened.first.constData(), size_t(p.leadingSize));
    }
    return p;
}

}  // namespace

void replaceTargetWith(const QString &source, const QString &target) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("No se puede abrir %1: %2").arg(source, in.errorString()));
    // Every write is checked and the target is renamed over only by the
    // whole report; any failure removes the temporary file.
    AtomicFile out(target);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 got = in.read(block.data(), block.size());
        if (got < 0) throw FileError(QStringLiteral("Error de lectura en %1: %2").arg(source, in.errorString()));
        if (got == 0) break;
        out.write(block.constData(), got);
    }
    out.commit();
}

QString ReportCriteria::startKey() const {
    return startDate.toString(QStringLiteral("yyyyMMdd")) + startTime.toString(QStringLiteral("HHmmss"));
}
QString ReportCriteria::endKey() const {
    return endDate.toString(QStringLiteral("yyyyMMdd")) + endTime.toString(QStringLiteral("HHmmss"));
}

QString checkReportCriteria(const ReportCriteria &c) {
    bool ticked = false;
    for (const OfficeRow &row : c.offices) ticked = ticked || row.tick == QLatin1String("S");
    if (!ticked) return QStringLiteral("Debe selecionar al menos una oficina");
    if (c.startKey() > c.endKey()) return QStringLiteral("Periodo incorrecto");
    bool any = false;
    for (bool b : c.buttons) any = any || b;
    if (!any) return QStringLiteral("Debe selecionar al menos un filtro");
    return {};
}

QString reportTargetName(const QString &chosen, ReportOutput output) {
    const QString ext = output == ReportOutput::Txt ? QStringLiteral(".TXT") : QStringLiteral(".XLS");
    const QString name = QFileInfo(chosen).fileName();
    const qsizetype dot = name.lastIndexOf('.');
    const QString have = dot >= 0 ? name.mid(dot) : QString();
    return have.compare(ext, Qt::CaseInsensitive) == 0 ? chosen : chosen + ext;
}

QString targetBlockedMessage(const QString &target) {
    const QFileInfo info(target);
    if (!info.exists() && !info.isSymLink()) return {};
    // The finished report is put in place by a rename inside the target's folder.
    const QFileInfo folder(info.absolutePath());
    if (info.isDir() || !folder.isWritable())
        return QStringLiteral("Error: No se tiene permiso para eliminar ") + target;
    return {};
}

QString targetReplaceQuestion(const QString &chosen, const QString &target) {
    if (target == chosen || !QFileInfo(target).exists()) return {};
    return QStringLiteral("El archivo ") + target + QStringLiteral(" ya existe. ¿Desea reemplazarlo?");
}

void saveReportSettings(const ReportCriteria &c, IniFile &ini) {
    for (int i = 0; i < kCallTypeCount; ++i) ini.setBool("Botones", kButtonKeys[i], c.buttons[i]);
    ini.setBool("Botones", "sbTrafico", c.onlyWithTraffic);
    ini.setValue("Botones", "txtSeparador", c.separator);
    ini.setValue("Botones", "txtTelefono", c.phonePrefix);
    ini.setInt("Botones", "cbTipo", int(c.type));
    ini.setInt("Botones", "cbSalida", int(c.output));
    ini.setValue("Periodo", "DIni", c.startDate.toString(QStringLiteral("dd/MM/yy")));
    ini.setValue("Periodo", "DFini", c.endDate.toString(QStringLiteral("dd/MM/yy")));
    ini.setValue("Periodo", "TIni", c.startTime.toString(QStringLiteral("HH:mm:ss")));
    ini.setValue("Periodo", "TFini", c.endTime.toString(QStringLiteral("HH:mm:ss")));
    ini.save();
}

namespace {

QDate readIniDate(const QString &text) {
    const QStringList p = text.trimmed().split('/');
    bool ok[3] = {false, false, false};
    if (p.size() == 3) {
        const int d = p[0].toInt(&ok[0]), m = p[1].toInt(&ok[1]);
        int y = p[2].toInt(&ok[2]);
        if (ok[0] && ok[1] && ok[2]) {
            if (y < 100) y += 2000;  // two-digit years are of this century
            const QDate date(y, m, d);
            if (date.isValid()) return date;
        }
    }
    throw YarvoError(QStringLiteral("'%1' no es una fecha valida").arg(text));
}

QTime readIniTime(const QString &text) {
    const QStringList p = text.trimmed().split(':');
    if (p.size() >= 2 && p.size() <= 3) {
        bool ok1 = false, ok2 = false, ok3 = true;
        const int h = p[0].toInt(&ok1), m = p[1].toInt(&ok2), s = p.size() == 3 ? p[2].toInt(&ok3) : 0;
        const QTime t(h, m, s);
        if (ok1 && ok2 && ok3 && t.isValid()) return t;
    }
    throw YarvoError(QStringLiteral("'%1' no es una hora valida").arg(text));
}

}  // namespace

void loadReportSettings(const IniFile &ini, ReportCriteria &c) {
    const char *const readKeys[kCallTypeCount] = {
        "sbLocal",        "sbRegional",        "sbDDN",        "sbDDI",       "sbGratuita",
        "sbLocalCelular", "sbRegionalCelular", "sbDDNCelular", "sbDDICelular"};
    for (int i = 0; i < kCallTypeCount; ++i) c.buttons[i] = ini.boolValue("Botones", readKeys[i], false);
    c.onlyWithTraffic = ini.boolValue("Botones", "sbTrafico", false);
    c.type = ini.intValue("Botones", "cbTipo", 0) == 1 ? ReportType::Detalle : ReportType::Totales;
    c.output = ini.intValue("Botones", "cbSalida", 0) == 1 ? ReportOutput::Xls : ReportOutput::Txt;
    c.separator = ini.value("Botones", "txtSeparador", QStringLiteral("|"));
    c.phonePrefix = ini.value("Botones", "txtTelefono", QString());
    c.startDate = readIniDate(ini.value("Periodo", "DIni", QStringLiteral("01/06/03")));
    c.endDate = readIniDate(ini.value("Periodo", "DFini", QStringLiteral("01/06/03")));
    c.startTime = readIniTime(ini.value("Periodo", "TIni", QStringLiteral("12:00:01")));
    c.endTime = readIniTime(ini.value("Periodo", "TFini", QStringLiteral("23:00:59")));
}

ListingFilter listingFilterOf(const ReportCriteria &c) {
    ListingFilter f;
    f.startKey = c.startKey();
    f.endKey = c.endKey();
    f.buttons = c.buttons;
    f.phonePrefix = c.phonePrefix;
    f.separator = c.separator;
    f.detail = c.type == ReportType::Detalle;
    f.rateFilter = c.rateFilter;
    f.trbPlausibility = c.trbPlausibility;
    return f;
}

std::pair<int, int> selectTrafficFiles(const QStringList &keys, const QString &startKey) {
    if (keys.isEmpty()) return {-1, -1};
    const int last = int(keys.size()) - 1;
    for (int i = 0; i <= last; ++i)
        if (!(keys[i] < startKey)) return {i == 0 ? 0 : i - 1, last};
    // Every file lies before the period: its newest file may still hold calls of it.
    return {last, last};
}

ReportRunResult runTrafficReport(const ReportCriteria &c, const QString &target, const QString &programFolder,
                                 BiffSheetWriter &sheetWriter, TrafficReportUnit &unit, const ReportHooks &hooks) {
    ReportRunResult result;
    result.target = target;
    const QString prog = withTrailingSlash(programFolder);
    const QString temp1 = prog + "temp1.txt", temp2 = prog + "temp2.txt", temp3 = prog + "temp3.txt";
    removeQuietly(temp1);
    removeQuietly(temp2);
    removeQuietly(temp3);
    // A run killed while it wrote the target left its temporary copy beside
    // it, where no start-up looks (the target may lie in any folder); its
    // merged report is removed here too, not only at the next start-up.
    removeLeftoverTemporaryCopies(target);
    removeLeftoverTemporaryCopies(temp3);
    // Noted for the start-up while the target's copy may lie beside it.
    const NotedRewrite noted(prog + kNotedRewritesFile, target);

    const QByteArray &sep = unit.separatorBytes();
    const QString kind = kindText(c.kind);
    const bool detail = c.type == ReportType::Detalle;
    // The report is temp1 followed by temp2. It and, for a text report, the
    // target are written along with the scratch file that holds its long
    // part, so that only the short part is read back: temp1 for "Detalle";
    // temp2 for "Totales", whose temp1 is the FILTRO block and the rare ERROR
    // lines. An ERROR line in a "Totales" run comes after totals the copies
    // already hold: they are then begun again and made from both scratch
    // files at the end. Both are put in place by a rename, only when the run
    // ends well.
    std::optional<AtomicFile> merged, finalText;
    const auto openCopies = [&] {
        merged.reset();
        finalText.reset();
        merged.emplace(temp3);
        if (c.output == ReportOutput::Txt) finalText.emplace(target);
    };
    const auto reportCopies = [&] {
        std::vector<AtomicFile *> copies{&*merged};
        if (finalText) copies.push_back(&*finalText);
        return copies;
    };
    openCopies();
    bool totalsStreamed = !detail;
    {
        ReportTextFile out1(temp1), out2(temp2);
        for (AtomicFile *copy : reportCopies()) out1.copyTo(copy);
        for (const QByteArray &l : totalStart(c.kind, sep)) out2.appendBytes(l);
        for (const QByteArray &l :
             filtroBlock(QDateTime(c.startDate, c.startTime), QDateTime(c.endDate, c.endTime), c.buttons, c.separators))
            out1.appendBytes(l);
        if (detail) {
            out1.appendBytes("DETALLE");
            out1.appendBytes(detailHeader(c.kind, sep));
        } else {
            out1.flush();
            out1.dropCopies();
            for (AtomicFile *copy : reportCopies()) out2.copyTo(copy);
        }
        const QString startKey = c.startKey();
        // The working folder listed once, not a lookup of every spelling per office.
        const ClientFolderIndex clientFolders(c.workingFolder);

        auto problem = [&](const QString &name) {
            if (totalsStreamed) {
                totalsStreamed = false;
                out2.dropCopies();
                openCopies();
            }
            out1.appendLine(name + QStringLiteral(" ERROR"));
            result.problems << name;
        };

        for (const OfficeRow &row : c.offices) {
            if (row.tick != QLatin1String("S")) continue;
            if (unit.stopRequested()) {
                result.stopped = true;
                break;
            }
            const int number = row.number.trimmed().toInt();
            const QString folderName = officeFolderName(row.number);
            QString folder = clientFolders.folder(number);
            if (folder.isEmpty()) folder = clientFolderPath(c.workingFolder, number);
            const OfficeFolderListing listing = listOfficeFolder(folder, kind);
            QStringList ani;
            if (!listing.aniName.isEmpty()) ani = readTextLines(withTrailingSlash(folder) + listing.aniName);
            if (hooks.officeStatus) hooks.officeStatus(QStringLiteral("Nº Oficina=") + row.number);
            unit.beginOffice(ani);
            if (!listing.folderFound) problem(folderName);  // never report a missing office as silent zeros

            const QList<TrafficFileEntry> &files = listing.files;
            QStringList keys;
            for (const TrafficFileEntry &e : files) keys << e.key;
            const auto [first, last] = selectTrafficFiles(keys, startKey);
            auto pathOf = [&](int i) { return withTrailingSlash(folder) + files[i].name; };
            // Each file is opened once: the look at a later file for the repeated-file
            // check keeps it open for its own turn.
            std::map<int, FileProbe> probes;
            auto probeOf = [&](int i) -> FileProbe & {
                auto it = probes.find(i);
                if (it == probes.end()) it = probes.emplace(i, probeFile(pathOf(i), c.kind)).first;
                return it->second;
            };
            for (int i = first; i >= 0 && i <= last; ++i) {
                if (unit.stopRequested()) break;
                probes.erase(probes.begin(), probes.lower_bound(i));
                // The name is only made when something shows it.
                const auto name = [&] { return trafficNameFromKey(keys[i], kind); };
                if (hooks.fileStatus) hooks.fileStatus(QStringLiteral("Archivo=") + name());
                try {
                    FileProbe &mine = probeOf(i);
                    if (!mine.usable(c.kind)) {
                        problem(name());
                        continue;
                    }
                    bool repeated = false;
                    if (c.kind == TrafficKind::Trf) {
                        // The nearest later file that can be read decides; a first
                        // record without text (a cabin outside 1..30) repeats nothing.
                        for (int j = i + 1; j <= last && mine.leadingSize > 0; ++j) {
                            const FileProbe &other = probeOf(j);
                            if (!other.usable(c.kind)) continue;
                            repeated = other.sameLeading(mine);
                            break;
                        }
                    } else {
                        if (i + 1 <= last) {
                            const FileProbe &other = probeOf(i + 1);
                            repeated = other.isOpen() && other.sameLeading(mine);
                        }
                    }
                    if (repeated) continue;
                    FileProbe taken = std::move(mine);
                    probes.erase(i);
                    if (c.kind == TrafficKind::Trf) {
                        TrfReader reader(std::move(taken.opened));
                        unit.listTrf(reader, keys[i], row.number, row.denomination, detail ? &out1 : nullptr, hooks);
                    } else {
                        TrbScanner scan(std::move(taken.opened), c.trbPlausibility);
                        unit.listTrb(scan, keys[i], row.number, row.denomination, detail ? &out1 : nullptr, hooks);
                    }
                    ++result.filesListed;
                } catch (const FileError &) {
                    // A traffic file that cannot be read is reported in the
                    // report; a report that cannot be written ends the run.
                    if (out1.failed()) throw;
                    problem(name());
                }
            }
            // The totals lines are written in place, as the detail lines are.
            const QByteArray head = officeLineHead(sep, toCp1252(row.number), toCp1252(row.denomination));
            const qsizetype lineMax = head.size() + totalsLineRest(sep.size(), unit.aniFieldMax());
            const TrafficTotals &t = unit.totals();
            for (int cabin = 1; cabin <= kCabinCount; ++cabin) {
                const bool show =
                    c.kind == TrafficKind::Trf ? t.cabin[cabin].anyAmount() : t.cabin[cabin].anyCallAmount();
                if (!show) continue;
                FieldWriter w(out2.lineRoom(lineMax), sep);
                writeCabinLine(w, c.kind, head, cabin, unit.aniFieldOf(cabin), t.cabin[cabin]);
                out2.lineDone(w.end());
            }
            FieldWriter w(out2.lineRoom(lineMax), sep);
            writeTodasLine(w, c.kind, head, t.office);
            out2.lineDone(w.end());
        }
        if (unit.stopRequested()) result.stopped = true;
        out1.flush();
        out2.flush();
    }
    // A stopped report is not the one asked for: the target keeps the last whole one.
    if (result.stopped) return result;

    // The report: the FILTRO and detail part followed by the totals. A scratch
    // file needs no flush to the disk; the target does (commit).
    if (!totalsStreamed) {
        if (!detail) appendFileTo(reportCopies(), temp1);
        appendFileTo(reportCopies(), temp2);
    }
    merged->rename();

    // Only a finished report replaces what the target held.
    if (finalText) {
        finalText->commit();
    } else {
        const TextToXlsResult x = TextToXls(sheetWriter, c.separator, temp3, prog + "temp.xls");
        result.sheetTruncated = x.truncated;
        replaceTargetWith(prog + "temp.xls", target);
    }
    return result;
}

}  // namespace yarvo
