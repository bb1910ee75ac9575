#pragma once
// "Crear FTP.TCP": the FTP settings file carried to a call shop, written from
// the central's own account in PASSWORD.TCP (UserFolder) or copied from the
// working folder's prepared "TCP.TCP" (FixedFolders).
#include <QString>
#include <QStringList>

#include "core/Installation.h"

namespace yarvo::comm {

inline const QString kFtpExportTitle = QString::fromUtf8("Yarvo.tcp [archivo para el soft de telesupervisión]");
inline const QString kFtpExportLogText = QString::fromUtf8("Creación del archivo Yarvo.tcp");
inline const QString kPreparedFtpFile = QStringLiteral("TCP.TCP");

// The folder prefix of the exported folders from the "carpeta" field, blanks
// already removed: fewer than two characters give nothing; otherwise one
// leading separator is dropped and "\" appended unless it ends with one.
QString exportFolderPrefix(const QString &carpeta);

// The seven values in slot order ("server" ... "denominacion") from the
// working folder's PASSWORD.TCP. Throws FileError when it cannot be read.
QStringList ftpExportValues(const QString &workingFolder);

// Writes the chosen file. UserFolder: a new file holds the seven values; an
// existing one gets its seven slots rewritten and keeps its other words.
// FixedFolders: the prepared file is copied over it. Every file is written
// atomically, owner read/write only. Throws FileError.
void writeFtpExport(const QString &path, FtpLayout layout, const QString &workingFolder, const QStringList &values);

}  // namespace yarvo::comm
