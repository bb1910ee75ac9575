#include "core/ui/MainWindowLink.h"

#include <QPointer>
#include <QWidget>

namespace yarvo::ui {
namespace {
MainWindowLink g_link;
QPointer<QWidget> g_main;
}  // namespace

void setMainWindowLink(MainWindowLink link) { g_link = std::move(link); }
const MainWindowLink &mainWindowLink() { return g_link; }
QWidget *currentMainWindow() { return g_main.data(); }
void setCurrentMainWindow(QWidget *w) { g_main = w; }

}  // namespace yarvo::ui
