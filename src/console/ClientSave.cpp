#include "console/ClientSave.h"

#include "core/ClientSettings.h"
#include "platform/Errors.h"

#include <filesystem>
#include <system_error>

namespace yarvo {

QString padOfficeText(const QString &text) {
    QString t = text;
    while (t.size() < 4) t.prepend(QLatin1Char('0'));
    return t;
}

int checkedOfficeNumber(const QString &text) {
    const int office = officeNumberFromText(text);
    if (office < 1 || office > 9999) throw YarvoError(QStringLiteral("Número de cliente fuera de rango: ") + text);
    return office;
}

bool copyFolderContents(const QString &from, const QString &to) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path source(from.toStdString());
    if (!fs::is_directory(source, ec)) return false;
    // Links are copied as links, never followed out of the tree.
    fs::copy(source, fs::path(to.toStdString()),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks, ec);
    return !ec;
}

QString generalSaveLogText(bool isNewClient, const QString &officeField, const QString &oldOffice) {
    if (isNewClient) return QStringLiteral("Alta del cliente");
    if (officeField != oldOffice)
        return QString::fromUtf8("Modificación cliente N° = ") + oldOffice + QStringLiteral(" => ") + officeField;
    return QString::fromUtf8("Modificación del cliente");
}

}  // namespace yarvo
