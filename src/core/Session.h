#pragma once
// Values held by the login window for the whole run and read everywhere:
// the working folder, the start-up parameters and the logged-in user's rights.
#include <QString>
#include <QStringList>

namespace yarvo::session {

// Ends with "/". Every data path is the working folder plus a relative name.
QString workingFolder();
void setWorkingFolder(const QString &folder);  // normalised: "/" separators, final "/"
// Working folder + relative name, each component resolved without regard to case.
QString dataPath(const QString &relative);

QStringList startupParams();
void setStartupParams(const QStringList &params);
// True when a parameter's first characters, upper-cased, equal prefix.
bool hasStartupParam(const QString &prefix);

QString userRights();
void setUserRights(const QString &rights);
bool hasRight(QChar digit);  // the digit occurs anywhere in the 24 characters

}  // namespace yarvo::session
