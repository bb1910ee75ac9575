#pragma once
// The configured text viewer (TextViewer in config.ini) shows the files the
// program writes for reading: reports, listings, the FTP log, dial-up entries.
#include <QString>

class QWidget;

namespace yarvo::ui {

// What the viewer is given: a file that was there before, or a report the
// operator just asked for, whose place is said when it cannot be shown.
enum class ViewedFile { Existing, Report };

// Opens file in the text viewer and follows the viewer to its end through
// the event loop. A viewer that cannot be found is said at once with
// "No se pudo ejecutar " and its name (false then); one that ends with an
// error (xdg-open finding no program for the file) is said when it ends.
// For a report each box also says where the report was written.
bool openInTextViewer(const QString &file, QWidget *parent = nullptr, ViewedFile what = ViewedFile::Existing);

}  // namespace yarvo::ui
