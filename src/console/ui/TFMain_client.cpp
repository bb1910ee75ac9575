// The general page's save (new and renumbered clients) and deleting a client.
#include "console/ui/TFMain.h"
#include "console/ui/TFMainForm.h"

#include "clients/ClientFolder.h"
#include "clients/ClientFolders.h"
#include "comm/FtpLink.h"
#include "comm/FtpService.h"
#include "comm/Publication.h"
#include "console/ClientSave.h"
#include "console/ui/SettingsPage.h"
#include "core/ActivityLog.h"
#include "core/ClientSettings.h"
#include "core/FileUtils.h"
#include "core/FtpSettings.h"
#include "core/Installation.h"
#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/ui/Dialogs.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <utility>

using namespace yarvo;

namespace {
const QString kFtp = QStringLiteral("FTP");

// Server files of a client: the package, its upgrade and its configuration.
struct ServerFile {
    const char *folder;
    const char *suffix;
};
const ServerFile kServerFiles[3] = {{"tablas", "Tarifas.zip"}, {"upg", ".upg"}, {"cfg", ".cfg"}};

// ConnectFtp for a server step that must not stop the command: a failed
// dial-up leaves the connection closed and every server step then fails with
// its own line. False under "Sin conexión".
bool connectQuietly(comm::FtpLink &link) {
    if (link.noConnection()) return false;
    try {
        link.ConnectFtp(comm::kModeBajarSubir);
    } catch (const YarvoError &) {
    }
    return true;
}

// Enables the main window again however the command ends.
struct EnableAgain {
    QWidget *w;
    ~EnableAgain() { w->setEnabled(true); }
};

// In the tables folder: the temporary name NNNN that an upload stopped
// before its rename left. Said in the memo only when it was there.
void deleteLeftoverUpload(comm::FtpLink &link, const QString &nnnn) {
    try {
        if (link.ftp1().size(nnnn) == -1) return;
        link.ftp1().dele(nnnn);
        link.memo(QStringLiteral("Delete ") + nnnn);
    } catch (const YarvoError &) {
        link.memo(QStringLiteral("Failure Delete ") + nnnn);
    }
}

QString stoppedPublicationLine(const QString &nnnn, const QString &why) {
    return QString::fromUtf8("Se detuvo la publicación del cliente ") + nnnn + QStringLiteral(": ") + why;
}

// The publication of one client's save, asked again.
comm::FtpRequest publicationOf(int office) {
    comm::FtpRequest r;
    r.kind = comm::FtpWork::Publication;
    r.office = office;
    const comm::CurrentClientRef client{QString::number(office), officeText(office)};
    r.work = [client](comm::FtpLink &link) { comm::subir(link, comm::kModeVigente, client); };
    return r;
}

// A save's publication stopped for a renumbering is asked again unless the
// renumbering stands, however the save ends.
struct PublishAgain {
    comm::FtpService &service;
    int office = 0;
    ~PublishAgain() {
        if (!office) return;
        try {
            service.submit(publicationOf(office));
        } catch (...) {
            // The marker "Upload" stays: the next batch publishes the save.
        }
    }
};
}  // namespace

