/*
 * Makes a temporary folder tree for each test and points the program's global folders into it. The
 * file helpers resolve names against its root, so "prog/x" and "work/x" reach the two folders made
 * here.
 */
#include "support/TestSupport.h"

#include "core/Session.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>

namespace yarvo::test {

TempEnv::TempEnv() : dir_(std::make_unique<QTemporaryDir>()) {
    QDir(dir_->path()).mkpath("prog");
    QDir(dir_->path()).mkpath("work");
    setProgramFolderForTests(programFolder());
    session::setWorkingFolder(workingFolder());
}

// Runs before dir_ deletes the tree, so the override is cleared while the folder still exists.
TempEnv::~TempEnv() { setProgramFolderForTests(QString()); }

QString TempEnv::root() const { return dir_->path() + '/'; }
QString TempEnv::programFolder() const { return root() + "prog/"; }
QString TempEnv::workingFolder() const { return root() + "work/"; }

void TempEnv::writeFile(const QString &relative, const QByteArray &data) const {
    const QString p = path(relative);
    QDir().mkpath(QFileInfo(p).absolutePath());
    writeFileAtomic(p, data);
}

QByteArray TempEnv::readFile(const QString &relative) const { return readWholeFile(path(relative)); }

QString sourceDir() { return QStringLiteral(YARVO_SOURCE_DIR); }

}  // namespace yarvo::test
