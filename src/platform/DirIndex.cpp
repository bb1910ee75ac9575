#include "platform/DirIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <dirent.h>
#include <mutex>
#include <sys/stat.h>
#include <time.h>
#include <utility>
#include <vector>

namespace yarvo::dirindex {
namespace {

enum class Kind : quint8 { File, Folder, Link };

struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    qint64 mtimeNs = 0;
    bool operator==(const Stamp &o) const { return dev == o.dev && ino == o.ino && mtimeNs == o.mtimeNs; }
};

struct Listing {
    Stamp stamp;
    // False while the folder's last change lies within a timestamp tick of
    // the moment this listing was read: read it again at the next use.
    bool trusted = false;
    QHash<QString, QStringList> byFold;  // folded name -> real names, sorted
    QHash<QString, Kind> kinds;          // real name -> what it is
    std::vector<std::pair<QString, Kind>> sorted;  // built on demand
    bool sortedValid = false;
    quint64 lastUse = 0;
};

// Enough for the working folder, its acronym folders and the client folders
// in recent use; the least recently used go first.
constexpr qsizetype kMaxFolders = 1024;
constexpr qint64 kNs = 1000000000LL;

std::mutex g_mutex;
QHash<QString, Listing> g_listings;
quint64 g_useClock = 0;
quint64 g_listingsRead = 0;

QString keyOf(const QString &folder) { return folder.isEmpty() ? QStringLiteral(".") : QDir::cleanPath(folder); }

qint64 nowNs() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return qint64(ts.tv_sec) * kNs + ts.tv_nsec;
}

