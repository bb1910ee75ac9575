/*
 * Renumbers and deletes client folders in steps that the next start can pick up after a kill, and
 * holds small helpers for saving a client. A work record of "key=value" lines is saved before the
 * folders change and ended last. A renumbering builds the new folder aside (phase "copia"), marks
 * it whole ("entero"), renames it into place, moves the old one to the trash and writes the log
 * entry; if the old one cannot be moved, phase "deshacer" takes the new one back.
 * finishInterruptedClientWork reads the phase and goes forward, goes back or drops the copy.
 */
#include "console/ClientSave.h"

#include "clients/ClientFolder.h"
#include "core/ActivityLog.h"
#include "core/ClientSettings.h"
#include "platform/DirIndex.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace yarvo {

// "7" becomes "0007" and an empty text "0000"; text of four or more characters is left as it is.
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

// Merges into the target: files that exist only there stay. Errors come back as false through ec,
// not as exceptions, and a failed copy can leave part of the tree behind, which
// renumberClientFolder removes.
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

// ---------------------------------------------------------------- renumbering and deleting

namespace {

// These prefixes name the records and are also how start-up finds them, so a changed prefix would
// leave the records of an earlier killed run unfound.
const QString kRenumberWork = QStringLiteral("renumero-");
const QString kDeleteWork = QStringLiteral("baja-");
const QString kDeleteLogText = QStringLiteral("Baja del cliente");

QString withoutSlash(QString path) {
    while (path.endsWith(QLatin1Char('/')) && path.size() > 1) path.chop(1);
    return path;
}

bool isFolder(const QString &path) { return QFileInfo(path).isDir(); }

// A work record as "key=value" lines.
struct Work {
    WorkRecord record;
    // A missing key and an empty value both give an empty string; "de" relies on this for a client
    // that had no folder. Everything after the first "=" is returned, so a value may contain "="
    // itself.
    QString value(const QString &key) const {
        for (const QString &line : record.lines)
            if (line.startsWith(key + QLatin1Char('='))) return line.mid(key.size() + 1);
        return {};
    }
    // Replaces the key's line or adds one, so a key set twice still has one line. The change stays
    // in memory until save().
    void set(const QString &key, const QString &value) {
        for (QString &line : record.lines)
            if (line.startsWith(key + QLatin1Char('='))) {
                line = key + QLatin1Char('=') + value;
                return;
            }
        record.lines << key + QLatin1Char('=') + value;
    }
    void save(const QString &workingFolder) const { beginWork(workingFolder, record); }
};

QString logPath(const QString &workingFolder) { return resolveNoCase(workingFolder, kLogFile); }

// The work's log entry: what it will say and where the log stood before it.
void planLogEntry(Work &w, const QString &workingFolder, const QString &office, const QString &text) {
    // Entries have a fixed size, so file size over entry size is the number written so far, 0 for
    // a missing log. The user is kept too, so that an entry written at a later start still names
    // who asked.
    w.set(QStringLiteral("log"), QString::number(QFileInfo(logPath(workingFolder)).size() / kLogEntrySize));
    w.set(QStringLiteral("usuario"), logUser());
    w.set(QStringLiteral("oficina"), office);
    w.set(QStringLiteral("texto"), text);
}

void writeLogEntry(const QString &workingFolder, const Work &w) {
    LogSeries series(logPath(workingFolder));
    series.addAs(w.value(QStringLiteral("usuario")), w.value(QStringLiteral("oficina")), QStringLiteral("C"),
                 w.value(QStringLiteral("texto")));
}

// At start-up: the entry is written unless one written since the work began
// says it already (a kill between the entry and the end of the record).
void writeLogEntryOnce(const QString &workingFolder, const Work &w) {
    const QString path = logPath(workingFolder);
    if (QFileInfo(path).isFile()) {
        const std::vector<LogEntry> entries = readLogEntries(path);
        // Entries before the recorded count are ignored: with "log=5" and 7 entries, indexes 5 and
        // 6 are compared. Without this an older identical entry, such as an earlier deletion of
        // the same office, would suppress the new one. A count that cannot be read becomes 0 and
        // the whole log is searched.
        const auto since = size_t(std::max<qlonglong>(0, w.value(QStringLiteral("log")).toLongLong()));
        for (size_t i = since; i < entries.size(); ++i)
            if (entries[i].office == w.value(QStringLiteral("oficina")) && entries[i].kind == QLatin1String("C") &&
                entries[i].text == w.value(QStringLiteral("texto")))
                return;
    }
    writeLogEntry(workingFolder, w);
}

bool renameFolder(const QString &from, const QString &to) {
    const QByteArray f = QFile::encodeName(from), t = QFile::encodeName(to);
    return dirindex::renamed(from, to, [&] { return ::rename(f.constData(), t.constData()) == 0; });
}

void removeFolder(const QString &path) {
    if (!isFolder(path)) return;
    QDir(path).removeRecursively();
    dirindex::noteRemoved(path);
}

// Moves the old folder to the trash, recording where its copy goes before
// anything is written there; a move a kill left is finished first.
TrashMove trashRecorded(const QString &workingFolder, Work &w, const QString &folder) {
    // In a first run both keys are still missing and the places passed are empty; after a kill
    // they say where the interrupted move was going.
    TrashMove moved = finishMoveToTrash(folder, w.value(QStringLiteral("papelera")), w.value(QStringLiteral("resto")));
    if (moved.outcome != TrashMove::NotMoved || !isFolder(folder)) return moved;
    return moveToTrashReporting(folder, [&](const TrashMove &planned) {
        w.set(QStringLiteral("papelera"), planned.trashCopy);
        w.set(QStringLiteral("resto"), planned.leftOver);
        w.save(workingFolder);
    });
}

// The old folder stays whole: the new one goes (renamed out of the clients
// first, so that no kill leaves a part of it under a client's name).
RenumberOutcome undoRenumber(const QString &workingFolder, const Work &w, const TrashMove &old) {
    const QString target = w.value(QStringLiteral("a")), build = w.value(QStringLiteral("obra"));
    if (isFolder(target) && !QFileInfo::exists(build)) renameFolder(target, build);
    removeFolder(build);
    RenumberOutcome out;
    out.oldFolder = old;
    // Read back from the disk, because the rename or the removal may have failed.
    out.takenBack = !isFolder(target) && !isFolder(build);
    endWork(workingFolder, w.record.name);
    return out;
}

// From a whole new folder on: renamed in, the old folder to the trash, the
// log entry. once: the entry may have been written by a killed run.
RenumberOutcome finishRenumber(const QString &workingFolder, Work &w, bool once) {
    const QString oldPath = w.value(QStringLiteral("de")), target = w.value(QStringLiteral("a")),
                  build = w.value(QStringLiteral("obra"));
    // A build folder still present means the rename has not happened yet. When it is gone and the
    // target is there, the rename was done before a kill, and the work goes on from the trash
    // step.
    if (isFolder(build)) {
        // The target is checked first because rename() can silently replace an empty folder. On
        // failure the old folder is still untouched, so dropping the build and the record leaves
        // the client under its old number.
        if (QFileInfo::exists(target) || !renameFolder(build, target)) {
            const int err = errno;
            removeFolder(build);
            endWork(workingFolder, w.record.name);
            throw FileError(
                QStringLiteral("No se pudo renombrar la carpeta %1 a %2: %3")
                    .arg(QDir::cleanPath(build), QDir::cleanPath(target), QString::fromLocal8Bit(strerror(err))));
        }
    }
    // With neither folder there is no new copy, and trashing the old one would lose the client;
    // only the record goes.
    if (!isFolder(target)) {
        endWork(workingFolder, w.record.name);
        return {};
    }
    TrashMove old{TrashMove::Moved, {}, {}};
    if (!oldPath.isEmpty()) old = trashRecorded(workingFolder, w, oldPath);
    if (old.outcome == TrashMove::NotMoved) {
        // Saved before anything is undone: a kill from here on must lead start-up to undoRenumber,
        // not forward again under phase "entero".
        w.set(QStringLiteral("fase"), QStringLiteral("deshacer"));
        w.save(workingFolder);
        return undoRenumber(workingFolder, w, old);
    }
    // A log entry that cannot be written leaves the record: start-up writes it.
    if (once)
        writeLogEntryOnce(workingFolder, w);
    else
        writeLogEntry(workingFolder, w);
    endWork(workingFolder, w.record.name);
    return {true, old, false};
}

}  // namespace

