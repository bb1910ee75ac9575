#pragma once
// Saving the general page: the office number as typed, the renumbered
// client's folder and the activity-log text of the save.
#include "clients/ClientRecord.h"
#include "platform/Trash.h"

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

// ---- Renumbering and deleting a client folder
// Both are whole or not done after a kill at any point. A record of the work
// (ClientFolder's beginWork) is written before the first change and names
// what start-up needs to finish or undo it; the client is never in two
// places, nor half in one, once start-up has run.

// Renumbers oldOffice's client to newOffice (no folder of newOffice, nor a
// rest of one, is there): the new folder is built under a name no reader
// takes, from the old folder's files (the waiting record and the package
// included) and rec, renamed in when whole; then the old folder goes to the
// trash and logText is logged for newOffice. Both clients are locked
// meanwhile. Throws FileError, with nothing changed, when the new folder
// cannot be built.
struct RenumberOutcome {
    bool renumbered = false;  // false: the old folder could not go and the new one was taken back
    TrashMove oldFolder;      // what became of the old folder (Moved when there was none)
    bool takenBack = true;    // not renumbered: the new folder is gone again
};
RenumberOutcome renumberClientFolder(const QString &workingFolder, int oldOffice, int newOffice,
                                     const ClientRecord &rec, const QString &logText);

// Moves office's folder to the trash and logs "Baja del cliente" for it
// exactly when it went.
TrashMove deleteClientFolder(const QString &workingFolder, int office);

// Finishes or undoes the renumberings and deletes a killed run left: a
// renumbering whose new folder was not yet whole is undone (the client keeps
// its number), one whose new folder was whole is finished; a delete whose
// folder had not yet left its name is undone, one whose folder had is
// finished; the log entry is written when the work it tells of stands and
// the entry is not there yet. Call once at start-up, before any window
// browses clients or any FTP work starts.
void finishInterruptedClientWork(const QString &workingFolder);

// Empty when office's number may be given to a client; else the message
// that says why not: a removal of its folder stopped part way and what is
// left of it is to come back there.
QString numberTakenByRestMessage(const QString &workingFolder, int office);

}  // namespace yarvo
