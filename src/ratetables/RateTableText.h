#pragma once
// The rate-table text and the editor's grid model.
//
// A table set is eight grids; the text is eight sections, each a marker
// letter, fixed-length records and "%". The grids are modelled as the editor
// shows them: row 0 the titles, column 0 the row numbers, data from row 1.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace yarvo::ratetables {

// The grids, in the order of the editor's tabs.
enum GridId { SGClaves, SGServicios, SGTarifa, SGBanda, SGFeriados, SGCelular, SGPrefijo, SGPfnn, GridCount };

struct GridDef {
    const char *name;        // "SGClaves"
    const char *tabCaption;  // "Tablas-Claves"
    char marker;             // section letter
    int recordLength;
    QStringList titles;       // data column titles, column 1 on
    std::vector<int> widths;  // field width per data column
};
const GridDef &gridDef(GridId id);
GridId gridIdByName(const QString &name, bool *ok = nullptr);
// The seven grids the operator sees (every grid but SGPfnn).
inline constexpr std::array<GridId, 7> kVisibleGrids = {SGClaves,   SGServicios, SGTarifa, SGBanda,
                                                        SGFeriados, SGCelular,   SGPrefijo};

// A string grid: rowCount x colCount cells.
class TableGrid {
public:
    TableGrid() = default;
    TableGrid(int rows, int cols) { resize(rows, cols); }
    int rowCount() const { return rows_; }
    int colCount() const { return cols_; }
    void setRowCount(int rows) { resize(rows, cols_); }
    void setColCount(int cols) { resize(rows_, cols); }
    void resize(int rows, int cols);
    QString cell(int row, int col) const;  // empty outside the grid
    void setCell(int row, int col, const QString &text);
    QStringList row(int r) const;
    void setRow(int r, const QStringList &cells);
    void swapRows(int a, int b);
    bool operator==(const TableGrid &o) const = default;
private:
    int rows_ = 0;
    int cols_ = 0;
    std::vector<QStringList> cells_;
};

struct TableSet {
    std::array<TableGrid, GridCount> grids;
    TableSet();  // every grid: titles, one empty data row numbered "1"
    TableGrid &operator[](GridId id) { return grids[id]; }
    const TableGrid &operator[](GridId id) const { return grids[id]; }
};

// Row-0 titles of every grid (column counts as the window defines them).
void titulo(TableSet &set);
// Column 0 of every data row of the seven visible grids: "1", "2", ...
void enumerar(TableSet &set);
// Every grid back to one data row whose data cells are empty.
void blanquear(TableSet &set);

// ------------------------------------------------------------------ parsing

// The eight section texts, by marker: records without marker and "%"; in "V"
// and "P" every "^" has become a blank.
struct SectionTexts {
    QString N, F, L, H, T, V, S, P;
    QString &byMarker(char marker);
    const QString &byMarker(char marker) const;
};

struct ParseResult {
    bool ok = false;
    QString message;  // the fault, empty when ok
};

// Splits a table text into sections (each found by the first occurrence of its
// marker, closed by the first "%" after it). On a fault the sections read
// before it keep their text, the others stay empty.
ParseResult leer_tablas(const QByteArray &text, SectionTexts &out);

// Each grid filled from its section, record by record; an empty section
// leaves one empty data row.
void fillGrids(TableSet &set, const SectionTexts &sections);

// ------------------------------------------------------------------ saving

struct BuildResult {
    bool ok = false;
    QByteArray text;  // the table text when ok
    QString refusal;  // the question offering the grid dump, when not ok
};

// Sorts every visible grid on its key, renumbers, rebuilds the section
// texts of F..P into sections and tests every row, reference and key. The
// grids stay sorted whatever the outcome. dumpPath is the grid dump named in
// the refusal, as it will be written. A grid without a data row is refused
// as an incomplete row 1.
BuildResult buildTableText(TableSet &set, SectionTexts &sections, const QString &dumpPath);

// The ".dat" form of a text and back. fromDat drops line ends first.
QByteArray toDat(const QByteArray &text);
QByteArray fromDat(const QByteArray &bytes);

}  // namespace yarvo::ratetables
