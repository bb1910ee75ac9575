/*
 * Holds the main window through a QPointer, so both getters return nullptr once that window has
 * been destroyed.
 */
#include "core/ui/MainWindowLink.h"

#include "core/ui/MainWindowApi.h"

#include <QWidget>

namespace yarvo::ui {

QWidget *MainWindowLink::current() const { return main_.data(); }
void MainWindowLink::setCurrent(QWidget *w) { main_ = w; }
MainWindowApi *MainWindowLink::currentApi() const { return dynamic_cast<MainWindowApi *>(main_.data()); }

}  // namespace yarvo::ui
