#pragma once
// The FTP account and server folders of the installation's layout: from the
// user file PASSWORD.TCP (UserFolder) or from FTP.TCP (FixedFolders).
#include <QString>

#include "core/Installation.h"

namespace yarvo::comm {

struct FtpAccount {
    FtpLayout layout = FtpLayout::UserFolder;
    QString server;
    int port = 21;
    QString user;
    QString password;
    // The working folder of PASSWORD.TCP as the account reader gives it
    // (normally ending with "\"); the upgrade set lives under it with either layout.
    QString carpeta;
    // Why "carpeta" could not be read (FixedFolders without a readable
    // PASSWORD.TCP); the steps that need it fail with this text.
    QString carpetaError;
    // FixedFolders: the server folders named by FTP.TCP.
    QString dirTablas;
    QString dirTrafico;
    QString dirUpgrade;

    // "carpeta", or a FileError when it could not be read.
    const QString &requireCarpeta() const;
};

// The account of the installation, read now. Throws FileError when the
// layout's source cannot be read (the connect then gives up quietly).
FtpAccount resolveFtpAccount();

// The "carpeta" field as stored, blanks already removed, made a relative
// folder: a final "\" added unless it ends with "\" or "/", one leading
// separator dropped, and empty when fewer than two characters remain.
QString normalizeCarpeta(const QString &field);

// The answer to PWD as a root folder ending with one "/": a final "\" becomes
// "/", and "/" is added when it ends with neither (so "" gives "/").
QString normalizeRootFolder(const QString &pwdAnswer);

// "carpeta" without its last character (the form for servers that do not
// take "\" as a separator).
QString carpetaWithoutLast(const QString &carpeta);

}  // namespace yarvo::comm
