// Program entry: creates the start-up windows in their order and runs the
// event loop.
#include "platform/ui/Application.h"

int main(int argc, char **argv) {
    yarvo::ui::Application app(argc, argv);
    return 0;
}
