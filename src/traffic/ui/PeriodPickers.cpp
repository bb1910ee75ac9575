#include "traffic/ui/PeriodPickers.h"

#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimeEdit>

namespace yarvo::traffic::ui {

namespace {

// Lets typed digits set a date or time. A digit typed into a section that is
// already whole (the cursor left there by a click, or by no focus at all)
// would make it one digit too long, and the control drops it: the section is
// selected first, so the digits replace it and the control moves on to the
// next section when it is full. A section being typed into is left alone.
class TypedSections : public QObject {
public:
    explicit TypedSections(QDateTimeEdit *edit) : QObject(edit), edit_(edit) { edit->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched == edit_ && event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent *>(event)->text();
            const QLineEdit *line = edit_->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly);
            if (text.size() == 1 && text[0].isDigit() && line && !line->hasSelectedText()) {
                const QDateTimeEdit::Section section = edit_->currentSection();
                const int width = section == QDateTimeEdit::YearSection ? 4 : 2;  // "dd/MM/yyyy", "HH:mm:ss"
                if (section != QDateTimeEdit::NoSection && edit_->sectionText(section).size() >= width)
                    edit_->setSelectedSection(section);
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QDateTimeEdit *edit_;
};

}  // namespace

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
    for (QDateTimeEdit *e : std::initializer_list<QDateTimeEdit *>{p.dIni, p.tIni, p.dFin, p.tFin})
        new TypedSections(e);
    auto *ld = new QHBoxLayout(desde);
    ld->addWidget(p.dIni);
    ld->addWidget(p.tIni);
    auto *lh = new QHBoxLayout(hasta);
    lh->addWidget(p.dFin);
    lh->addWidget(p.tFin);
    return p;
}

}  // namespace yarvo::traffic::ui
