#include "platform/Trash.h"

#include "platform/DirIndex.h"
#include "platform/Files.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <filesystem>
#include <system_error>

namespace yarvo {

QString trashFolder() {
    QString base = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) base = QDir::homePath() + "/.local/share";
    return base + "/Trash";
}

bool moveToTrash(const QString &path) {
    QString source = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QFileInfo info(source);
    if (!info.exists() && !info.isSymLink()) return false;
    const QString trash = trashFolder();
    if (!QDir().mkpath(trash + "/files") || !QDir().mkpath(trash + "/info")) return false;

    // A free name: "name", "name.2", "name.3", ...
    const QString base = info.fileName();
    QString name = base;
    for (int n = 2; QFileInfo::exists(trash + "/files/" + name) || QFileInfo::exists(trash + "/info/" + name + ".trashinfo"); ++n)
        name = base + '.' + QString::number(n);

    const QByteArray record = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(source, "/") + "\nDeletionDate=" +
                              QDateTime::currentDateTime().toString(Qt::ISODate).toUtf8() + "\n";
    const QString infoPath = trash + "/info/" + name + ".trashinfo";
    try {
        writeFileAtomic(infoPath, record);
    } catch (...) {
        return false;
    }
    const std::filesystem::path from = source.toStdString(), to = (trash + "/files/" + name).toStdString();
    std::error_code ec;
    std::filesystem::rename(from, to, ec);
    if (ec) {
        // Another file system: copy, then remove the original only when the copy is whole.
        ec.clear();
        std::filesystem::copy(from, to, std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks, ec);
        if (ec) {
            std::error_code ignore;
            std::filesystem::remove_all(to, ignore);
            QFile::remove(infoPath);
            return false;
        }
        // Once the original is being removed the whole copy stays in the
        // trash: a removal that stops half-way loses nothing.
        std::filesystem::remove_all(from, ec);
        if (ec) return false;
    }
    dirindex::noteRemoved(source);
    return true;
}

}  // namespace yarvo
