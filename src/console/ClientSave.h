#pragma once
// Saving the general page: the office number as typed, the renumbered
// client's folder and the activity-log text of the save.
#include <QString>

namespace yarvo {

// "7" -> "0007": "0" put in front while the text is shorter than four.
QString padOfficeText(const QString &text);
// The office number of an office text, checked 1..9999 before any folder is
// made or removed. Throws YarvoError otherwise.
int checkedOfficeNumber(const QString &text);

// Copies every file and sub-folder of from into the existing folder to,
// replacing files of the same name. False when anything could not be copied.
bool copyFolderContents(const QString &from, const QString &to);

// The "C" entry's text of a save of the general page.
QString generalSaveLogText(bool isNewClient, const QString &officeField, const QString &oldOffice);

}  // namespace yarvo
