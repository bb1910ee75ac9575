#pragma once
// The application object: exceptions never cross the event loop; whatever a
// handler throws is caught here and given to the one installed handler.
#include <QApplication>
#include <exception>
#include <functional>

namespace yarvo::ui {

using ExceptionHandler = std::function<void(std::exception_ptr)>;

class Application : public QApplication {
    Q_OBJECT
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
    // Loads Qt's Spanish translations; false when they are not installed.
    bool installSpanishTranslations();
};

// Installs the handler that notify() and runGuarded() hand errors to.
void setExceptionHandler(ExceptionHandler handler);
// Hands the current exception to the handler (or rethrows when none is set).
void dispatchException(std::exception_ptr e);
// Runs f, handing anything it throws to the handler; true when f finished.
bool runGuarded(const std::function<void()> &f);

}  // namespace yarvo::ui
