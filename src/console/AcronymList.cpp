/*
 * Lists the acronyms by reading the tables folder afresh at each call.
 */
#include "console/AcronymList.h"

#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace yarvo {

QStringList listAcronyms(const QString &workingFolder) {
    const QString tablas = resolveNoCase(workingFolder, QStringLiteral("TABLAS"));
    QStringList out;
    const QFileInfoList entries = QDir(tablas).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo &fi : entries) {
        // The owner's write permission is what tells a read-only folder from a plain one here.
        if (fi.isHidden() || !fi.permission(QFileDevice::WriteOwner)) continue;
        out << fi.fileName().toUpper();
    }
    return out;
}

}  // namespace yarvo