// Both clients are locked and the new number is checked before anything is written, so a refusal
// leaves no record and no folder.
RenumberOutcome renumberClientFolder(const QString &workingFolder, int oldOffice, int newOffice,
                                     const ClientRecord &rec, const QString &logText) {
    const ClientFolder from(workingFolder, oldOffice), to(workingFolder, newOffice);
    const auto locks = lockTwoClients(from, to);
    const QString target = withoutSlash(to.path());
    if (to.exists()) throw FileError(QStringLiteral("La carpeta %1 ya existe").arg(QDir::cleanPath(target)));
    if (const QString taken = numberTakenByRestMessage(workingFolder, newOffice); !taken.isEmpty())
        throw FileError(taken);
    const QString oldPath = from.exists() ? withoutSlash(from.path()) : QString();
    const QString build = to.buildPath();

    Work w{{kRenumberWork + officeText(oldOffice) + QLatin1Char('-') + officeText(newOffice), {}}};
    w.set(QStringLiteral("fase"), QStringLiteral("copia"));
    w.set(QStringLiteral("de"), oldPath);
    w.set(QStringLiteral("a"), target);
    w.set(QStringLiteral("obra"), build);
    planLogEntry(w, workingFolder, officeText(newOffice), logText);
    w.save(workingFolder);
    try {
        // A build folder left from before would mix its files into the copy.
        removeFolder(build);
        if (!QDir().mkpath(build))
            throw FileError(QStringLiteral("No se puede crear la carpeta %1").arg(QDir::cleanPath(build)));
        dirindex::noteCreated(build);
        if (!oldPath.isEmpty() && !copyFolderContents(oldPath, build))
            throw FileError(QStringLiteral("No se pudo copiar la carpeta %1 en %2").arg(oldPath, target));
        // Comes after the copy, or the old client's record would overwrite the new one.
        writeClientRecord(build, rec);
        // Whole on disk before it takes the client's name.
        syncFileSystemOf(build);
        // Once this is saved, start-up goes forward; until then it drops the build folder and the
        // client keeps its old number.
        w.set(QStringLiteral("fase"), QStringLiteral("entero"));
        w.save(workingFolder);
    } catch (...) {
        // The old folder has only been read so far, so removing the build and the record undoes
        // the work.
        removeFolder(build);
        endWork(workingFolder, w.record.name);
        throw;
    }
    // Outside the try: from here a failing log entry must leave the record for start-up, and the
    // catch would end it.
    return finishRenumber(workingFolder, w, false);
}

