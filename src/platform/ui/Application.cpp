/*
 * Routes exceptions from event delivery and guarded calls through dispatchException to one shared
 * handler, and gives Qt's own widgets Spanish texts at construction.
 */
#include "platform/ui/Application.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace yarvo::ui {
namespace {
ExceptionHandler g_handler;
}

Application::Application(int &argc, char **argv) : QApplication(argc, argv) { installSpanishTranslations(); }

bool Application::installSpanishTranslations() {
    // Qt's own texts (standard buttons, file dialogs) in the operators' language.
    auto *t = new QTranslator(this);
    // Tries qtbase_es_ES first, then shorter names such as qtbase_es.
    if (t->load(QLocale(QLocale::Spanish, QLocale::Spain), QStringLiteral("qtbase"), QStringLiteral("_"),
                QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        installTranslator(t))
        return true;
    // Installing takes no ownership: a working translator lives as this object's child, a failed
    // one goes now.
    delete t;
    return false;
}

bool Application::notify(QObject *receiver, QEvent *event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        dispatchException(std::current_exception());
        return false;
    }
}

void setExceptionHandler(ExceptionHandler handler) { g_handler = std::move(handler); }

void dispatchException(std::exception_ptr e) {
    // With no handler set, the exception leaves notify() or runGuarded() after all, as does
    // anything the handler itself throws.
    if (g_handler)
        g_handler(e);
    else
        std::rethrow_exception(e);
}

bool runGuarded(const std::function<void()> &f) {
    try {
        f();
        return true;
    } catch (...) {
        dispatchException(std::current_exception());
        return false;
    }
}

}  // namespace yarvo::ui
