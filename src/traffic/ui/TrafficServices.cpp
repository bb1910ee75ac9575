#include "traffic/ui/TrafficServices.h"

namespace yarvo::traffic::ui {

void installTrafficServices(yarvo::ui::MainWindowServices &services) { (void)services; }

}  // namespace yarvo::traffic::ui
