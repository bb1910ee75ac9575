#pragma once
// Ending the program from anywhere: leaves the event loop when it runs, or
// marks start-up so the loop is never entered. Tests replace the action.
#include <functional>

class QObject;

namespace yarvo::ui {

void endProgram();
bool endRequested();
void resetEndRequest();
void setEndProgramHook(std::function<void()> hook);  // tests: record instead of quitting
// f runs when the end is asked for, before the event loop is left, unless
// context is gone by then (work under way stops at once, as at a change of user).
void onProgramEnd(QObject *context, std::function<void()> f);

}  // namespace yarvo::ui
