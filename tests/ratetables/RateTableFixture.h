/*
 * Builds in-memory grids that buildTableText accepts: the row helpers give fields of exact width,
 * setRows numbers them into a grid, and validSet joins them so that each nonzero reference in
 * Claves names an existing code.
 */
#pragma once
// A small, valid table set used by the rate-table tests.
#include "ratetables/RateTableText.h"

#include <QString>
#include <QStringList>

namespace yarvo::ratetables::fixture {

// Row 0 holds the titles, so n records take n + 1 rows, with the record's number in column 0.
inline void setRows(TableSet &set, GridId id, const QList<QStringList> &rows) {
    TableGrid &g = set[id];
    g.setRowCount(int(rows.size()) + 1);
    for (int r = 0; r < rows.size(); ++r) g.setRow(r + 1, QStringList{QString::number(r + 1)} + rows[r]);
}

// 3 + 16 * 5 + 2 = 85 characters per record.
inline QStringList tarifaRow(const QString &code, const QString &value, const QString &clave) {
    QStringList r{code};
    for (int i = 0; i < 16; ++i) r << value;
    return r << clave;
}

// The fifteen widths add up to 55 characters.
inline QStringList servicioRow(const QString &code) {
    return {code,    "00010", "00020", "001",   "01", "030",   "040",  "005",
            "00100", "001",   "002",   "00050", "03", "00060", "00070"};
}

// Each of the seven day fields has 22 + 1 + 1 = 24 characters, so a record has 2 + 7 * 24 = 170.
inline QStringList bandaRow(const QString &code) {
    QStringList r{code};
    for (int i = 0; i < 7; ++i) r << QString("1111112222222222333344").append(QString::number(i + 1)).append('4');
    return r;
}

// Two or more records in every table, rows deliberately out of order.
inline TableSet validSet() {
    TableSet s;
    setRows(s, SGPrefijo, {{"351", "001"}, {"11", "002"}});
    setRows(s, SGFeriados, {{"25", "12", "1"}, {"01", "01", "2"}});
    setRows(s, SGCelular, {{"15"}, {"11"}});
    setRows(s, SGBanda, {bandaRow("02"), bandaRow("01")});
    setRows(s, SGServicios, {servicioRow("002"), servicioRow("001")});
    setRows(s, SGTarifa, {tarifaRow("002", "00200", "02"), tarifaRow("001", "00100", "01")});
    setRows(s, SGClaves,
            {{"0800#", "000", "002", "02", "002", "000"},
             {"12", "001", "001", "01", "001", "002"},
             {"12", "002", "001", "00", "000", "000"}});
    return s;
}

}  // namespace yarvo::ratetables::fixture
