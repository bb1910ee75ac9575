#include "core/ui/ProgramEnd.h"

#include <QCoreApplication>

namespace yarvo::ui {
namespace {
bool g_requested = false;
std::function<void()> g_hook;
}  // namespace

void endProgram() {
    g_requested = true;
    if (g_hook) {
        g_hook();
        return;
    }
    QCoreApplication::exit(0);
}
bool endRequested() { return g_requested; }
void resetEndRequest() { g_requested = false; }
void setEndProgramHook(std::function<void()> hook) { g_hook = std::move(hook); }

}  // namespace yarvo::ui
