#pragma once
// The acronyms: sub-folders of the working folder's "TABLAS", shown in upper case.
#include <QString>
#include <QStringList>

namespace yarvo {

// Plain sub-folders only: hidden and read-only ones are left out. Sorted by name.
QStringList listAcronyms(const QString &workingFolder);

}  // namespace yarvo