bool statFolder(const QString &key, Stamp *s) {
    struct stat st{};
    if (::stat(QFile::encodeName(key).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    s->dev = st.st_dev;
    s->ino = st.st_ino;
    s->mtimeNs = qint64(st.st_mtim.tv_sec) * kNs + st.st_mtim.tv_nsec;
    return true;
}

Kind kindOfPath(const QByteArray &path) {
    struct stat st{};
    if (::lstat(path.constData(), &st) != 0) return Kind::File;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    if (S_ISLNK(st.st_mode)) return Kind::Link;
    return Kind::File;
}

void addName(Listing &l, const QString &name, Kind kind) {
    const auto known = l.kinds.constFind(name);
    if (known != l.kinds.cend() && *known == kind) return;
    QStringList &group = l.byFold[name.toCaseFolded()];
    if (!group.contains(name)) group.insert(std::lower_bound(group.begin(), group.end(), name), name);
    l.kinds.insert(name, kind);
    l.sortedValid = false;
}

void removeName(Listing &l, const QString &name) {
    const auto it = l.byFold.find(name.toCaseFolded());
    if (it != l.byFold.end()) {
        it->removeAll(name);
        if (it->isEmpty()) l.byFold.erase(it);
    }
    l.kinds.remove(name);
    l.sortedValid = false;
}

bool readListing(const QString &key, const Stamp &stamp, Listing &out) {
    const qint64 started = nowNs();
    const QByteArray base = QFile::encodeName(key) + '/';
    DIR *d = ::opendir(base.constData());
    if (!d) return false;
    Listing fresh;
    fresh.stamp = stamp;
    while (const dirent *e = ::readdir(d)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        Kind kind = Kind::File;
        switch (e->d_type) {
        case DT_DIR: kind = Kind::Folder; break;
        case DT_LNK: kind = Kind::Link; break;
        case DT_UNKNOWN: kind = kindOfPath(base + n); break;
        default: break;
        }
        addName(fresh, QFile::decodeName(n), kind);
    }
    ::closedir(d);
    // File systems with whole-second times get a margin of two seconds; the
    // others stamp with the kernel's coarse clock, a few milliseconds.
    const qint64 margin = stamp.mtimeNs % kNs != 0 ? kNs / 10 : 2 * kNs;
    fresh.trusted = started - stamp.mtimeNs >= margin;
    fresh.lastUse = out.lastUse;
    out = std::move(fresh);
    ++g_listingsRead;
    return true;
}

void evictIfFull() {
    if (g_listings.size() < kMaxFolders) return;
    std::vector<quint64> uses;
    uses.reserve(size_t(g_listings.size()));
    for (const Listing &l : std::as_const(g_listings)) uses.push_back(l.lastUse);
    const auto cut = uses.begin() + uses.size() / 4;
    std::nth_element(uses.begin(), cut, uses.end());
    const quint64 limit = *cut;
    g_listings.removeIf([limit](const auto &it) { return it.value().lastUse <= limit; });
}

// The up-to-date listing of a folder; nullptr when it is no folder. The
// caller holds g_mutex.
Listing *current(const QString &key) {
    Stamp s;
    if (!statFolder(key, &s)) {
        g_listings.remove(key);
        return nullptr;
    }
    auto it = g_listings.find(key);
    if (it == g_listings.end() || !(it->stamp == s) || !it->trusted) {
        if (it == g_listings.end()) {
            evictIfFull();
            it = g_listings.insert(key, Listing{});
        }
        if (!readListing(key, s, *it)) {
            g_listings.erase(it);
            return nullptr;
        }
    }
    it->lastUse = ++g_useClock;
    return &*it;
}

std::pair<QString, QString> split(const QString &path) {
    const QString clean = keyOf(path);
    const qsizetype slash = clean.lastIndexOf('/');
    if (slash < 0) return {QStringLiteral("."), clean};
    return {slash == 0 ? QStringLiteral("/") : clean.left(slash), clean.mid(slash + 1)};
}

}  // namespace

QString find(const QString &folder, const QString &name) {
    if (name.isEmpty()) return {};
    const QString key = keyOf(folder);
    // The exact spelling is the usual case and the one preferred: one stat.
    struct stat st{};
    if (::lstat(QFile::encodeName(key + '/' + name).constData(), &st) == 0) return name;
    std::lock_guard lock(g_mutex);
    const Listing *l = current(key);
    if (!l) return {};
    const auto it = l->byFold.constFind(name.toCaseFolded());
    if (it == l->byFold.cend() || it->isEmpty()) return {};
    return it->contains(name) ? name : it->first();
}

QStringList names(const QString &folder, bool folders) {
    const QString key = keyOf(folder);
    std::lock_guard lock(g_mutex);
    Listing *l = current(key);
    if (!l) return {};
    if (!l->sortedValid) {
        l->sorted.clear();
        l->sorted.reserve(size_t(l->kinds.size()));
        for (auto it = l->kinds.cbegin(); it != l->kinds.cend(); ++it) l->sorted.emplace_back(it.key(), it.value());
        std::sort(l->sorted.begin(), l->sorted.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        l->sortedValid = true;
    }
    QStringList out;
    for (const auto &[name, kind] : l->sorted) {
        const bool isFolder = kind == Kind::Link ? QFileInfo(key + '/' + name).isDir() : kind == Kind::Folder;
        if (isFolder == folders) out << name;
    }
    return out;
}

void noteCreated(const QString &path) {
    const auto [folder, name] = split(path);
    if (name.isEmpty()) return;
    std::lock_guard lock(g_mutex);
    const auto it = g_listings.find(folder);
    if (it == g_listings.end()) return;
    addName(*it, name, kindOfPath(QFile::encodeName(folder + '/' + name)));
}

void noteRemoved(const QString &path) {
    const auto [folder, name] = split(path);
    if (name.isEmpty()) return;
    std::lock_guard lock(g_mutex);
    const auto it = g_listings.find(folder);
    if (it != g_listings.end()) removeName(*it, name);
    // A removed folder takes the listings of everything beneath it along.
    const QString gone = folder == QLatin1String("/") ? folder + name : folder + '/' + name;
    g_listings.removeIf([&gone](const auto &e) {
        return e.key() == gone || e.key().startsWith(gone + '/');
    });
}

void noteRenamed(const QString &from, const QString &to) {
    noteRemoved(from);
    noteCreated(to);
}

quint64 listingsRead() {
    std::lock_guard lock(g_mutex);
    return g_listingsRead;
}

void clear() {
    std::lock_guard lock(g_mutex);
    g_listings.clear();
}

}  // namespace yarvo::dirindex
