#pragma once
// The rate filter: nine lists of three-character rate codes, one per call
// type, read from and written to ".trl" files; the current filter is
// "actual.trl" in the program folder.
#include <QString>
#include <QStringList>
#include <array>

#include "traffic/CallTypes.h"

namespace yarvo {

using RateFilterLists = std::array<QStringList, kCallTypeCount>;

// What a load puts into the filter window's grid and lists. cells[n] holds the
// codes of column n from grid row 1 down ("" for an empty cell).
struct RateFilter {
    RateFilterLists lists;
    std::array<QStringList, kCallTypeCount> cells;
    int rowCount = 2;  // grid rows, header included: one more than the longest column
};

inline const char *kCurrentRateFilterName = "actual.trl";

// Reads the lines of a ".trl" file into a filter.
RateFilter parseRateFilter(const QStringList &lines);
// Loads a filter file into `into` (emptied first, so a failed read leaves an
// empty filter) and, unless it is the current filter itself, makes a copy of it
// the program folder's "actual.trl" (a failed copy is not reported).
// Throws FileError when the file cannot be read.
void LoadRateFilter(const QString &path, RateFilter &into, const QString &programFolder);
// The file lines of the grid's columns: per column its type line, then its
// non-empty cells. Cells shorter than three characters are padded with "0" in place.
QStringList rateFilterSaveLines(std::array<QStringList, kCallTypeCount> &cells);
// Writes the grid to path and copies it over "actual.trl" (a failed copy is not
// reported). Throws FileError when path cannot be written; the lists stay as loaded.
void SaveRateFilter(const QString &path, std::array<QStringList, kCallTypeCount> &cells, const QString &programFolder);

}  // namespace yarvo
