#pragma once
// What the equipment pages hold, as plain texts, ticks and grids, so the
// rules that fill and read them run without a window. Member names are
// those of the pages' controls.
#include <QString>
#include <QStringList>
#include <QVector>

namespace yarvo::equipment {

// A string grid: cell(col, row), row 0 and column 0 hold titles.
class TextGrid {
public:
    TextGrid() = default;
    TextGrid(int cols, int rows) : cols_(cols), rows_(rows), cells_(cols * rows) {}
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    QString cell(int col, int row) const { return inside(col, row) ? cells_[row * cols_ + col] : QString(); }
    void setCell(int col, int row, const QString &v) {
        if (inside(col, row)) cells_[row * cols_ + col] = v;
    }
    // Empties columns firstCol.. of rows firstRow.. (titles stay).
    void clearBody(int firstCol, int firstRow);
    bool operator==(const TextGrid &o) const = default;
private:
    bool inside(int c, int r) const { return c >= 0 && r >= 0 && c < cols_ && r < rows_; }
    int cols_ = 0;
    int rows_ = 0;
    QVector<QString> cells_;
};

// Column numbers of the re-dialer grid SGRedsicador.
namespace red {
inline constexpr int Cabin = 1, Line = 2, Carrier = 3, Prefix = 4, Suffix = 5, ToneWait = 6, VoiceDelay = 7;
inline constexpr int Columns = 8, Rows = 103;  // row 0 titles, rows 1..102
}  // namespace red

// Items of the combos whose texts the image codes.
QStringList speedItems();                                    // "1200" "2400" "4800" "9600"
QStringList connectionItems();                               // "PC" "MODEM EXTERNO" "MODEM INTERNO"
QStringList printerTypeItems(const QString &equipmentKind);  // TESSARIN: "INTERNA" "SERIE"
QStringList fiscalItems();                                   // "" "Epson (PF-220)"
QStringList decimalItems();                                  // "0" "0.0" "0.00" "0.000"
QStringList languageItems();                                 // "CASTELLANO" "INGLES" "PORTUGUES" "FRANCES" "ITALIANO"
QStringList trafficItems();                                  // "Si" "No"
QStringList cabinCountItems();                               // "1".."8"
QStringList attemptItems();                                  // "0".."253"
QStringList daysWithoutTelesupItems();                       // "0".."254"

struct EquipmentPageValues {
    EquipmentPageValues();  // grids sized, titles set, everything else empty

    // Header strip: the office shown.
    QString txtCliente2;

    // "General"
    QString cbNCabina, cbDecimal, txtSimbolo, cbIdioma, cbTrafico;
    QString txtPorciento, txtM, txtImpuesto, txtImpuestoInterno, txtPunto;
    bool CheckBox3 = false;  // working with balance
    TextGrid SGSaldo;        // 3 x 2

    // "Ticket"
    TextGrid sgTique;  // 2 x 7, column 1 the lines
    bool ckTipo = false, ckTelefono = false, ckClave = false, ckLugar = false, ckPulsos = false, ckFichas = false,
         ckDuracion = false, ckHora = false;
    QString txtDigito, txtFactura, txtArqueo, txtConsulta, txtFechaArqueo;
    bool ckDescripcionLlamada = false, ckTotalLlamada = false, ckDescriptionMinutos = false, ckTotalMinutos = false,
         ckDescriptionPulso = false, ckTotalPulso = false, ckTotales = false, ckMovimiento = false;

    // "Configuracion de cabinas"
    TextGrid sgConfig;    // 12 x 10
    TextGrid sgEntrante;  // 5 x 2

    // "Telesupervision"
    QString cbTipo1, cbVelocidad1, txtPassword, txtTelefono, cbIntentos, cbSinTele;
    QString txtFecha, txtTabla, txtChecksum;

    // "Rediscador"
    QString cbTiempo6;      // "HH:mm:ss"
    TextGrid SGRedsicador;  // 8 x 103

    // "Impresora"
    int cbTipo = -1;  // item index: 0 PARALELA/INTERNA, 1 SERIE
    QString cbVelocidad;
    int cbFiscal = 0;  // 0 none, 1 "Epson (PF-220)"

    // "Seguridad"
    QString txtMaestra, txtOperador;
    bool ckTimer = false, ckArqueo = false, ckConsulta = false, ckListados = false, ckCaja = false, ckImpresora = false,
         ckListado = false;

    bool operator==(const EquipmentPageValues &o) const = default;
};

// Which dependent controls are shown or usable for these values.
struct EquipmentVisibility {
    bool telesupSpeed = false;     // cbVelocidad1, lbVelocidad1
    bool fiscal = false;           // cbFiscal, lbFiscal
    bool printerSpeed = false;     // cbVelocidad, lbVelocidad
    bool passwordAndPhone = true;  // txtPassword, txtTelefono enabled
    bool fiscalListing = false;    // ckListado
    bool balanceGrid = false;      // SGSaldo
};
EquipmentVisibility visibilityFor(const EquipmentPageValues &v);

}  // namespace yarvo::equipment