TrashMove deleteClientFolder(const QString &workingFolder, int office) {
    const ClientFolder folder(workingFolder, office);
    const auto held = folder.lock();
    Work w{{kDeleteWork + officeText(office), {}}};
    w.set(QStringLiteral("carpeta"), withoutSlash(folder.path()));
    planLogEntry(w, workingFolder, officeText(office), kDeleteLogText);
    // With no folder to move, no record is needed: the deletion is logged and reported as done.
    if (!folder.exists()) {
        writeLogEntry(workingFolder, w);
        return {TrashMove::Moved, {}, {}};
    }
    w.save(workingFolder);
    const TrashMove moved = trashRecorded(workingFolder, w, w.value(QStringLiteral("carpeta")));
    // The entry is written exactly when the folder went; a kill before it
    // leaves the record, and start-up writes it.
    if (moved.outcome == TrashMove::Moved) writeLogEntry(workingFolder, w);
    // Reached also when the folder did not go: the client stays, without a log entry, and start-up
    // does not try the deletion again.
    endWork(workingFolder, w.record.name);
    return moved;
}

void finishInterruptedClientWork(const QString &workingFolder) {
    if (workingFolder.isEmpty()) return;
    // A kill while a move's trash record was written leaves its temporary
    // file there: the program's own name, removed as start-up removes them.
    if (!pendingWork(workingFolder, kRenumberWork).empty() || !pendingWork(workingFolder, kDeleteWork).empty())
        removeOwnTemporaryFiles(trashFolder() + QStringLiteral("/info"), false);
    for (const WorkRecord &r : pendingWork(workingFolder, kRenumberWork)) {
        Work w{r};
        // Each record has its own try, so one that fails does not hold up the others.
        try {
            const QString phase = w.value(QStringLiteral("fase"));
            if (phase == QLatin1String("entero")) {
                finishRenumber(workingFolder, w, true);
            } else if (phase == QLatin1String("deshacer")) {
                undoRenumber(workingFolder, w, {});
            } else {
                // Not whole yet: the client keeps its number, untouched.
                removeFolder(w.value(QStringLiteral("obra")));
                endWork(workingFolder, r.name);
            }
        } catch (const YarvoError &) {
            // The record stays: the next start finishes the work.
        }
    }
    for (const WorkRecord &r : pendingWork(workingFolder, kDeleteWork)) {
        Work w{r};
        try {
            const QString folder = w.value(QStringLiteral("carpeta"));
            if (folder.isEmpty()) {
                endWork(workingFolder, r.name);
                continue;
            }
            // Unlike trashRecorded, no new move is begun here: a deletion that did not get through
            // is dropped with its record.
            const TrashMove moved =
                finishMoveToTrash(folder, w.value(QStringLiteral("papelera")), w.value(QStringLiteral("resto")));
            if (moved.outcome == TrashMove::Moved) writeLogEntryOnce(workingFolder, w);
            endWork(workingFolder, r.name);
        } catch (const YarvoError &) {
        }
    }
}

// Empty when no partly removed folder stands in the way of the number. Otherwise the text names
// the left-over places and, if there are some, the trash copies; renumberClientFolder raises it as
// its error.
QString numberTakenByRestMessage(const QString &workingFolder, int office) {
    const ClientFolder folder(workingFolder, office);
    const PartlyRemovedRests rests = folder.partlyRemoved();
    if (rests.empty()) return {};
    const QString place = withoutSlash(folder.path());
    QString message = QStringLiteral("El número ") + officeText(office) +
                      QStringLiteral(" no se puede asignar: la carpeta ") + place +
                      QStringLiteral(" quedó incompleta en ") + rests.leftOvers.join(QStringLiteral(", "));
    if (!rests.trashCopies.isEmpty())
        message += QStringLiteral(" y su copia completa está en ") + rests.trashCopies.join(QStringLiteral(", "));
    message += QStringLiteral("\r\nEsa copia debe volver a ") + place + QStringLiteral(" antes de usar el número");
    return message;
}

}  // namespace yarvo
