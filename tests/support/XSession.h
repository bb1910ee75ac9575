#pragma once
// A private X server (Xvfb) with a real window manager (openbox) for the
// window tests that must see what a window manager does: frames, placement
// and stacking. It runs on the first free display and ends with the tests.
#include <string>

namespace yarvo::test {

// Starts Xvfb with one screen of `size` ("800x600") and openbox on it, waits
// until openbox manages the screen and points DISPLAY at it. Returns an
// error text, empty on success.
std::string startXSession(const std::string &size);
// Ends openbox and the server started above.
void stopXSession();

}  // namespace yarvo::test
