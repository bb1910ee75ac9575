#pragma once
// Finding the working folder at start-up from config.ini beside the program.
#include <QString>
#include <QStringList>

namespace yarvo {

struct WorkingFolderResult {
    QString folder;          // normalised, ends with "/"
    QStringList message;     // lines to show, empty when nothing to report
    bool wroteBack = false;  // config.ini now names the program folder
};

// Section "Directorio", key "Dirbase": empty or missing gives the program
// folder; a missing folder is reported, replaced by the program folder and
// written back. Without config.ini nothing is created.
WorkingFolderResult resolveWorkingFolder(const QString &programFolder);

}  // namespace yarvo
