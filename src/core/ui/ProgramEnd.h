#pragma once
// Ending the program from anywhere: leaves the event loop when it runs, or
// marks start-up so the loop is never entered. Tests replace the action.
#include <functional>

namespace yarvo::ui {

void endProgram();
bool endRequested();
void resetEndRequest();
void setEndProgramHook(std::function<void()> hook);  // tests: record instead of quitting

}  // namespace yarvo::ui
