#pragma once
// Editing aids of the rate-table grids: the per-column key filter, the row
// commands and the row buffer shared by every editor window.
#include "ratetables/RateTableText.h"

#include <QString>

namespace yarvo::ratetables {

// Rows carried between grids and windows: columns matched by position.
struct TableRowBuffer {
    static constexpr int kMax = 20;
    int count = 0;
    QString cells[kMax + 1][kMax + 1];  // [data column][buffered row], 1-based
};

// One copy for the whole program, shared by every editor window.
struct EditorState {
    SectionTexts TableSectionTexts;
    QString EditorFolder;
    QString ActiveGridName;
    TableRowBuffer rowBuffer;
};
EditorState &editorState();

// Whether a typed printable character reaches the cell (column col of grid
// id, whose whole text is cellText): digits up to the column's width, and in
// the Clave column of SGClaves also "#", "*", "?" and "C".
bool keyAccepted(GridId id, int col, const QString &cellText, QChar ch);
// Whether a whole cell text could have been typed through that filter.
bool textAllowed(GridId id, int col, const QString &text);
// text reduced to what the filter lets through, typed character by character.
QString filterText(GridId id, int col, const QString &text);

// "Agregar línea": an empty row inserted at r (rows r.. move down).
void agregarLinea(TableGrid &g, int r);
// "Borrar línea": row r removed; the only data row is emptied instead.
void borrarLinea(TableGrid &g, int r);
// "Copiar": rows top..bottom into the buffer; more than 20 rows copy nothing.
void copiarFilas(const TableGrid &g, int top, int bottom, TableRowBuffer &buf);
// "Pegar": count empty rows inserted at r, filled from the buffer through the
// key filter of grid id.
void pegarFilas(TableGrid &g, GridId id, int r, const TableRowBuffer &buf);

}  // namespace yarvo::ratetables
