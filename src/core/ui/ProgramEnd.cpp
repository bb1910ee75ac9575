/*
 * Runs the registered listeners once, then leaves the event loop or calls the hook in its place.
 * The request flag is set before the listeners run, so they already see endRequested as true.
 */
#include "core/ui/ProgramEnd.h"

#include <QCoreApplication>
#include <QPointer>
#include <utility>
#include <vector>

namespace yarvo::ui {
namespace {
bool g_requested = false;
std::function<void()> g_hook;
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> g_listeners;
}  // namespace

void onProgramEnd(QObject *context, std::function<void()> f) {
    // Drops entries whose context is gone, so the list does not grow with closed windows.
    std::erase_if(g_listeners, [](const auto &l) { return l.first.isNull(); });
    g_listeners.emplace_back(context, std::move(f));
}

void endProgram() {
    g_requested = true;
    // Taken first: a listener may add or drop listeners.
    auto listeners = std::move(g_listeners);
    // A moved-from vector has no promised contents; clearing makes it empty.
    g_listeners.clear();
    for (auto &[context, f] : listeners)
        if (context) f();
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
