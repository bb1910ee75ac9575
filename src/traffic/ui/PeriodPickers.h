#pragma once
// The "Desde" / "Hasta" date and time pickers that the traffic windows share.
#include <QDate>
#include <QTime>

class QDateEdit;
class QGroupBox;
class QTimeEdit;

namespace yarvo::traffic::ui {

struct PeriodPickers {
    QDateEdit *dIni;
    QTimeEdit *tIni;
    QDateEdit *dFin;
    QTimeEdit *tFin;
};

// Puts a date and a time control named DIni/TIni in `desde` and DFin/TFin in `hasta`,
// starting at the given values. The controls belong to the window that owns the
// boxes; it keeps the pointers in its private form.
PeriodPickers makePeriodPickers(QGroupBox *desde, QGroupBox *hasta, QDate dIni, QTime tIni, QDate dFin, QTime tFin);

}  // namespace yarvo::traffic::ui
