/*
 * Edits the cells of a rate-table grid in place, with titles in row 0 and row numbers in column 0.
 * The text checks and the pasting all rest on the one rule in keyAccepted. Inserting and deleting
 * move column 0 along with the rows, so the numbers need enumerar afterwards.
 */
#include "ratetables/GridEditing.h"

namespace yarvo::ratetables {

EditorState &editorState() {
    static EditorState state;
    return state;
}

bool keyAccepted(GridId id, int col, const QString &cellText, QChar ch) {
    const GridDef &d = gridDef(id);
    if (col < 1 || col > int(d.widths.size())) return false;
    // The limit counts the new character: in a column three wide, "12" takes one more and "123"
    // none.
    const int width = d.widths[size_t(col - 1)];
    if (id == SGClaves && col == 1 && (ch == '#' || ch == '*' || ch == '?' || ch == 'C'))
        return cellText.size() + 1 <= width;
    if (ch >= '0' && ch <= '9') return cellText.size() + 1 <= width;
    return false;
}

bool textAllowed(GridId id, int col, const QString &text) {
    QString typed;
    for (QChar ch : text) {
        if (!keyAccepted(id, col, typed, ch)) return false;
        typed += ch;
    }
    return true;
}

QString filterText(GridId id, int col, const QString &text) {
    QString typed;
    // A refused character takes no room: in a column three wide "1a2345" becomes "123".
    for (QChar ch : text)
        if (keyAccepted(id, col, typed, ch)) typed += ch;
    return typed;
}

void agregarLinea(TableGrid &g, int r) {
    if (r < 1) r = 1;
    if (r >= g.rowCount()) r = g.rowCount() - 1;
    if (r < 1) return;
    const int last = g.rowCount() - 1;
    g.setRowCount(g.rowCount() + 1);
    // From the bottom up, so that no row is overwritten before it has been moved.
    for (int i = last; i >= r; --i) g.setRow(i + 1, g.row(i));
    for (int c = 1; c < g.colCount(); ++c) g.setCell(r, c, QString());
}

void borrarLinea(TableGrid &g, int r) {
    if (r < 1 || r >= g.rowCount()) return;
    if (g.rowCount() > 2) {
        for (int i = r; i < g.rowCount() - 1; ++i) g.setRow(i, g.row(i + 1));
        g.setRowCount(g.rowCount() - 1);
    } else {
        for (int c = 1; c < g.colCount(); ++c) g.setCell(r, c, QString());
    }
}

void copiarFilas(const TableGrid &g, int top, int bottom, TableRowBuffer &buf) {
    // Emptied first, so a refused range also discards what was copied before.
    buf.count = 0;
    const int n = bottom - top + 1;
    if (n < 1 || n > TableRowBuffer::kMax || top < 1 || bottom >= g.rowCount()) return;
    for (int i = 1; i <= n; ++i)
        for (int c = 1; c < g.colCount() && c <= TableRowBuffer::kMax; ++c) buf.cells[c][i] = g.cell(top + i - 1, c);
    buf.count = n;
}

void pegarFilas(TableGrid &g, GridId id, int r, const TableRowBuffer &buf) {
    if (buf.count == 0) return;
    if (r < 1) r = 1;
    if (r >= g.rowCount()) r = g.rowCount() - 1;
    // All the rows open up before any is filled: two rows pasted at 3 move the old row 3 to 5.
    for (int i = 0; i < buf.count; ++i) agregarLinea(g, r);
    for (int i = 1; i <= buf.count; ++i)
        for (int c = 1; c < g.colCount() && c <= TableRowBuffer::kMax; ++c)
            g.setCell(r + i - 1, c, filterText(id, c, buf.cells[c][i]));
}

}  // namespace yarvo::ratetables
