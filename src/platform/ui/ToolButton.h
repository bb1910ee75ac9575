#pragma once
// A named tool button showing its caption only, as the windows' speed buttons.
#include <QString>

class QToolButton;
class QWidget;

namespace yarvo::ui {

QToolButton *textToolButton(QWidget *parent, const char *name, const QString &text);

}  // namespace yarvo::ui
