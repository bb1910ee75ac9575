#include "core/ui/MainWindowLink.h"

#include "core/ui/MainWindowApi.h"

#include <QPointer>
#include <QWidget>

namespace yarvo::ui {
namespace {
QPointer<QWidget> g_main;
}  // namespace

QWidget *currentMainWindow() { return g_main.data(); }
void setCurrentMainWindow(QWidget *w) { g_main = w; }
MainWindowApi *currentMainWindowApi() { return dynamic_cast<MainWindowApi *>(g_main.data()); }

}  // namespace yarvo::ui
