#include "platform/Paths.h"

#include "platform/DirIndex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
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

namespace {

bool hasHighByte(QByteArrayView b) {
    for (const char c : b)
        if (uchar(c) >= 0x80) return true;
    return false;
}

bool asciiEqualNoCase(QByteArrayView a, QByteArrayView b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// One read of folder: each entry's bytes, and whether it is a folder (a
// symbolic link counts as what it points to). The same read renews the
// folder's kept lookup listing, so a caller that reads a folder for its
// masks and then looks names up in it reads it once.
void readEntries(const QString &folder, const std::function<void(QByteArrayView, bool isFolder)> &visit) {
    dirindex::readEach(withTrailingSlash(folder), visit);
}

// The names of folder's files (its sub-folders when folders is true) whose
// bytes keep accepts, unsorted. Only those become strings.
QStringList readNames(const QString &folder, bool folders, const std::function<bool(QByteArrayView)> &keep) {
    QStringList out;
    const QByteArray base = QFile::encodeName(withTrailingSlash(folder));
    DIR *d = ::opendir(base.constData());
    if (!d) return out;
    while (const dirent *e = ::readdir(d)) {
        const QByteArrayView name(e->d_name);
        if (name == "." || name == ".." || !keep(name)) continue;
        bool isFolder = e->d_type == DT_DIR;
        if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = ::stat((base + name.toByteArray()).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (isFolder == folders) out << QFile::decodeName(name.toByteArray());
    }
    ::closedir(d);
    return out;
}

}  // namespace

namespace {

// Which names a mask takes, on the bytes of a folder entry: "*.TAB", the
// common mask, needs no pattern; a name with bytes beyond ASCII is compared
// as text (case folding makes a few of those equal to ASCII letters).
std::function<bool(QByteArrayView)> maskFilter(const QString &mask) {
    if (mask == QLatin1String("*")) return [](QByteArrayView) { return true; };
    const auto plain = [](QStringView s) { return !s.contains('*') && !s.contains('?') && !s.contains('['); };
    const QString ext = mask.mid(1);
    if (mask.startsWith(QLatin1String("*.")) && plain(ext)) {
        const QByteArray bytes = ext.toUtf8();
        const bool ascii = !hasHighByte(bytes);
        return [ext, bytes, ascii](QByteArrayView n) {
            if (!ascii || hasHighByte(n)) return QFile::decodeName(n.toByteArray()).endsWith(ext, Qt::CaseInsensitive);
            return n.size() >= bytes.size() && asciiEqualNoCase(n.last(bytes.size()), bytes);
        };
    }
    if (plain(mask)) {
        const QByteArray bytes = mask.toUtf8();
        const bool ascii = !hasHighByte(bytes);
        return [mask, bytes, ascii](QByteArrayView n) {
            if (!ascii || hasHighByte(n))
                return QFile::decodeName(n.toByteArray()).compare(mask, Qt::CaseInsensitive) == 0;
            return asciiEqualNoCase(n, bytes);
        };
    }
    const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                                QRegularExpression::CaseInsensitiveOption);
    return [re](QByteArrayView n) { return re.match(QFile::decodeName(n.toByteArray())).hasMatch(); };
}

bool isPlainName(const QString &mask) { return !mask.contains('*') && !mask.contains('?') && !mask.contains('['); }

}  // namespace

QStringList listNoCase(const QString &folder, const QString &mask, bool folders) {
    if (mask == QLatin1String("*")) return dirindex::names(folder, folders);
    // Every spelling of one name, found as a lookup finds one.
    if (isPlainName(mask)) return dirindex::findAll(folder, mask, folders);
    // Any other mask is matched on one fresh read of the folder, nothing
    // kept: a client folder's years of traffic files cost a pass over their
    // bytes, never a string each.
    QStringList out = readNames(folder, folders, maskFilter(mask));
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<QStringList> listNoCaseEach(const QString &folder, const QStringList &masks, QStringList *subfolders) {
    std::vector<std::function<bool(QByteArrayView)>> filters;
    for (const QString &m : masks) filters.push_back(maskFilter(m));
    QStringList matched;
    readEntries(folder, [&](QByteArrayView n, bool isFolder) {
        if (isFolder) {
            if (subfolders) *subfolders << QFile::decodeName(n.toByteArray());
            return;
        }
        for (const auto &f : filters)
            if (f(n)) {
                matched << QFile::decodeName(n.toByteArray());
                return;
            }
    });
    if (subfolders) std::sort(subfolders->begin(), subfolders->end());
    // The few names taken, each into the list of every mask it matches.
    std::vector<QStringList> out(size_t(masks.size()));
    for (const QString &name : matched) {
        const QByteArray bytes = QFile::encodeName(name);
        for (size_t i = 0; i < filters.size(); ++i)
            if (filters[i](bytes)) out[i] << name;
    }
    for (QStringList &l : out) std::sort(l.begin(), l.end());
    return out;
}

QStringList readSubfolders(const QString &folder) {
    QStringList out = readNames(folder, true, [](QByteArrayView) { return true; });
    std::sort(out.begin(), out.end());
    return out;
}

QStringList listFileNames(const QString &folder, const std::function<bool(QByteArrayView)> &keep) {
    return readNames(folder, false, keep);
}

void setProgramFolderForTests(const QString &folder) { g_programFolderOverride = folder; }

QString programFolder() {
    if (!g_programFolderOverride.isEmpty()) return normalizeFolder(g_programFolderOverride);
    const QByteArray env = qgetenv("YARVO_PROGRAM_FOLDER");
    if (!env.isEmpty()) return normalizeFolder(QString::fromLocal8Bit(env));
    return normalizeFolder(QCoreApplication::applicationDirPath());
}

}  // namespace yarvo
