#pragma once
// Showing and saving the equipment pages against the client folder: the
// carrier list, the configuration image read (and rewritten in the current
// layout) and CONFIGURACION.NEW written with the client's table files and
// firmware images.
#include "clients/CarrierTable.h"
#include "console/equipment/EquipmentPageValues.h"
#include "core/Installation.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace yarvo::equipment {

inline const QString kPreparedImageName = QStringLiteral("CONFIGURACION.NEW");
inline const QString kImageName = QStringLiteral("CONFIGURACION");

enum class ShowOutcome {
    Shown,               // pages filled from the image (or its defaults)
    CarrierTableFailed,  // pages cleared, no image read; tell the operator `message`
    DamagedImage,        // pages show the defaults, the file is left as it is; tell `message`
};

struct EquipmentShowResult {
    ShowOutcome outcome = ShowOutcome::Shown;
    QString message;
    EquipmentPageValues values;
    CarrierList carriers;
    bool rewritten = false;  // the image was rewritten in the current layout
    QString imagePath;       // the image read or written; empty when none
};

// The carrier list, then the image: CONFIGURACION.NEW when present, else
// CONFIGURACION, rebuilt in layout 00 06 and written back (0600) when the
// bytes differ (as CONFIGURACION when neither existed). previous: what the
// pages show now (values the image codes unknown leave it as it was).
// Throws FileError when a file cannot be read or written.
EquipmentShowResult showEquipmentPages(const QString &clientFolder, int office, const EquipmentPageValues &previous,
                                       const QDate &today);

// A name that may stand for one folder: no "/", "\", "..", control characters.
bool isSingleFolderName(const QString &name);

struct EquipmentSaveRequest {
    QString workingFolder;  // ends with "/"
    QString clientFolder;   // created when missing
    int office = 0;
    QString acronym;          // the table set (cbAcronimo); empty: none copied
    int tableKindIndex = -1;  // 0 "*.TAB" (.TAB, .COS), 1 "*.DAT", 2 "*.TBL"
    FtpLayout layout = FtpLayout::UserFolder;
    EquipmentPageValues values;
};

struct EquipmentSaveResult {
    bool saved = false;
    QString message;             // why nothing was saved (names the field or cell)
    EquipmentPageValues values;  // the texts as the save normalised them
    QString imagePath;
    QStringList notCopied;  // table or firmware files whose copy failed
};

// Validates and encodes every field first; only then deletes the client's
// table files and firmware images, writes CONFIGURACION.NEW (atomic, 0600)
// and, with UserFolder, copies the acronym's table set and the firmware
// images of UPGRADE. Throws FileError when a delete or the write fails.
EquipmentSaveResult saveEquipmentPages(const EquipmentSaveRequest &request);

}  // namespace yarvo::equipment
