#include "traffic/ui/PeriodPickers.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QTimeEdit>

namespace yarvo::traffic::ui {

PeriodPickers makePeriodPickers(QGroupBox *desde, QGroupBox *hasta, QDate dIni, QTime tIni, QDate dFin, QTime tFin) {
    PeriodPickers p;
    p.dIni = new QDateEdit(dIni, desde);
    p.tIni = new QTimeEdit(tIni, desde);
    p.dFin = new QDateEdit(dFin, hasta);
    p.tFin = new QTimeEdit(tFin, hasta);
    p.dIni->setObjectName("DIni");
    p.tIni->setObjectName("TIni");
    p.dFin->setObjectName("DFin");
    p.tFin->setObjectName("TFin");
    for (QDateEdit *d : {p.dIni, p.dFin}) {
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setCalendarPopup(true);
    }
    for (QTimeEdit *t : {p.tIni, p.tFin}) t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    auto *ld = new QHBoxLayout(desde);
    ld->addWidget(p.dIni);
    ld->addWidget(p.tIni);
    auto *lh = new QHBoxLayout(hasta);
    lh->addWidget(p.dFin);
    lh->addWidget(p.tFin);
    return p;
}

}  // namespace yarvo::traffic::ui
