#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace yarvo {
namespace {
QString g_programFolderOverride;
}

QString withTrailingSlash(const QString &folder) {
    if (folder.isEmpty() || folder.endsWith('/')) return folder;
    return folder + '/';
}

QString normalizeFolder(const QString &folder) {
    QString f = folder;
    f.replace('\\', '/');
    return withTrailingSlash(f);
}

QString resolveNoCase(const QString &folder, const QString &name) {
    const QString base = withTrailingSlash(folder);
    if (name.isEmpty()) return base;
    if (QFileInfo::exists(base + name)) return base + name;
    QDir dir(folder);
    if (dir.exists()) {
        const QStringList entries = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &e : entries)
            if (e.compare(name, Qt::CaseInsensitive) == 0) return base + e;
    }
    return base + name;
}

QString resolvePathNoCase(const QString &folder, const QString &relative) {
    QString current = withTrailingSlash(folder);
    const QStringList parts = QString(relative).replace('\\', '/').split('/', Qt::SkipEmptyParts);
    for (int i = 0; i < parts.size(); ++i) {
        current = resolveNoCase(current, parts[i]);
        if (i + 1 < parts.size()) current = withTrailingSlash(current);
    }
    return current;
}

bool existsNoCase(const QString &folder, const QString &name) {
    return QFileInfo::exists(resolveNoCase(folder, name));
}

QStringList listNoCase(const QString &folder, const QString &mask, bool folders) {
    QDir dir(folder);
    if (!dir.exists()) return {};
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                                QRegularExpression::CaseInsensitiveOption);
    QStringList out;
    const auto filter = folders ? (QDir::Dirs | QDir::NoDotAndDotDot) : QDir::Files;
    for (const QString &e : dir.entryList(filter | QDir::Hidden | QDir::System, QDir::Name))
        if (re.match(e).hasMatch()) out << e;
    return out;
}

void setProgramFolderForTests(const QString &folder) { g_programFolderOverride = folder; }

QString programFolder() {
    if (!g_programFolderOverride.isEmpty()) return normalizeFolder(g_programFolderOverride);
    const QByteArray env = qgetenv("YARVO_PROGRAM_FOLDER");
    if (!env.isEmpty()) return normalizeFolder(QString::fromLocal8Bit(env));
    return normalizeFolder(QCoreApplication::applicationDirPath());
}

}  // namespace yarvo
