#include "ratetables/TableFiles.h"

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/Zip.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <memory>

namespace yarvo::ratetables {
namespace {

const char *const kDumpHeaders[7] = {"---Grilla Claves---",  "---Grilla Servicios---", "---Grilla Tarifas---",
                                     "---Grilla Bandas---",  "---Grilla Feriados---",  "---Grilla Celulares---",
                                     "---Grilla Prefijos---"};

// A private scratch folder under "Temporal", removed with the object.
std::unique_ptr<QTemporaryDir> scratchFolder(const QString &workingFolder) {
    const QString temporal = resolveNoCase(workingFolder, QStringLiteral("Temporal"));
    if (!QDir().mkpath(temporal)) throw FileError(QStringLiteral("No se pudo crear la carpeta %1").arg(temporal));
    auto dir = std::make_unique<QTemporaryDir>(withTrailingSlash(temporal) + QStringLiteral("tabla-XXXXXX"));
    if (!dir->isValid())
        throw FileError(
            QStringLiteral("No se pudo crear una carpeta de trabajo en %1: %2").arg(temporal, dir->errorString()));
    return dir;
}

QString extensionOf(TableKind kind) {
    switch (kind) {
    case TableKind::Cos: return QStringLiteral(".COS");
    case TableKind::Tab: return QStringLiteral(".tab");
    case TableKind::Dat: break;
    }
    return QStringLiteral(".dat");
}

// What a grid of the dump may declare: the widest grid has 19 columns, and a
// table a controller can hold has far fewer rows.
constexpr int kMaxDumpColumns = 100;
constexpr int kMaxDumpRows = 100000;

// One count line of a grid dump.
int dumpCount(const QStringList &lines, int index, const QString &path, int limit) {
    const QString text = index < lines.size() ? lines[index] : QString();
    bool ok = !text.isEmpty();
    for (QChar c : text) ok = ok && c >= '0' && c <= '9';
    const int value = ok && text.size() <= 9 ? text.toInt(&ok) : (ok = false, 0);
    if (!ok)
        throw FileError(
            QStringLiteral("'%1' no es un número válido (línea %2 de %3)").arg(text).arg(index + 1).arg(path));
    if (value > limit)
        throw FileError(
            QStringLiteral("Cantidad fuera de rango %1 (línea %2 de %3)").arg(value).arg(index + 1).arg(path));
    return value;
}

}  // namespace

QString tableDateName(const QDate &date) { return date.toString(QStringLiteral("ddMMyyyy")); }

QString tableFileName(TableKind kind, const QString &dateName) { return dateName + extensionOf(kind); }

QString kindMask(TableKind kind) {
    switch (kind) {
    case TableKind::Cos: return QStringLiteral("*.cos;*.inc");
    case TableKind::Tab: return QStringLiteral("*.tab;*.inc");
    case TableKind::Dat: break;
    }
    return QStringLiteral("*.dat;*.inc");
}

QString archiveEntryName(TableKind kind) {
    return kind == TableKind::Cos ? QStringLiteral("paramet.COS") : QStringLiteral("paramet.dat");
}

QString overwriteQuestion(TableKind kind) {
    return kind == TableKind::Cos ? QStringLiteral("Tabla de costo existente decea sobreescribirla")
                                  : QStringLiteral("Tabla existente decea sobreescribirla");
}

QString withoutTrailingSlash(const QString &folder) {
    QString f = folder;
    f.replace('\\', '/');
    while (f.endsWith('/')) f.chop(1);
    return f;
}

QString successMessage(const QString &writtenPath) {
    return QStringLiteral("¡¡SE HA CREADO CORRECTAMENTE ") + writtenPath + QStringLiteral(" !!");
}

WriteOutcome writeTableFile(TableKind kind, const QByteArray &text, const QString &editorFolder,
                            const QString &dateName, const QString &workingFolder,
                            const std::function<bool(const QString &)> &askOverwrite) {
    const QString e = withoutTrailingSlash(editorFolder);
    const QString name = tableFileName(kind, dateName);
    const auto scratch = scratchFolder(workingFolder);
    const QString built = scratch->filePath(name);

    // Build the file in the scratch folder.
    if (kind == TableKind::Dat) {
        writeFileAtomic(built, toDat(text));
    } else {
        const QString entry = archiveEntryName(kind);
        writeFileAtomic(scratch->filePath(entry), text);
        ZipWriter zip(built, scratch->path());
        zip.addFile(entry);
        zip.commit();
    }

    // An existing table of that name, in any case, is the one replaced.
    WriteOutcome out;
    out.finalPath = resolveNoCase(e.isEmpty() ? QStringLiteral("/") : e, name);
    if (QFileInfo::exists(out.finalPath) && !askOverwrite(overwriteQuestion(kind))) {
        out.status = WriteOutcome::Declined;
        return out;
    }
    try {
        writeFileAtomic(out.finalPath, readWholeFile(built));
    } catch (const FileError &err) {
        out.status = WriteOutcome::CopyFailed;
        out.message = QStringLiteral("No se pudo grabar la tabla %1: %2").arg(out.finalPath, err.message());
        return out;
    }
    out.status = WriteOutcome::Written;
    out.message = successMessage(out.finalPath);
    return out;
}

ParseResult loadTableFile(const QString &path, const QString &workingFolder, SectionTexts &out) {
    const QString ext = QFileInfo(path).suffix().toUpper();
    if (ext != QLatin1String("COS") && ext != QLatin1String("TAB") && ext != QLatin1String("DAT"))
        throw FileError(QStringLiteral("El archivo %1 no es una tabla").arg(path));
    if (!QFileInfo(path).isFile()) throw FileError(QStringLiteral("No existe el archivo %1").arg(path));

    QByteArray text;
    if (ext == QLatin1String("DAT")) {
        // Shifted text, possibly in several lines: joined, unshifted, one line end added.
        text = fromDat(readWholeFile(path)) + "\r\n";
    } else {
        const QString entry = zipHasEntry(path, QStringLiteral("paramet.dat")) ? QStringLiteral("paramet.dat")
                                                                               : QStringLiteral("paramet.COS");
        text = readZipEntry(path, entry);
    }

    // The parser reads the plain text from its scratch file, which is gone afterwards.
    const auto scratch = scratchFolder(workingFolder);
    const QString plain = scratch->filePath(QStringLiteral("paramet.dat"));
    writeFileAtomic(plain, text);
    const QByteArray read = readWholeFile(plain);
    QFile::remove(plain);
    return leer_tablas(read, out);
}

PackageOutcome unpackWaitingPackage(const QString &folder, const QString &packageName) {
    PackageOutcome out;
    const QString zip = resolveNoCase(folder, packageName);
    if (!QFileInfo(zip).isFile()) return out;
    out.found = true;
    const QString kept = QStringLiteral("\r\nEl paquete %1 no se borró.").arg(zip);

    // One pass over the archive, each entry on its own, so a damaged or
    // refused entry costs only itself and the entries that failed can be named.
    try {
        out.failed = extractZipEach(zip, folder).failed;
    } catch (const YarvoError &err) {
        out.message = QStringLiteral("No se pudo abrir el paquete de tarifas: %1").arg(err.message()) + kept;
        return out;
    }
    if (!out.failed.isEmpty()) {
        out.message = QStringLiteral("No se pudieron extraer del paquete de tarifas:\r\n") +
                      out.failed.join(QStringLiteral("\r\n")) + kept;
        return out;
    }
    if (!QFile::remove(zip)) {
        out.message = QStringLiteral("No se pudo borrar el paquete %1").arg(zip);
        return out;
    }
    out.deleted = true;
    return out;
}

QStringList gridDumpLines(const TableSet &set) {
    QStringList lines;
    for (int b = 0; b < 7; ++b) {
        const TableGrid &g = set[kVisibleGrids[size_t(b)]];
        lines << QLatin1String(kDumpHeaders[b]) << QString::number(g.colCount()) << QString::number(g.rowCount());
        for (int c = 0; c < g.colCount(); ++c)
            for (int r = 1; r < g.rowCount(); ++r) lines << g.cell(r, c);
    }
    return lines;
}

void writeGridDump(const QString &path, const TableSet &set) { writeTextLinesAtomic(path, gridDumpLines(set)); }

void readGridDump(const QString &path, TableSet &set) {
    const QStringList lines = readTextLines(path);
    int at = 0;
    // Every cell is a line of the file, so the cells the blocks declare in all
    // cannot outnumber its lines: a few bytes never make a grid of millions of
    // cells. (The last lines may be missing; they read as empty cells.)
    qint64 cellsDeclared = 0;
    for (int b = 0; b < 7; ++b) {
        TableGrid &g = set[kVisibleGrids[size_t(b)]];
        ++at;  // header, not examined
        const int cols = dumpCount(lines, at++, path, kMaxDumpColumns);
        const int rows = dumpCount(lines, at++, path, kMaxDumpRows);
        // A block without columns still holds its rows.
        cellsDeclared += qint64(std::max(cols, 1)) * std::max(rows - 1, 0);
        if (cellsDeclared > lines.size())
            throw FileError(QStringLiteral("El archivo %1 declara %2 celdas y tiene %3 líneas (línea %4)")
                                .arg(path)
                                .arg(cellsDeclared)
                                .arg(lines.size())
                                .arg(at));
        const QStringList titles = g.row(0);
        // A grid always keeps one data row, or no row command could mend it.
        g.resize(std::max(rows, 2), cols);
        g.setRow(0, titles);
        if (rows < 2) g.setRow(1, {QStringLiteral("1")});
        for (int c = 0; c < cols; ++c)
            for (int r = 1; r < rows; ++r) g.setCell(r, c, at < lines.size() ? lines[at++] : (++at, QString()));
    }
}

}  // namespace yarvo::ratetables
