#include "core/ui/TextViewer.h"

#include "core/Installation.h"
#include "platform/Process.h"
#include "platform/ui/Dialogs.h"

#include <QCoreApplication>
#include <QPointer>
#include <QStandardPaths>
#include <QWidget>

namespace yarvo::ui {
namespace {

// What the operator can do about a viewer that does not run.
QString missingViewerHint(const QString &viewer) {
    return viewer == QLatin1String("xdg-open") ? QStringLiteral("instale xdg-utils")
                                               : QStringLiteral("revise TextViewer en config.ini");
}

QString reportFailure(const QString &why, const QString &file) {
    return QString::fromUtf8("No se pudo mostrar el listado: no hay un programa disponible para abrirlo (%1). "
                             "El listado quedó escrito en %2.")
        .arg(why, file);
}

}  // namespace

bool openInTextViewer(const QString &file, QWidget *parent, ViewedFile what) {
    const QString viewer = install::textViewer();
    const bool report = what == ViewedFile::Report;
    // A viewer that is not there is said before anything is started.
    if (viewer.isEmpty() || QStandardPaths::findExecutable(viewer).isEmpty()) {
        showError(report ? reportFailure(
                               QString::fromUtf8("no se pudo ejecutar %1: %2").arg(viewer, missingViewerHint(viewer)),
                               file)
                         : QStringLiteral("No se pudo ejecutar ") + viewer,
                  parent);
        return false;
    }
    // The viewer's end is followed for as long as the program runs: a window
    // closed meanwhile still has its failure said, without a parent.
    QPointer<QWidget> owner(parent);
    startFollowed(viewer, {file}, QCoreApplication::instance(), [=](const ProgramEnd &end) {
        if (end.succeeded()) return;
        QString why;
        if (!end.started)
            why = QString::fromUtf8("no se pudo ejecutar %1: %2").arg(viewer, missingViewerHint(viewer));
        else if (end.exitCode < 0)
            why = QString::fromUtf8("%1 terminó con un fallo").arg(viewer);
        else
            why = QString::fromUtf8("%1 terminó con el código %2").arg(viewer).arg(end.exitCode);
        if (report)
            showError(reportFailure(why, file), owner);
        else if (!end.started)
            showError(QStringLiteral("No se pudo ejecutar ") + viewer, owner);
        else
            showError(QString::fromUtf8("No se pudo mostrar \"%1\": no hay un programa disponible para abrirlo (%2).")
                          .arg(file, why),
                      owner);
    });
    return true;
}

}  // namespace yarvo::ui
