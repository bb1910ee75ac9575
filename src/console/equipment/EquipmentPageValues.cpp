/*
 * Sets up what the equipment pages hold at the start, supplies the item lists of their combo boxes
 * and works out which dependent controls are shown. The constructor sizes the grids and writes
 * their titles, which clearBody keeps only when its start lies past them. visibilityFor reads the
 * values without storing anything, so its answer is out of date once cbTipo1, cbTipo, cbFiscal or
 * CheckBox3 changes.
 */
#include "console/equipment/EquipmentPageValues.h"

namespace yarvo::equipment {

namespace {
QStringList numberItems(int from, int to) {
    QStringList l;
    for (int i = from; i <= to; ++i) l << QString::number(i);
    return l;
}
}  // namespace

// Cells lie row after row: column 1 of row 2 in a five-column grid is at 2 * 5 + 1 = 11. Neither
// start may be negative, because the cells are reached without the check in inside().
void TextGrid::clearBody(int firstCol, int firstRow) {
    for (int r = firstRow; r < rows_; ++r)
        for (int c = firstCol; c < cols_; ++c) cells_[r * cols_ + c].clear();
}

QStringList speedItems() { return {"1200", "2400", "4800", "9600"}; }
QStringList connectionItems() { return {"PC", "MODEM EXTERNO", "MODEM INTERNO"}; }
QStringList printerTypeItems(const QString &equipmentKind) {
    bool ok = false;
    // Text that is not a number leaves ok false and gives PARALELA, as does a number other than 2.
    const int k = equipmentKind.trimmed().toInt(&ok);
    return {ok && k == 2 ? QStringLiteral("INTERNA") : QStringLiteral("PARALELA"), QStringLiteral("SERIE")};
}
QStringList fiscalItems() { return {QString(), QStringLiteral("Epson (PF-220)")}; }
QStringList decimalItems() { return {"0", "0.0", "0.00", "0.000"}; }
QStringList languageItems() { return {"CASTELLANO", "INGLES", "PORTUGUES", "FRANCES", "ITALIANO"}; }
QStringList trafficItems() { return {"Si", "No"}; }
QStringList cabinCountItems() { return numberItems(1, 8); }
QStringList attemptItems() { return numberItems(0, 253); }
QStringList daysWithoutTelesupItems() { return numberItems(0, 254); }

EquipmentPageValues::EquipmentPageValues()
    : SGSaldo(3, 2), sgTique(2, 7), sgConfig(12, 10), sgEntrante(5, 2), SGRedsicador(red::Columns, red::Rows) {
    const QStringList entrante = {QStringLiteral("T.Activación (Sg.)"), QStringLiteral("Periodo Inicial (Sg.)"),
                                  QStringLiteral("Costo Inicial"), QStringLiteral("Periodo Siguiente (Sg.)"),
                                  QStringLiteral("Costo Siguiente")};
    for (int c = 0; c < 5; ++c) sgEntrante.setCell(c, 0, entrante[c]);

    const QStringList config = {"Cabina",    "TCP=0/VQM=1", "Local",    "DDN",          "DDI",     "Gratuita",
                                "Local Cel", "DDN Cel",     "Regional", "Regional Cel", "DDI Cel", "Entrante"};
    for (int c = 0; c < 12; ++c) sgConfig.setCell(c, 0, config[c]);
    sgConfig.setCell(0, 1, QStringLiteral("Impuesto"));
    // Row 1 is the tax row, so cabin n sits in row n + 1: cabin 8 is row 9.
    for (int r = 2; r <= 9; ++r) sgConfig.setCell(0, r, QString::number(r - 1));

    const QStringList tique = {"Encabezado 1", "Encabezado 2", "Encabezado 3", "Encabezado 4",
                               "Encabezado 5", "Cola 1",       "Cola 2"};
    // Here row 0 is a data row too, titled only in column 0, so clearing the lines starts at
    // column 1, row 0.
    for (int r = 0; r < 7; ++r) sgTique.setCell(0, r, tique[r]);

    const QStringList saldo = {"Credito", "Credito Minimo", "Ingreso de Credito"};
    for (int c = 0; c < 3; ++c) SGSaldo.setCell(c, 0, saldo[c]);

    const QStringList redial = {QString(),
                                QStringLiteral("Cabina 1..8"),
                                QStringLiteral("Linea 1..2"),
                                QStringLiteral("Carrier"),
                                QStringLiteral("Agregar prefijo"),
                                QStringLiteral("Agregar sufijo (\"*\" ó \"#\")"),
                                QStringLiteral("VQM840 Espera Tono 1..0"),
                                QStringLiteral("VQM840 Retardo Sensor Voz 0..60 Segundos")};
    for (int c = 1; c < red::Columns; ++c) SGRedsicador.setCell(c, 0, redial[c]);
    for (int r = 1; r < red::Rows; ++r) SGRedsicador.setCell(0, r, QString::number(r));
}

EquipmentVisibility visibilityFor(const EquipmentPageValues &v) {
    EquipmentVisibility s;
    s.telesupSpeed = v.cbTipo1 == QLatin1String("MODEM EXTERNO");
    // An empty cbTipo1 is not "PC", so password and phone stay enabled until a connection is
    // chosen.
    s.passwordAndPhone = v.cbTipo1 != QLatin1String("PC");
    s.fiscal = v.cbTipo == 1;
    // A serial printer needs a speed only while no fiscal printer is chosen; -1, no selection,
    // counts as none.
    s.printerSpeed = v.cbTipo == 1 && v.cbFiscal <= 0;
    s.fiscalListing = v.cbFiscal > 0;
    s.balanceGrid = v.CheckBox3;
    return s;
}

}  // namespace yarvo::equipment
