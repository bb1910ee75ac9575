/*
 * Turns the bytes of a filter file into code lists and grid cells, and grid cells back into file
 * lines. A load splits and parses the bytes, then copies them unchanged over the current filter. A
 * save writes the chosen file first and copies what it reads back from it. Both skip the copy when
 * the two paths lead to one file.
 */
#include "traffic/RateFilter.h"

#include <QFileInfo>

#include "platform/Cp1252.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace yarvo {
namespace {

QString padZero3(QString s) {
    while (s.size() < 3) s.prepend('0');
    return s;
}

bool sameFile(const QString &a, const QString &b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    // A canonical path is empty for a file that does not exist, so a missing current filter counts
    // as different and the copy creates it.
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

void copyOverCurrent(const QByteArray &data, const QString &programFolder) {
    try {
        writeFileAtomic(withTrailingSlash(programFolder) + kCurrentRateFilterName, data);
    } catch (const FileError &) {
        // The filter in use is already loaded; a stale copy only affects the next start.
    }
}

// Lines as a text-file reader gives them: CR LF, LF or CR ends a line; a last
// line without an end counts.
QStringList splitLines(const QByteArray &data) {
    QStringList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < data.size(); ++i) {
        const char c = data[i];
        if (c != '\r' && c != '\n') continue;
        lines << fromCp1252(data.constData() + start, i - start);
        // Skipping the LF of a CR LF pair keeps it from adding an empty line, which padding would
        // turn into "000".
        if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < data.size()) lines << fromCp1252(data.constData() + start, data.size() - start);
    return lines;
}

}  // namespace

RateFilter parseRateFilter(const QStringList &lines) {
    RateFilter f;
    int current = -1;
    int row = 0;
    for (const QString &raw : lines) {
        const QString line = padZero3(raw);
        const int column = callTypeColumnOfName(line);
        // Names are tested before the length because "DDN" and "DDI" have three characters and
        // would otherwise be stored as codes.
        if (column >= 0) {
            current = column;
            row = 1;
            continue;
        }
        if (line.size() != 3 || current < 0) continue;
        QStringList &col = f.cells[current];
        while (col.size() < row) col << QString();
        col[row - 1] = line;
        f.lists[current] << line;
        ++row;
        // row is already one past the last code: after two codes it is 3, the codes plus the
        // header row.
        if (f.rowCount < row) f.rowCount = row;
    }
    return f;
}

void LoadRateFilter(const QString &path, RateFilter &into, const QString &programFolder) {
    into = RateFilter{};
    const QByteArray data = readWholeFile(path);
    into = parseRateFilter(splitLines(data));
    const QString current = withTrailingSlash(programFolder) + kCurrentRateFilterName;
    if (!sameFile(path, current)) copyOverCurrent(data, programFolder);
}

QStringList rateFilterSaveLines(std::array<QStringList, kCallTypeCount> &cells) {
    QStringList out;
    for (int n = 0; n < kCallTypeCount; ++n) {
        out << QString::fromLatin1(callTypes()[n].name);
        for (QString &cell : cells[n]) {
            if (cell.isEmpty()) continue;
            cell = padZero3(cell);
            out << cell;
        }
    }
    return out;
}

void SaveRateFilter(const QString &path, std::array<QStringList, kCallTypeCount> &cells, const QString &programFolder) {
    const QStringList lines = rateFilterSaveLines(cells);
    writeTextLinesAtomic(path, lines);
    const QString current = withTrailingSlash(programFolder) + kCurrentRateFilterName;
    // path exists by now, so sameFile can recognise the current filter even when this save created
    // it.
    if (!sameFile(path, current)) copyOverCurrent(readWholeFile(path), programFolder);
}

}  // namespace yarvo
