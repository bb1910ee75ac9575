#pragma once
// The FTP account of the test server on loopback, as the account reader would
// give it for the UserFolder layout.
#include "comm/FtpAccount.h"
#include "comm/FtpTestServer.h"

namespace yarvo::test {

inline comm::FtpAccount loopbackAccount(const FtpTestServer &server, const QString &carpeta) {
    comm::FtpAccount a;
    a.layout = FtpLayout::UserFolder;
    a.server = QStringLiteral("127.0.0.1");
    a.port = server.port();
    a.user = QString::fromLatin1(FtpTestServer::kUser);
    a.password = QString::fromLatin1(FtpTestServer::kPassword);
    a.carpeta = carpeta;
    return a;
}

}  // namespace yarvo::test
