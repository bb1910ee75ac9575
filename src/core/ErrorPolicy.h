#pragma once
// What the application handler does with an error that escaped a handler.
#include <QString>
#include <exception>

namespace yarvo {

enum class ErrorAction { Ignore, DisconnectThenShow, Show };

struct ErrorReport {
    ErrorAction action;
    QString text;  // "ERROR : " + message
};

// Decides by the error's kind, never by digits that happen to be in its text.
ErrorReport classifyError(std::exception_ptr e);

}  // namespace yarvo
