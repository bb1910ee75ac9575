/*
 * Turns the rate-table text into grids and back. On loading, leer_tablas cuts the text into
 * sections by marker and fillGrids cuts each section into records and cells. On saving,
 * buildTableText sorts the grids, checks every field, reference and key, and joins the cells into
 * sections and text again, stopping at the first fault with a message for the operator. toDat and
 * fromDat convert between that text and its byte-shifted form.
 */
#include "ratetables/RateTableText.h"

#include "platform/Cp1252.h"
#include "ratetables/TableByteShift.h"

#include <functional>

namespace yarvo::ratetables {
namespace {

// Spells out runs of equal widths: {1, 3}, {16, 5}, {1, 2} gives 18 columns that add up to 3 + 80
// + 2 = 85 characters.
std::vector<int> repeat(std::initializer_list<std::pair<int, int>> runs) {
    std::vector<int> out;
    for (auto [count, width] : runs) out.insert(out.end(), size_t(count), width);
    return out;
}

// gridDef picks an entry by its position, so the entries must stand in the order of GridId. In
// each one the widths must match the titles in number and add up to the record length, as 15 + 3 +
// 3 + 2 + 3 + 3 = 29 does for SGClaves; fillGrids steps by the length but cuts by the widths.
const std::array<GridDef, GridCount> &defs() {
    static const std::array<GridDef, GridCount> d = {{
        {"SGClaves",
         "Tablas-Claves",
         'V',
         29,
         {"Clave", "ID Prefijo", "Tarifa", "B.H.", "Servicio 1", "Servicio 2"},
         {15, 3, 3, 2, 3, 3}},
        {"SGServicios",
         "Tabla de servicios",
         'S',
         55,
         {"Servicio", "Q. Carrie", "Q. Servicio", "Tar. Rec.", "B.H. Rec.", "Max. Disc.", "Max. Postd.", "Desmuteo",
          QStringLiteral("Costo Mínimo"), "Fact. Int.", QStringLiteral("Señal de inicio"), "Costo Paso",
          "Ausencia Imp.", "t. Est.Llam.", QStringLiteral("t. Protección")},
         {3, 5, 5, 3, 2, 3, 3, 3, 5, 3, 3, 5, 2, 5, 5}},
        {"SGTarifa",
         "Tablas de tarifas",
         'T',
         85,
         {"Tarifa", "1 uT NORMAL", "1 uC NORMAL", "2 uT NORMAL", "2 uC NORMAL", "1 uT PICO", "1 uC PICO", "2 uT PICO",
          "2 uC PICO", "1 uT REDUC", "1 uC REDUC", "2 uT REDUC", "2 uC REDUC", "1 uT NOCTUR", "1 uC NOCTUR",
          "2 uT NOCTUR", "2 uC NOCTUR", "Clave"},
         repeat({{1, 3}, {16, 5}, {1, 2}})},
        {"SGBanda",
         "Tablas de bandas horarias",
         'H',
         170,
         {"Banda Horaria", "Lunes a viernes", "Sabado", "Domingo", "Feriado 1", "Feriado 2", "Feriado 3", "Feriado 4"},
         repeat({{1, 2}, {7, 24}})},
        {"SGFeriados", "Tablas de feriados", 'F', 5, {QStringLiteral("Día"), "Mes", "Tipo de feriado"}, {2, 2, 1}},
        {"SGCelular", "Tablas de celulares", 'L', 2, {"Clave Celular"}, {2}},
        {"SGPrefijo", "Tablas de prefijos", 'P', 8, {"Prefijo", "ID prefijo"}, {5, 3}},
        {"SGPfnn", "Tabla de PFNN", 'N', 3, {"PFNN", "Retardo"}, {1, 2}},
    }};
    return d;
}

struct ParserNames {
    char marker;
    int length;  // record length; N must be exactly this
    const char *name;
    const char *incompleteName;
};
// The order here decides which missing or broken section is reported first. The lengths repeat
// those of defs() and must change with them.
const ParserNames kParser[8] = {
    {'N', 3, "TABLA DE PFNN", "TABLA DE PFNN"},
    {'F', 5, "TABLA DE FERIADOS", "TABLA DE FERIADOS"},
    {'L', 2, "TABLA DE CELULARES", "TABLA DE CELULAR"},
    {'H', 170, "TABLA DE BANDAS HORARIAS", "TABLA DE BANDAS HORARIAS"},
    {'T', 85, "TABLA DE TARIFAS", "TABLA DE TARIFAS"},
    {'V', 29, "TABLA DE CLAVES", "TABLA DE CLAVES"},
    {'S', 55, "TABLA DE SERVICIOS", "TABLA DE SERVICIOS"},
    {'P', 8, "TABLA DE PREFIJOS", "TABLA DE PREFIJOS"},
};

bool isDigit(QChar c) { return c >= '0' && c <= '9'; }
bool isClaveChar(QChar c) { return isDigit(c) || c == '#' || c == '*' || c == '?' || c == 'C'; }

QString withoutBlanks(const QString &s) {
    QString out = s;
    out.remove(' ');
    return out;
}

// Ordinal comparison of the key columns, in order; the first that differs decides.
int compareKeys(const TableGrid &g, int a, int b, const std::vector<int> &cols) {
    for (int c : cols) {
        // Text order, not number order: "10" comes before "9". Digit keys of equal width still
        // sort by value.
        const int r = g.cell(a, c).compare(g.cell(b, c), Qt::CaseSensitive);
        if (r != 0) return r;
    }
    return 0;
}

// Exchange sort of the data rows: equal keys are never exchanged.
void exchangeSort(TableGrid &g, const std::vector<int> &cols) {
    // Row 0 stays out of it, being the titles. A swap can still reorder equal keys: 2a, 2b, 1
    // becomes 1, 2b, 2a when the first and last change places.
    for (int i = 1; i < g.rowCount() - 1; ++i)
        for (int j = i + 1; j < g.rowCount(); ++j)
            if (compareKeys(g, i, j, cols) > 0) g.swapRows(i, j);
}

const QString kCrLf = QStringLiteral("\r\n");

// The dump path as it will be written: an upper-cased path names no file on
// a case-sensitive file system.
QString askDumpTail(const QString &dumpPath) {
    return kCrLf + QStringLiteral("DECEA GUARDALO IGUALMENTE COMO ") + kCrLf + dumpPath;
}

QString incomplete(const char *table, int row, const QString &dumpPath) {
    return QStringLiteral("REGISTROS INCOMPLETOS EN TABLA DE ") + QLatin1String(table) + kCrLf +
           QStringLiteral("RENGLON = ") + QString::number(row) + askDumpTail(dumpPath);
}

QString missingReference(const QString &what, const QString &value, int row, const QString &dumpPath) {
    return QStringLiteral("EN LA TABLA CLAVES") + kCrLf + QStringLiteral("RENGLON = ") + QString::number(row) + kCrLf +
           what + value + QStringLiteral(" NO EXISTE") + askDumpTail(dumpPath);
}

QString duplicate(const QString &table, int a, int b, const QString &ending, const QString &dumpPath) {
    const QString lfcr = QStringLiteral("\n\r");
    return QString(39, ' ') + QStringLiteral("¡¡ERROR!!") + lfcr + QString(34, ' ') + QStringLiteral("EN LA GRILLA ") +
           table + ' ' + lfcr + QStringLiteral("EL RENGLÓN ") + QString::number(a) + QStringLiteral(" Y EL RENGLÓN ") +
           QString::number(b) + ending + askDumpTail(dumpPath);
}

// Does some record of section hold value at [pos, pos + value.size())?
bool referenceExists(const QString &section, int recordLength, int pos, const QString &value) {
    // Steps by whole records, so a match that straddles two records does not count. With length 8
    // and pos 5, "007" is found in "12345007".
    for (int k = 0; (k + 1) * recordLength <= section.size(); ++k)
        if (section.mid(k * recordLength + pos, value.size()) == value) return true;
    return false;
}

// Checks one processed field: exact width (or at most, for the filled
// fields), no blank, only the characters the field may hold.
bool fieldOk(const QString &v, int width, const std::function<bool(QChar)> &allowed) {
    if (v.size() != width) return false;
    for (QChar c : v)
        if (!allowed(c)) return false;
    return true;
}

}  // namespace

const GridDef &gridDef(GridId id) { return defs()[size_t(id)]; }

GridId gridIdByName(const QString &name, bool *ok) {
    for (int i = 0; i < GridCount; ++i)
        if (name == QLatin1String(defs()[size_t(i)].name)) {
            if (ok) *ok = true;
            return GridId(i);
        }
    if (ok) *ok = false;
    // GridCount means not found: gridDef indexes its array with no check, so test ok or the result
    // before using it.
    return GridCount;
}

// ------------------------------------------------------------------ grid model

void TableGrid::resize(int rows, int cols) {
    rows_ = std::max(rows, 0);
    cols_ = std::max(cols, 0);
    cells_.resize(size_t(rows_));
    for (QStringList &r : cells_) {
        while (r.size() < cols_) r.append(QString());
        while (r.size() > cols_) r.removeLast();
    }
}

QString TableGrid::cell(int row, int col) const {
    // Outside the grid reads as empty, and setCell ignores writes there, so callers need no bounds
    // test of their own.
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return {};
    return cells_[size_t(row)][col];
}

void TableGrid::setCell(int row, int col, const QString &text) {
    if (row < 0 || row >= rows_ || col < 0 || col >= cols_) return;
    cells_[size_t(row)][col] = text;
}

QStringList TableGrid::row(int r) const {
    if (r < 0 || r >= rows_) return {};
    return cells_[size_t(r)];
}

void TableGrid::setRow(int r, const QStringList &cells) {
    for (int c = 0; c < cols_; ++c) setCell(r, c, c < cells.size() ? cells[c] : QString());
}

void TableGrid::swapRows(int a, int b) {
    if (a < 0 || b < 0 || a >= rows_ || b >= rows_) return;
    std::swap(cells_[size_t(a)], cells_[size_t(b)]);
}

TableSet::TableSet() {
    for (int i = 0; i < GridCount; ++i) grids[size_t(i)].resize(2, int(gridDef(GridId(i)).titles.size()) + 1);
    titulo(*this);
    enumerar(*this);
}

void titulo(TableSet &set) {
    for (int i = 0; i < GridCount; ++i) {
        const GridDef &d = gridDef(GridId(i));
        TableGrid &g = set.grids[size_t(i)];
        for (int c = 0; c < d.titles.size(); ++c) g.setCell(0, c + 1, d.titles[c]);
    }
}

void enumerar(TableSet &set) {
    for (GridId id : kVisibleGrids) {
        TableGrid &g = set[id];
        for (int r = 1; r < g.rowCount(); ++r) g.setCell(r, 0, QString::number(r));
    }
}

void blanquear(TableSet &set) {
    for (TableGrid &g : set.grids) {
        g.setRowCount(2);
        for (int c = 1; c < g.colCount(); ++c) g.setCell(1, c, QString());
    }
}

// ------------------------------------------------------------------ parser

QString &SectionTexts::byMarker(char m) {
    switch (m) {
    case 'N': return N;
    case 'F': return F;
    case 'L': return L;
    case 'H': return H;
    case 'T': return T;
    case 'V': return V;
    case 'S': return S;
    // Any other marker gives P as well, so pass only the eight known ones.
    default: return P;
    }
}

const QString &SectionTexts::byMarker(char m) const { return const_cast<SectionTexts *>(this)->byMarker(m); }

ParseResult leer_tablas(const QByteArray &text, SectionTexts &out) {
    // Cleared at the start, so after a failure out holds only the sections read before it.
    out = SectionTexts{};
    for (const ParserNames &p : kParser) {
        // Each search begins at the start of the text, so the sections may come in any order. That
        // needs fields free of marker letters and "%", which holds for what buildTableText writes:
        // digits, "#", "*", "?", "C" and "^".
        const qsizetype start = text.indexOf(p.marker);
        if (start < 0) return {false, QStringLiteral("NO SE ENCONTRO INICIO \"%1\"").arg(QLatin1String(p.name))};
        const qsizetype end = text.indexOf('%', start + 1);
        if (end < 0) return {false, QStringLiteral("NO SE ENCONTRO FINAL \"%1\"").arg(QLatin1String(p.name))};
        QByteArray body = text.mid(start + 1, end - start - 1);
        // "^" is the fill buildTableText puts after a short key; in the grid it becomes blanks,
        // which saving strips and fills again.
        if (p.marker == 'V' || p.marker == 'P') body.replace('^', ' ');
        // Outside N an empty section passes, since 0 divides evenly; fillGrids then leaves one
        // empty row. For H, 340 bytes are two records and 341 are refused.
        const bool whole = p.marker == 'N' ? body.size() == p.length : body.size() % p.length == 0;
        if (!whole)
            return {false, QStringLiteral("REGISTROS INCOMPLETOS EN \"%1\"").arg(QLatin1String(p.incompleteName))};
        out.byMarker(p.marker) = fromCp1252(body);
    }
    return {true, {}};
}

void fillGrids(TableSet &set, const SectionTexts &sections) {
    for (GridId id : {SGPrefijo, SGFeriados, SGPfnn, SGCelular, SGBanda, SGClaves, SGServicios, SGTarifa}) {
        const GridDef &d = gridDef(id);
        const QString &sec = sections.byMarker(d.marker);
        TableGrid &g = set[id];
        // Old rows go first, so an empty section leaves a single blank row and not the former
        // data.
        g.setRowCount(2);
        for (int c = 1; c < g.colCount(); ++c) g.setCell(1, c, QString());
        for (int k = 1;; ++k) {
            const QString record = sec.mid((k - 1) * d.recordLength, d.recordLength);
            if (record.isEmpty()) break;
            g.setRowCount(k + 1);
            int pos = 0;
            for (size_t c = 0; c < d.widths.size(); ++c) {
                g.setCell(k, int(c) + 1, record.mid(pos, d.widths[c]));
                pos += d.widths[c];
            }
        }
    }
}

// ------------------------------------------------------------------ saving

BuildResult buildTableText(TableSet &set, SectionTexts &sections, const QString &dumpPath) {
    // Sort every visible grid on its key, then titles and numbers again.
    exchangeSort(set[SGClaves], {2, 1, 3});
    // The sorting works on the caller's grids and is kept even when a check below fails, so the
    // rows named in messages match the new order.
    exchangeSort(set[SGServicios], {1});
    exchangeSort(set[SGTarifa], {1});
    exchangeSort(set[SGBanda], {1});
    exchangeSort(set[SGFeriados], {2, 1, 3});
    exchangeSort(set[SGCelular], {1});
    exchangeSort(set[SGPrefijo], {1});
    titulo(set);
    // swapRows carried the numbers of column 0 along, so they are written again from 1.
    enumerar(set);

    // N is left out because it is set at the end. On an error return the others hold only what was
    // built so far, so use them on success alone.
    for (char m : {'F', 'L', 'H', 'T', 'V', 'S', 'P'}) sections.byMarker(m).clear();

    // How each grid's cells become fields.
    struct Build {
        GridId id;
        const char *table;
        bool stripBlanks;
    };
    // SGClaves must stay last: its codes are looked up in the P, T, H and S sections, which have
    // to be complete by then.
    const Build order[] = {{SGPrefijo, "PREFIJOS", true},    {SGFeriados, "FERIADOS", false},
                           {SGCelular, "CELULARES", false},  {SGBanda, "BANDAS HORARIAS", false},
                           {SGServicios, "SERVICIOS", true}, {SGTarifa, "TARIFAS", true},
                           {SGClaves, "CLAVES", true}};

    for (const Build &b : order) {
        const GridDef &d = gridDef(b.id);
        const TableGrid &g = set[b.id];
        QString &section = sections.byMarker(d.marker);
        const int fields = int(d.widths.size());
        // Every table needs a record: a grid without a data row (a dump that
        // declared none) has an incomplete row 1.
        if (g.rowCount() < 2) return {false, {}, incomplete(b.table, 1, dumpPath)};
        for (int r = 1; r < g.rowCount(); ++r) {
            // The whole row is tested for empty cells first, so an empty last cell is reported
            // before an unknown code in an earlier one.
            for (int c = 1; c <= fields; ++c)
                if (g.cell(r, c).isEmpty()) return {false, {}, incomplete(b.table, r, dumpPath)};
            for (int c = 1; c <= fields; ++c) {
                const int width = d.widths[size_t(c - 1)];
                QString v = b.stripBlanks ? withoutBlanks(g.cell(r, c)) : g.cell(r, c);
                const bool filled = (b.id == SGPrefijo || b.id == SGClaves) && c == 1;
                if (filled) {
                    // Left-aligned, "^" on the right; longer values would break the record.
                    const auto allowed = b.id == SGClaves ? isClaveChar : isDigit;
                    // A cell of nothing but blanks gets past the test for empty cells and is
                    // caught here, once stripped.
                    bool ok = !v.isEmpty() && v.size() <= width;
                    for (QChar ch : v) ok = ok && allowed(ch);
                    if (!ok) return {false, {}, incomplete(b.table, r, dumpPath)};
                    // "12" becomes "12^^^" in SGPrefijo, which keeps every record there at eight
                    // characters.
                    v = v.leftJustified(width, '^');
                } else if (!fieldOk(v, width, isDigit)) {
                    // Nothing is filled here: "5" in a column three wide is incomplete and has to
                    // be entered as "005".
                    return {false, {}, incomplete(b.table, r, dumpPath)};
                }
                if (b.id == SGClaves) {
                    struct Ref {
                        int col;
                        const char *marker;
                        int length;
                        int pos;
                        const char *zero;
                        const char *what;
                    };
                    // pos is where the code starts in the other table's record: 5 for the prefix
                    // ID, after a five-character prefix, and 0 where the code is the first field.
                    // length must match that table's record length.
                    static const Ref refs[] = {
                        {2, "P", 8, 5, "000", "EL PREFIJO "},
                        {3, "T", 85, 0, "000", "EL CODIGO DE TARIFA "},
                        {4, "H", 170, 0, "00", "EL CODIGO DE BANDA HORARIA "},
                        {5, "S", 55, 0, "000", "EL CODIGO DE SERVICIO "},
                        {6, "S", 55, 0, "000", "EL CODIGO DE SERVICIO "},
                    };
                    for (const Ref &ref : refs) {
                        if (ref.col != c || v == QLatin1String(ref.zero)) continue;
                        if (!referenceExists(sections.byMarker(ref.marker[0]), ref.length, ref.pos, v))
                            return {false, {}, missingReference(QLatin1String(ref.what), v, r, dumpPath)};
                    }
                }
                section += v;
            }
        }
    }

    // Duplicate keys, in this order.
    struct Dup {
        char marker;
        const char *table;
        int length;
        int keyLength;
        // Null picks the text for keys, and any other value, even "", picks same.
        const char *ending;
    };
    const QString same = QStringLiteral(" CONTIENEN LA MISMA INFORMACIÓN");
    // keyLength sets what counts as a duplicate: 18 covers Clave and ID Prefijo, so two rows
    // differing only in Tarifa clash, while 8 covers a whole SGPrefijo record, so one prefix may
    // appear with two IDs.
    const Dup dups[] = {{'V', "CLAVES", 29, 18, nullptr},     {'P', "PREFIJOS", 8, 8, ""},
                        {'F', "FERIADOS", 5, 5, ""},          {'L', "CELULARES", 2, 2, ""},
                        {'H', "BANDAS HORARIAS", 170, 2, ""}, {'S', "SERVICIOS", 55, 3, ""},
                        {'T', "TARIFAS", 85, 3, ""}};
    for (const Dup &dup : dups) {
        const QString &sec = sections.byMarker(dup.marker);
        const int n = int(sec.size() / dup.length);
        for (int i = 0; i < n - 1; ++i)
            for (int j = i + 1; j < n; ++j)
                if (sec.mid(i * dup.length, dup.keyLength) == sec.mid(j * dup.length, dup.keyLength)) {
                    const QString ending =
                        dup.ending ? same : QStringLiteral(" CONTIENEN LA MISMA \"CLAVE\" Y \"ID PREFIJO\"");
                    // Record i was built from grid row i + 1, so the numbers given are those of
                    // the grid.
                    return {false, {}, duplicate(QLatin1String(dup.table), i + 1, j + 1, ending, dumpPath)};
                }
    }

    // This section is fixed and does not come from SGPfnn; its three characters must agree with
    // the N part of the text below.
    sections.N = QStringLiteral("106");
    QString text = QStringLiteral("N106%");
    for (char m : {'F', 'L', 'H', 'T', 'V', 'S', 'P'}) text += QChar(m) + sections.byMarker(m) + '%';
    return {true, toCp1252(text), {}};
}

QByteArray toDat(const QByteArray &text) {
    QByteArray out = text;
    // The sum is cut back to a byte, so it wraps past 255, and subtracting the same shift gives
    // the byte back.
    for (char &c : out) c = char(quint8(quint8(c) + TableByteShift));
    return out;
}

QByteArray fromDat(const QByteArray &bytes) {
    QByteArray joined = bytes;
    // Line breaks are removed as stored, before the shift is undone, so they are not taken for
    // shifted text.
    joined.replace("\r", "").replace("\n", "");
    for (char &c : joined) c = char(quint8(quint8(c) - TableByteShift));
    return joined;
}

}  // namespace yarvo::ratetables
