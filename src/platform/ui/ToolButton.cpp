/*
 * Builds a button that parent, when not null, deletes with itself, and that findChild can find by
 * name.
 */
#include "platform/ui/ToolButton.h"

#include <QToolButton>

namespace yarvo::ui {

QToolButton *textToolButton(QWidget *parent, const char *name, const QString &text) {
    auto *b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    return b;
}

}  // namespace yarvo::ui
