#include "platform/Paths.h"

#include "platform/DirIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <dirent.h>
#include <sys/stat.h>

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
    const QString real = dirindex::find(folder, name);
    return base + (real.isEmpty() ? name : real);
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
    const QString real = dirindex::find(folder, name);
    return !real.isEmpty() && QFileInfo::exists(withTrailingSlash(folder) + real);
}

QStringList listNoCase(const QString &folder, const QString &mask, bool folders) {
    if (mask == QLatin1String("*")) return dirindex::names(folder, folders);
    // "*.TAB", the common mask, and plain names need no pattern.
    const QStringView ext = QStringView(mask).mid(1);
    const auto plain = [](QStringView s) { return !s.contains('*') && !s.contains('?') && !s.contains('['); };
    if (mask.startsWith(QLatin1String("*.")) && plain(ext))
        return dirindex::names(folder, folders, [ext](const QString &e) { return e.endsWith(ext, Qt::CaseInsensitive); });
    if (plain(mask))
        return dirindex::names(folder, folders,
                               [&mask](const QString &e) { return e.compare(mask, Qt::CaseInsensitive) == 0; });
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                                QRegularExpression::CaseInsensitiveOption);
    return dirindex::names(folder, folders, [&re](const QString &e) { return re.match(e).hasMatch(); });
}

QStringList listFileNames(const QString &folder, const std::function<bool(QByteArrayView)> &keep) {
    QStringList out;
    const QByteArray base = QFile::encodeName(withTrailingSlash(folder));
    DIR *d = ::opendir(base.constData());
    if (!d) return out;
    while (const dirent *e = ::readdir(d)) {
        const QByteArrayView name(e->d_name);
        if (e->d_type == DT_DIR || name == "." || name == ".." || !keep(name)) continue;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st{};
            if (::stat((base + name.toByteArray()).constData(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
        }
        out << QFile::decodeName(name.toByteArray());
    }
    ::closedir(d);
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
