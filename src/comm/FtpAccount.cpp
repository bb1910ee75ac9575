/*
 * Reads the account settings for the installed layout and shapes folder texts so callers can join
 * them by plain concatenation. A failed read leaves resolveFtpAccount at once, except for the
 * working folder under FixedFolders, whose error text is kept and thrown later by requireCarpeta.
 */
#include "comm/FtpAccount.h"

#include "core/FtpSettings.h"
#include "core/UserFile.h"
#include "platform/Errors.h"

namespace yarvo::comm {

const QString &FtpAccount::requireCarpeta() const {
    if (!carpetaError.isEmpty()) throw FileError(carpetaError);
    return carpeta;
}

QString normalizeCarpeta(const QString &field) {
    QString value = field;
    value.remove(QLatin1Char(' '));
    // The end is closed before the start is trimmed, so an empty field or a lone "\" comes out
    // empty, while "\a b" becomes "ab\".
    if (!value.endsWith(QLatin1Char('\\')) && !value.endsWith(QLatin1Char('/'))) value += QLatin1Char('\\');
    if (value.startsWith(QLatin1Char('\\')) || value.startsWith(QLatin1Char('/'))) value.remove(0, 1);
    if (value.size() < 2) return QString();
    return value;
}

QString normalizeRootFolder(const QString &pwdAnswer) {
    QString root = pwdAnswer;
    // Only the last character changes: "\srv\" gives "\srv/".
    if (root.endsWith(QLatin1Char('\\')))
        root[root.size() - 1] = QLatin1Char('/');
    else if (!root.endsWith(QLatin1Char('/')))
        root += QLatin1Char('/');
    return root;
}

QString carpetaWithoutLast(const QString &carpeta) { return carpeta.left(qMax<qsizetype>(0, carpeta.size() - 1)); }

FtpAccount resolveFtpAccount() {
    FtpAccount a;
    a.layout = install::ftpLayout();
    a.port = install::ftpPort();
    if (a.layout == FtpLayout::UserFolder) {
        a.user = ReadPasswordTcpField(QStringLiteral("usuario"));
        a.password = ReadPasswordTcpField(QStringLiteral("password"));
        a.server = ReadPasswordTcpField(QStringLiteral("direccion"));
        a.carpeta = normalizeCarpeta(ReadPasswordTcpField(QStringLiteral("carpeta")));
        return a;
    }
    a.user = GetFtpSetting(QStringLiteral("username"));
    a.password = GetFtpSetting(QStringLiteral("password"));
    a.server = GetFtpSetting(QStringLiteral("server"));
    a.dirTablas = GetFtpSetting(QStringLiteral("dirtablas"));
    a.dirTrafico = GetFtpSetting(QStringLiteral("dirtrafico"));
    a.dirUpgrade = GetFtpSetting(QStringLiteral("dirupgrade"));
    // Login and the fixed folders do not use this value, so failing to read it must not stop the
    // connect.
    try {
        a.carpeta = normalizeCarpeta(ReadPasswordTcpField(QStringLiteral("carpeta")));
    } catch (const YarvoError &e) {
        a.carpetaError = e.message();
    }
    return a;
}

}  // namespace yarvo::comm
