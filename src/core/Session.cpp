/*
 * Keeps the run's shared values in file-level variables and hands out copies. dataPath joins the
 * folder held at the moment of the call, so setWorkingFolder has to come first and a later change
 * affects new paths only.
 */
#include "core/Session.h"

#include "platform/Paths.h"

namespace yarvo::session {
namespace {
QString g_workingFolder;
QStringList g_params;
QString g_rights;
}  // namespace

QString workingFolder() { return g_workingFolder; }
void setWorkingFolder(const QString &folder) { g_workingFolder = normalizeFolder(folder); }
QString dataPath(const QString &relative) { return resolvePathNoCase(g_workingFolder, relative); }

QStringList startupParams() { return g_params; }
void setStartupParams(const QStringList &params) { g_params = params; }
bool hasStartupParam(const QString &prefix) {
    for (const QString &p : g_params)
        if (p.left(prefix.size()).toUpper() == prefix.toUpper()) return true;
    return false;
}

QString userRights() { return g_rights; }
void setUserRights(const QString &rights) { g_rights = rights; }
// Until rights are set the string is empty and a digit is refused.
bool hasRight(QChar digit) { return g_rights.left(24).contains(digit); }

}  // namespace yarvo::session