// "Grabar" on the general page.
void TFMain::saveGeneralPage() {
    const QString text = padOfficeText(ui_->officeField()->text());
    ui_->officeField()->setText(text);
    if (text == QLatin1String("0000")) {
        ui_->officeField()->clear();
        ui_->officeField()->setFocus();
        return;
    }
    const int office = checkedOfficeNumber(text);
    const QString folder = clientFolderPath(office);
    const Operation mode = generalEditMode_;
    const bool isNew = mode == Operation::NewClient || (mode == Operation::EditClient && text != OfficeBeforeEdit);
    if (isNew && QFileInfo(folder).isDir()) {
        ui_->officeField()->clear();
        ui_->officeField()->setFocus();
        return;
    }
    const bool renumber = mode == Operation::EditClient && text != CurrentClient.Office;
    const FtpLayout layout = install::ftpLayout();
    if (layout == FtpLayout::FixedFolders && renumber) {
        botones(1);
        ui::showMessage(QStringLiteral("El Número de cliente solo puede ser modicado por\r\n") +
                            GetFtpSetting(QStringLiteral("denominacion")),
                        this);
        ui_->officeField()->setText(CurrentClient.Office);
        return;
    }
    // A number whose folder was removed part way is not free: the whole copy
    // of that folder is to come back under it.
    if (isNew) {
        const QString taken = numberTakenByRestMessage(session::workingFolder(), office);
        if (!taken.isEmpty()) {
            ui::showWarning(taken, this);
            ui_->officeField()->setFocus();
            return;
        }
    }
    const bool moveFolder = renumber && layout == FtpLayout::UserFolder;
    if (isNew && !moveFolder && !QDir().mkpath(folder))
        throw FileError(QStringLiteral("No se puede crear la carpeta %1").arg(folder));
    botones(1);

    const QString oldOffice = CurrentClient.Office;
    ClientRecord rec = recordFromGeneralPage();
    rec.Office = text;
    rec.Acronym = ui_->settingsPage->acronym();
    rec.TableCode = ui_->settingsPage->tableCode(CurrentClient.TableCode);
    if (!moveFolder) {
        writeClientRecord(folder, rec);
        CurrentClient = rec;
        Limpiar();
        mostrar();
        AppendLogEntry(text, QStringLiteral("C"), generalSaveLogText(mode == Operation::NewClient, text, oldOffice));
        return;
    }

    // The publication of the old number's save stops before its folder is
    // copied; the new number publishes what the copy holds (its waiting
    // record moves with the folder).
    const int oldNumber = checkedOfficeNumber(oldOffice);
    const QString oldFolder = QDir::cleanPath(ClientFolder(session::workingFolder(), oldNumber).path());
    PublishAgain publishAgain{FtpWork};
    if (FtpWork.stopWorkFor(oldNumber)) publishAgain.office = oldNumber;
    // Whole or not done: the client is in one folder after any failure or
    // kill (start-up finishes what a kill left). A renumbered client whose
    // old folder stays whole is not renumbered: the new folder is taken
    // back, the server is left alone, and the client is shown under its old
    // number. An old folder removed part way (the trash on another disk)
    // leaves the new folder as the one whole copy in place: the
    // renumbering stands.
    const RenumberOutcome done = renumberClientFolder(session::workingFolder(), oldNumber, office, rec,
                                                      generalSaveLogText(false, text, oldOffice));
    if (!done.renumbered) {
        QString message = QStringLiteral("No se pudo enviar a la papelera la carpeta ") + oldFolder +
                          QStringLiteral("\r\nEl cliente conserva el número ") + oldOffice +
                          QStringLiteral("; no se grabaron los cambios\r\nSus archivos están en ") + oldFolder;
        if (!done.takenBack)
            message += QStringLiteral("\r\nRevise la carpeta ") + QDir::cleanPath(folder) +
                       QStringLiteral(": no se pudo borrar");
        ui::showWarning(message, this);
        Limpiar();
        mostrar();
        return;
    }
    const TrashMove &trashed = done.oldFolder;
    if (trashed.outcome == TrashMove::PartlyRemoved)
        ui::showWarning(QStringLiteral("No se pudo enviar a la papelera la carpeta ") + oldFolder +
                            QStringLiteral(": quedó incompleta en ") + QDir::cleanPath(trashed.leftOver) +
                            QStringLiteral(" y su copia completa está en ") + trashed.trashCopy +
                            QStringLiteral("\r\nEl cliente pasa al número ") + text +
                            QStringLiteral("; sus archivos están en ") + QDir::cleanPath(folder),
                        this);
    if (std::exchange(publishAgain.office, 0))
        ui_->ftpMemo->appendPlainText(
            stoppedPublicationLine(oldOffice, QString::fromUtf8("el cliente pasa al número ") + text));
    renameOnServer(oldOffice, text);

    CurrentClient = rec;
    Limpiar();
    mostrar();
}

// The renumbered client's package, upgrade and configuration take the new
// number on the server, after the FTP work asked for before. Failures end
// one rename each and never the save. A save still waiting for its
// publication (the one the renumbering stopped, or one made without a
// connection) is then published under the new number: the shop of that
// number gets the package saved here, never the one from before.
void TFMain::renameOnServer(const QString &oldOffice, const QString &newOffice) {
    const bool ftp = ui_->settingsPage->connectionKind() == kFtp;
    if (!ftp) return;
    comm::FtpRequest r;
    r.kind = comm::FtpWork::ServerFiles;
    r.what = QStringLiteral("el cambio del cliente ") + oldOffice + QStringLiteral(" al número ") + newOffice +
             QStringLiteral(" en el servidor");
    r.work = [oldOffice, newOffice](comm::FtpLink &link) {
        if (!connectQuietly(link)) return;
        for (const ServerFile &f : kServerFiles) {
            const QString suffix = QString::fromLatin1(f.suffix);
            const QString from = oldOffice + suffix, to = newOffice + suffix;
            const bool package = suffix == QLatin1String("Tarifas.zip");
            bool inFolder = false;
            try {
                const comm::FtpAccount account = link.account();
                comm::changeToUserSubfolder(link, 0, account, QString::fromLatin1(f.folder));
                inFolder = true;
                link.ftp1().rename(from, to);
                link.memo(QStringLiteral("Rename ") + from + QStringLiteral(" to ") + to);
            } catch (const YarvoError &) {
                if (package) {
                    link.showMessage(QStringLiteral("No se Pudo renombrar al cliente ") + oldOffice +
                                     QStringLiteral(" a ") + newOffice + QStringLiteral(" [FTP]"));
                    link.memo(QStringLiteral("Failure Rename  ") + oldOffice + QStringLiteral("tarifas.zip to ") + to);
                } else {
                    link.memo(QStringLiteral("Failure Rename  ") + from + QStringLiteral(" to ") + to);
                }
            }
            if (package && inFolder) deleteLeftoverUpload(link, oldOffice);
        }
        const int newNumber = newOffice.toInt();
        if (ClientFolder(link.workingFolder(), newNumber).waits())
            comm::subir(link, comm::kModeVigente, {QString::number(newNumber), newOffice});
        else
            link.ftp1().quit();
    };
    FtpWork.submit(std::move(r));
}

