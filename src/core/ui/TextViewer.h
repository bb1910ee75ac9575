#pragma once
// The configured text viewer (TextViewer in config.ini) shows the files the
// program writes for reading: reports, listings, the FTP log, dial-up entries.
#include <QString>

class QWidget;

namespace yarvo::ui {

// Opens file in the text viewer. A viewer that cannot be run is said with
// "No se pudo ejecutar " and its name; false then.
bool openInTextViewer(const QString &file, QWidget *parent = nullptr);

}  // namespace yarvo::ui
