#pragma once
// A page's fields bound to its controls by one table: each row names a field
// of the page's values struct and the member of the page's form that shows
// it. Filling the page and reading it back walk the same rows in the same
// order, so a new field is one new row. Each kind of row knows how its
// control takes the field (write) and gives it back (read); a page adds its
// own kinds beside these.
#include <QCheckBox>
#include <QLineEdit>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <span>
#include <variant>

namespace yarvo::ui::bind {

// A line edit's limit on what the operator types (its maxLength), which a
// text set through setWholeText never cuts: a stored value past the limit
// (written by the field software, a replication or the controller) is shown
// and read back whole, so an untouched field saves exactly what was read.
// The operator can keep or shorten such a value, never lengthen it; once it
// is shortened the limit comes down with it, back to limit at most.
inline void setTypingLimit(QLineEdit *e, int limit) {
    e->setProperty("typingLimit", limit);
    e->setMaxLength(limit);
    QObject::connect(e, &QLineEdit::textEdited, e, [e, limit](const QString &text) {
        const int fit = std::max(limit, int(text.size()));
        if (fit >= e->maxLength()) return;
        const int caret = e->cursorPosition();
        e->setMaxLength(fit);
        e->setCursorPosition(caret);
    });
}

// Sets a line edit's text from code, whole: its maxLength becomes the typing
// limit, or the text's length when that is longer.
inline void setWholeText(QLineEdit *e, const QString &text) {
    const QVariant limit = e->property("typingLimit");
    if (!limit.isValid()) {
        e->setText(text);
        return;
    }
    const int fit = std::max(limit.toInt(), int(text.size()));
    if (fit > e->maxLength()) e->setMaxLength(fit);
    e->setText(text);
    if (e->maxLength() != fit) e->setMaxLength(fit);
}

// A line edit's text.
template <class Values, class Form>
struct Text {
    QString Values::*field;
    QLineEdit *Form::*control;
    void write(const Form &f, const Values &v) const { setWholeText(f.*control, v.*field); }
    void read(const Form &f, Values &v) const { v.*field = (f.*control)->text(); }
};

// A check box's tick.
template <class Values, class Form>
struct Tick {
    bool Values::*field;
    QCheckBox *Form::*control;
    void write(const Form &f, const Values &v) const { (f.*control)->setChecked(v.*field); }
    void read(const Form &f, Values &v) const { v.*field = (f.*control)->isChecked(); }
};

// Fills the form's controls from v, row by row.
template <class Form, class Values, class... Kinds>
void write(std::span<const std::variant<Kinds...>> rows, const Form &f, const Values &v) {
    for (const auto &row : rows) std::visit([&](const auto &r) { r.write(f, v); }, row);
}

// Reads the form's controls into v, row by row.
template <class Form, class Values, class... Kinds>
void read(std::span<const std::variant<Kinds...>> rows, const Form &f, Values &v) {
    for (const auto &row : rows) std::visit([&](const auto &r) { r.read(f, v); }, row);
}

}  // namespace yarvo::ui::bind