// "Eliminar": the client shown goes to the trash, and from the server when
// the operator asks.
void TFMain::bEliminarClick() {
    const QString text = ui_->officeField()->text();
    if (text.isEmpty()) return;
    if (ui_->pages->currentWidget() != ui_->generalPage || !session::hasRight('2')) return;
    const int office = checkedOfficeNumber(text);
    const QString folder = clientFolderPath(office);
    if (!clientRecordExists(folder)) return;

    setEnabled(false);
    EnableAgain enable{this};
    if (!ui::askYesNo(QStringLiteral("Esta realmente seguro de eliminar el cliente ") + text, this)) return;
    if (!QFileInfo(folder).isDir()) {
        ui::showWarning(QStringLiteral("No existe la carpeta asignada al cliente"), this);
        if (!ui::askYesNo(QStringLiteral("desea igualmente eliminar el cliente"), this)) return;
    }
    // Nothing of the client is removed anywhere, and nothing is logged,
    // unless its folder went to the trash. A folder removed part way (the
    // trash on another disk) that could not be put back has its one whole
    // copy in the trash and the rest under another name: the message names
    // both, and the client is not shown until that copy is back in its
    // folder (browsing, a save or the collection would write into it).
    // The client's own publication stops before its folder moves, so that
    // it never reads a folder half gone; a client that stays is published
    // again.
    PublishAgain publishAgain{FtpWork};
    if (FtpWork.stopWorkFor(office)) publishAgain.office = office;
    {
        // "Baja del cliente" is logged exactly when the folder went (by
        // start-up when a kill came between).
        const TrashMove trashed = deleteClientFolder(session::workingFolder(), office);
        if (trashed.outcome != TrashMove::Moved) {
            const bool part = trashed.outcome == TrashMove::PartlyRemoved;
            QString message = QStringLiteral("No se pudo enviar a la papelera la carpeta ") + QDir::cleanPath(folder);
            if (part)
                message += QStringLiteral(": quedó incompleta en ") + QDir::cleanPath(trashed.leftOver) +
                           QStringLiteral(" y su copia completa está en ") + trashed.trashCopy;
            message += QStringLiteral("\r\nEl cliente ") + text + QStringLiteral(" no se eliminó");
            if (part)
                message += QStringLiteral("; no se mostrará hasta que esa copia vuelva a ") + QDir::cleanPath(folder);
            else
                message += QStringLiteral("\r\nSus archivos están en ") + QDir::cleanPath(folder);
            // A folder left part way has no client to publish until its copy is back.
            if (part) publishAgain.office = 0;
            ui::showWarning(message, this);
            if (part) SpeedButton1Click();
            return;
        }
    }

    // The client's own publication has nothing left to publish; what it left
    // on the server goes with the client's files below.
    if (std::exchange(publishAgain.office, 0))
        ui_->ftpMemo->appendPlainText(
            stoppedPublicationLine(officeText(office), QString::fromUtf8("el cliente se eliminó")));
    if (install::ftpLayout() == FtpLayout::UserFolder && CurrentClient.TableCode >= 4 &&
        CurrentClient.EquipmentKind != QLatin1String("1") &&
        ui::askYesNo(QStringLiteral("desea eliminar el cliente en FTP"), this))
        deleteOnServer(officeText(office));
    SpeedButton1Click();
}

void TFMain::deleteOnServer(const QString &nnnn) {
    if (ui_->settingsPage->connectionKind() != kFtp) return;
    comm::FtpRequest r;
    r.kind = comm::FtpWork::ServerFiles;
    r.what = QStringLiteral("el borrado del cliente ") + nnnn + QStringLiteral(" en el servidor");
    r.work = [nnnn](comm::FtpLink &link) {
        if (!connectQuietly(link)) return;
        for (const ServerFile &f : kServerFiles) {
            const QString name = nnnn + QString::fromLatin1(f.suffix);
            const bool package = QLatin1String(f.suffix) == QLatin1String("Tarifas.zip");
            bool inFolder = false;
            try {
                const comm::FtpAccount account = link.account();
                comm::changeToUserSubfolder(link, 0, account, QString::fromLatin1(f.folder));
                inFolder = true;
                link.ftp1().dele(name);
                link.memo(QStringLiteral("Delete ") + name);
            } catch (const YarvoError &) {
                link.memo(QStringLiteral("Failure Delete ") + name);
            }
            // The package the client's last upload left under its temporary name.
            if (package && inFolder) deleteLeftoverUpload(link, nnnn);
        }
        link.ftp1().quit();
    };
    FtpWork.submit(std::move(r));
}
