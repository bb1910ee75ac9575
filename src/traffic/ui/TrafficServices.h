#pragma once
// Installs the main window's services that this part's windows provide.
#include "console/ui/MainWindowServices.h"

namespace yarvo::traffic::ui {

void installTrafficServices(yarvo::ui::MainWindowServices &services);

}  // namespace yarvo::traffic::ui
