#include "comm/ui/CommServices.h"

namespace yarvo::comm::ui {

void installCommServices(yarvo::ui::MainWindowServices &services) { (void)services; }

}  // namespace yarvo::comm::ui
