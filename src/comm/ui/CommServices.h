#pragma once
// Installs the main window's services that this part's windows provide.
#include "console/ui/MainWindowServices.h"

namespace yarvo::comm::ui {

void installCommServices(yarvo::ui::MainWindowServices &services);

}  // namespace yarvo::comm::ui
