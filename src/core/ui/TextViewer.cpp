#include "core/ui/TextViewer.h"

#include "core/Installation.h"
#include "platform/Process.h"
#include "platform/ui/Dialogs.h"

namespace yarvo::ui {

bool openInTextViewer(const QString &file, QWidget *parent) {
    const QString viewer = install::textViewer();
    if (startDetached(viewer, {file})) return true;
    showError(QStringLiteral("No se pudo ejecutar ") + viewer, parent);
    return false;
}

}  // namespace yarvo::ui
