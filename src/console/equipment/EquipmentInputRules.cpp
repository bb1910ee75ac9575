/*
 * Decides which typed keys the equipment grids and fields accept, and applies the side effects of
 * some page controls. A grid column is first mapped to a KeyField, and filterKey then judges the
 * text as it would read with the key appended. The remaining functions change the page values or
 * move redialer rows, through a row buffer shared by all callers of redialerRowBuffer. Row
 * operations leave column 0 alone, and inserting or deleting also refuses row 0.
 */
#include "console/equipment/EquipmentInputRules.h"

namespace yarvo::equipment {

namespace {
// Accepts ASCII digits only, whereas QChar::isDigit would also accept digits of other scripts.
bool isDigit(QChar c) { return c >= '0' && c <= '9'; }

// Decimal number texts: one point at most, at most `decimals` digits after
// it, total length limits with and without the point.
bool decimalOk(const QString &next, int maxWithout, int maxWith, int decimals = 3) {
    const qsizetype dot = next.indexOf('.');
    if (dot < 0) return next.size() <= maxWithout;
    if (next.indexOf('.', dot + 1) >= 0) return false;
    // With three decimals "1.234" passes, but "1.2345" has 6 - 1 - 1 = 4 digits after the point
    // and is refused.
    if (next.size() - dot - 1 > decimals) return false;
    return next.size() <= maxWith;
}
}  // namespace

KeyField entranteField(int col) {
    switch (col) {
    case 0: return KeyField::EntranteActivation;
    case 1:
    case 3: return KeyField::EntrantePeriod;
    default: return KeyField::EntranteCost;
    }
}
KeyField saldoField(int col) {
    return col == 0 ? KeyField::SaldoCredito : col == 1 ? KeyField::SaldoMinimo : KeyField::SaldoIngreso;
}
KeyField redialerField(int col) {
    switch (col) {
    case red::Cabin: return KeyField::RedCabina;
    case red::Line: return KeyField::RedLinea;
    case red::Carrier: return KeyField::RedCarrier;
    case red::Prefix: return KeyField::RedPrefijo;
    case red::Suffix: return KeyField::RedSufijo;
    case red::ToneWait: return KeyField::RedTono;
    case red::VoiceDelay: return KeyField::RedRetardo;
    default: return KeyField::Free;
    }
}

// An empty result refuses the key. Otherwise the caller must use the returned character, which can
// differ from the one typed. The key is taken as added at the end of the text.
std::optional<QChar> filterKey(KeyField field, const QString &text, QChar key) {
    if (field == KeyField::SaldoCredito) return std::nullopt;  // shown only
    if (key == kBackspace) return key;
    // This range test needs the redialer fields to stay together in the enum, from RedCabina to
    // RedRetardo.
    const bool redialer = field >= KeyField::RedCabina && field <= KeyField::RedRetardo;
    if (redialer && key == kEnter) return key;
    const QString next = text + key;
    const qsizetype len = next.size();
    auto ok = [&](bool b) -> std::optional<QChar> { return b ? std::optional<QChar>(key) : std::nullopt; };

    switch (field) {
    case KeyField::Digito: return ok(key >= '4' && key <= '9' && len <= 1);
    case KeyField::TicketLine: return ok(len <= 39);
    case KeyField::CabinConfig: return ok((key == '0' || key == '1') && len <= 1);
    case KeyField::EntranteActivation:
        if (!isDigit(key) || len > 3) return std::nullopt;
        // Keeps the number within 0 to 255. Only three digits can exceed it: "25" followed by "6"
        // is refused, while "19" followed by "9" passes. Earlier digits are checked again because
        // the text may already hold them.
        if (len == 3) {
            if (next[0] > '2') return std::nullopt;
            if (next[0] == '2' && next[1] > '5') return std::nullopt;
            if (next[0] == '2' && next[1] == '5' && key > '5') return std::nullopt;
        }
        return key;
    // A zero is refused as the first digit only, so "10" can be typed but "0" or "05" cannot.
    case KeyField::EntrantePeriod: return ok(isDigit(key) && len <= 6 && !(text.isEmpty() && key == '0'));
    case KeyField::EntranteCost: return ok((isDigit(key) || key == '.') && decimalOk(next, 9, 10));
    case KeyField::TelesupPassword:
    case KeyField::Clave: return ok(isDigit(key) && len <= 5);
    case KeyField::Telefono: return ok((isDigit(key) || key == ',') && len <= 49);
    case KeyField::Porciento:
        // The point raises the length limit: "12" takes no third digit, but it takes a point and
        // then two more digits, as in "12.34".
        return ok((isDigit(key) || key == '.') && next.count('.') <= 1 && len <= (next.contains('.') ? 5 : 2));
    case KeyField::MiiMb:
        return ok((isDigit(key) || key == '.') && next.count('.') <= 1 && len <= (next.contains('.') ? 7 : 6));
    case KeyField::SaldoMinimo: return ok((isDigit(key) || key == '.') && decimalOk(next, 8, 12));
    case KeyField::SaldoIngreso: {
        // The minus sign is accepted only in an empty cell. It counts towards the length, so
        // negative texts get higher limits.
        if (key == '-') return ok(text.isEmpty());
        if (!isDigit(key) && key != '.') return std::nullopt;
        const bool negative = next.startsWith('-');
        return ok(decimalOk(next, negative ? 10 : 8, negative ? 13 : 12));
    }
    case KeyField::RedCabina: return ok(key >= '1' && key <= '8' && len <= 1);
    case KeyField::RedLinea: return ok((key == '1' || key == '2') && len <= 1);
    case KeyField::RedCarrier: return ok(len <= 19);
    case KeyField::RedPrefijo: {
        // Dial digits and the letters a controller dials; lower case is
        // typed in upper case and obeys the same limit.
        QChar c = key;
        // Converted before the test, so the letter is checked and returned in upper case.
        if ((c >= 'a' && c <= 'd') || (c >= 'p' && c <= 's')) c = c.toUpper();
        const bool allowed = isDigit(c) || c == '*' || c == '#' || (c >= 'A' && c <= 'D') || (c >= 'P' && c <= 'S');
        if (!allowed || len > 10) return std::nullopt;
        return c;
    }
    case KeyField::RedSufijo: return ok((key == '*' || key == '#') && len <= 1);
    case KeyField::RedTono: return ok((key == '0' || key == '1') && len <= 1);
    // The limit of 60 matters at the second digit: "6" then "0" passes, "6" then "1" gives 61 and
    // is refused.
    case KeyField::RedRetardo: return ok(isDigit(key) && len <= 2 && !(len == 2 && next.toInt() > 60));
    case KeyField::SaldoCredito: return std::nullopt;
    case KeyField::Free: return key;
    }
    return std::nullopt;
}

void printerTypeChanged(EquipmentPageValues &v, int index) {
    v.cbTipo = index;
    // Index 0 also resets the fiscal choice; other indexes leave it as it was.
    if (index == 0) v.cbFiscal = 0;
}

QString balanceQuestion(bool nowTicked) {
    return nowTicked ? QStringLiteral("Esta realmente seguro de tabajar con saldo")
                     : QStringLiteral("Esta realmente seguro de tabajar sin saldo");
}

void balanceSwitched(EquipmentPageValues &v, bool nowTicked, bool confirmed) {
    if (!confirmed) {
        // A refused question puts the tick back to its state before the click and leaves the
        // balance cells untouched.
        v.CheckBox3 = !nowTicked;
        return;
    }
    v.CheckBox3 = nowTicked;
    // Working without balance is stored as a very large credit in the first column, with the other
    // two columns at zero.
    v.SGSaldo.setCell(0, 1, nowTicked ? QStringLiteral("0.000") : QStringLiteral("100000000.000"));
    v.SGSaldo.setCell(1, 1, QStringLiteral("0.000"));
    v.SGSaldo.setCell(2, 1, QStringLiteral("0.000"));
}

RedialerRowBuffer &redialerRowBuffer() {
    static RedialerRowBuffer buffer;
    return buffer;
}

// Only the count is reset. The old cells remain but are not pasted, because pasteRows goes by the
// count.
void clearRowBuffer(RedialerRowBuffer &b) { b.count = 0; }

bool copyRows(const TextGrid &g, int top, int bottom, RedialerRowBuffer &b) {
    // Both ends are included, so rows 3 to 5 give 3. More than 20 rows empties the buffer and
    // returns false; a reversed range returns true and keeps the earlier contents.
    const int n = bottom - top + 1;
    if (n > 20) {
        b.count = 0;
        return false;
    }
    if (n < 1) return true;
    b.count = n;
    // Buffer rows and columns count from 1, so grid row top lands in buffer row 1.
    for (int i = 0; i < n; ++i)
        for (int c = 1; c < g.cols() && c <= 20; ++c) b.cells[c][i + 1] = g.cell(c, top + i);
    return true;
}

void pasteRows(TextGrid &g, int row, const RedialerRowBuffer &b) {
    // Rows that would fall below the end of the grid are dropped.
    for (int i = 1; i <= b.count && row + i - 1 < g.rows(); ++i)
        for (int c = 1; c < g.cols() && c <= 20; ++c) g.setCell(c, row + i - 1, b.cells[c][i]);
}

void insertRow(TextGrid &g, int row) {
    if (row < 1 || row >= g.rows()) return;
    // Works from the bottom up so that each row is read before it is overwritten. The grid keeps
    // its size, so the contents of the last row are lost.
    for (int r = g.rows() - 1; r > row; --r)
        for (int c = 1; c < g.cols(); ++c) g.setCell(c, r, g.cell(c, r - 1));
    for (int c = 1; c < g.cols(); ++c) g.setCell(c, row, QString());
}

void deleteRow(TextGrid &g, int row) {
    if (row < 1 || row >= g.rows()) return;
    // Works from the top down, each row taking the one below it. The last row has no successor and
    // is emptied afterwards.
    for (int r = row; r < g.rows() - 1; ++r)
        for (int c = 1; c < g.cols(); ++c) g.setCell(c, r, g.cell(c, r + 1));
    for (int c = 1; c < g.cols(); ++c) g.setCell(c, g.rows() - 1, QString());
}

}  // namespace yarvo::equipment
