#pragma once
// What happens while the operator edits the equipment pages: the key filters
// that keep each text within its field, the dependent controls, the balance
// switch and the re-dialer grid's row commands with their copy buffer.
#include "console/equipment/EquipmentPageValues.h"

#include <QChar>
#include <QString>
#include <optional>

namespace yarvo::equipment {

enum class KeyField {
    Digito,       // txtDigito
    TicketLine,   // sgTique column 1
    CabinConfig,  // sgConfig
    EntranteActivation,
    EntrantePeriod,
    EntranteCost,     // sgEntrante columns 0 / 1,3 / 2,4
    TelesupPassword,  // txtPassword
    Telefono,         // txtTelefono
    Clave,            // txtMaestra, txtOperador
    Porciento,        // txtPorciento
    MiiMb,            // txtM
    SaldoCredito,
    SaldoMinimo,
    SaldoIngreso,  // SGSaldo columns 0, 1, 2
    RedCabina,
    RedLinea,
    RedCarrier,
    RedPrefijo,
    RedSufijo,
    RedTono,
    RedRetardo,  // SGRedsicador 1..7
    Free,        // no filter
};

inline constexpr QChar kBackspace = QChar(8);
inline constexpr QChar kEnter = QChar(13);

// The character to type, possibly changed (a prefix letter in upper case),
// or nothing when the key is refused. text is the field's or cell's whole
// present text; the rules look at text + key.
std::optional<QChar> filterKey(KeyField field, const QString &text, QChar key);
inline bool acceptKey(KeyField field, const QString &text, QChar key) {
    return filterKey(field, text, key).has_value();
}

// Filters of the grids by column.
KeyField entranteField(int col);
KeyField saldoField(int col);
KeyField redialerField(int col);

// Field limits of the text boxes that have no filter of their own.
inline constexpr int kLimitPunto = 9, kLimitSimbolo = 2, kLimitImpuesto = 19;

// --- dependent controls -------------------------------------------------------

// Printer type: item 0 resets the fiscal printer to its empty item.
void printerTypeChanged(EquipmentPageValues &v, int index);

// Balance box, after the click changed it. confirmed: the operator's answer
// to balanceQuestion(ticked).
QString balanceQuestion(bool nowTicked);
void balanceSwitched(EquipmentPageValues &v, bool nowTicked, bool confirmed);

// --- re-dialer row commands ---------------------------------------------------

// The copy buffer: 20 x 20 cells (columns and rows from 1) and a row count.
// Program-wide: it survives a change of client and of main window.
struct RedialerRowBuffer {
    QString cells[21][21];
    int count = 0;
};
RedialerRowBuffer &redialerRowBuffer();

// F1: empties the buffer (cells kept).
void clearRowBuffer(RedialerRowBuffer &b);
// F2: copies grid rows top..bottom; false (buffer emptied) when more than 20.
bool copyRows(const TextGrid &g, int top, int bottom, RedialerRowBuffer &b);
inline const QString kTooManyRowsMessage = QStringLiteral("Solo se pueden guardar de 1 a 20 renglones.");
// F3: buffer rows over the grid from row down; stops at the grid's last row.
void pasteRows(TextGrid &g, int row, const RedialerRowBuffer &b);
// F4: rows from row down move one lower (the last row's content is lost); row emptied.
void insertRow(TextGrid &g, int row);
// F5: rows below row move one up (row's content is lost); the last row emptied.
void deleteRow(TextGrid &g, int row);

}  // namespace yarvo::equipment
