/*
 * Holds one process-wide services object; the setter replaces it and the getter returns a
 * reference, not a copy.
 */
#include "console/ui/MainWindowServices.h"

namespace yarvo::ui {
namespace {
MainWindowServices g_services;
}
void setMainWindowServices(MainWindowServices services) { g_services = std::move(services); }
const MainWindowServices &mainWindowServices() { return g_services; }
}  // namespace yarvo::ui
