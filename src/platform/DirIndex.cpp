#include "platform/DirIndex.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <dirent.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unordered_map>
#include <utility>
#include <vector>

namespace yarvo::dirindex {
namespace {

enum class Kind : quint8 { File, Folder, Link };
using Visit = std::function<void(QByteArrayView, bool isFolder)>;

struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    qint64 mtimeNs = 0;
    // The modification time can be put back (touch -r, an archiver); the
    // change time cannot, and every entry made, renamed or removed moves it.
    qint64 ctimeNs = 0;
    qint64 size = 0;
    bool operator==(const Stamp &o) const {
        return dev == o.dev && ino == o.ino && mtimeNs == o.mtimeNs && ctimeNs == o.ctimeNs && size == o.size;
    }
    // The latest of the two times: the folder changed no later than this.
    qint64 lastChangeNs() const { return std::max(mtimeNs, ctimeNs); }
};

struct Entry {
    QString name;
    Kind kind;
};

struct Listing {
    Stamp stamp;
    // False when the listing leaves out the names with few spellings, which
    // find() tries one by one: a client folder's years of traffic files.
    bool complete = true;
    // False until a change after this listing could no longer keep its
    // stamp: every use reads it again until then.
    bool trusted = false;
    qint64 seenAt = 0;           // steady clock when this stamp was first seen
    std::vector<Entry> entries;  // sorted by name
    // An incomplete listing's left-out names as bits of their folded hashes:
    // a clear bit shows that no spelling of a name is there without trying
    // each one (a set bit may be another name's, and the spellings are tried).
    std::vector<quint64> leftOut;
    QHash<size_t, QString> byFold;  // hash of a folded name -> its names, in name order, joined by "/"
    quint64 lastUse = 0;
};

// What a trusted listing leaves when the kept listings are full: the folded
// hashes of its names and its left-out bits, under the folder's device and
// inode. It answers only that a name is not there, which is what most lookups
// in thousands of client folders ask (no "UPLOAD" marker, no earlier copy of
// a traffic file); a name it may hold is looked up as without it. It stays
// in step with the program's own changes as a listing does, and any other
// change moves the folder's times away from its stamp.
struct Sketch {
    qint64 mtimeNs = 0;
    qint64 ctimeNs = 0;
    qint64 size = 0;
    bool complete = true;
    std::vector<quint32> folds;  // sorted, one for each name the listing kept
    std::vector<quint64> leftOut;
    quint64 lastUse = 0;
};

struct Inode {
    dev_t dev = 0;
    ino_t ino = 0;
    bool operator==(const Inode &o) const { return dev == o.dev && ino == o.ino; }
};
struct InodeHash {
    size_t operator()(const Inode &i) const { return std::hash<quint64>()(quint64(i.ino) * 31 + quint64(i.dev)); }
};

// The names of every kept listing together: a few MB. The working folder of
// 9,999 clients fits with room for the client folders in recent use.
constexpr qsizetype kMaxNames = 60000;
constexpr qsizetype kMaxFolders = 1024;
// Sketches in 8-byte words, each counted with what it costs besides its
// hashes and bits: 4 MB, room for every client folder of 9,999 clients.
constexpr qsizetype kMaxSketchWords = qsizetype(1) << 19;
constexpr qsizetype kSketchOverheadWords = 28;
// A sketch keeps at most this many words of left-out bits (1,024 bits): a
// client folder's years of traffic files then cost a few spellings tried
// for a new file now and then, never a listing of all of them.
constexpr size_t kSketchMaxLeftOutWords = 16;
// A name with at most this many spellings is found by trying them all.
constexpr int kMaxSpellings = 16;
constexpr qint64 kNs = 1000000000LL;

std::mutex g_mutex;
QHash<QString, Listing> g_listings;
// The keys of g_listings in name order, so that the listings beneath a
// folder lie side by side: a removal finds them without a walk over all.
std::set<QString> g_keys;
qsizetype g_names = 0;
qsizetype g_leftOutWords = 0;
std::unordered_map<Inode, Sketch, InodeHash> g_sketches;
qsizetype g_sketchWords = 0;
quint64 g_useClock = 0;
quint64 g_listingsRead = 0;
quint64 g_spellingsTried = 0;
std::function<qint64()> g_testClock;

QString keyOf(const QString &folder) { return folder.isEmpty() ? QStringLiteral(".") : QDir::cleanPath(folder); }

qint64 readClock(clockid_t id) {
    timespec ts{};
    clock_gettime(id, &ts);
    return qint64(ts.tv_sec) * kNs + ts.tv_nsec;
}
qint64 steadyNs() { return g_testClock ? g_testClock() : readClock(CLOCK_MONOTONIC); }

// File systems with whole-second times wait two seconds; the others stamp
// with the kernel's coarse clock, a few milliseconds.
qint64 tickMargin(const Stamp &s) { return s.mtimeNs % kNs != 0 || s.ctimeNs % kNs != 0 ? kNs / 10 : 2 * kNs; }

// Times stamped by another machine's clock: a file server, a user-space file system.
bool stampedElsewhere(const QByteArray &path) {
    struct statfs fs {};
    if (::statfs(path.constData(), &fs) != 0) return true;
    switch (quint32(fs.f_type)) {
    case 0x6969u:      // NFS
    case 0x517Bu:      // SMB
    case 0xFF534D42u:  // CIFS
    case 0xFE534D42u:  // SMB2
    case 0x65735546u:  // FUSE
    case 0x01021997u:  // 9P
    case 0x00C36400u:  // Ceph
        return true;
    default: return false;
    }
}

bool statFolder(const QString &key, Stamp *s) {
    struct stat st {};
    if (::stat(QFile::encodeName(key).constData(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    s->dev = st.st_dev;
    s->ino = st.st_ino;
    s->mtimeNs = qint64(st.st_mtim.tv_sec) * kNs + st.st_mtim.tv_nsec;
    s->ctimeNs = qint64(st.st_ctim.tv_sec) * kNs + st.st_ctim.tv_nsec;
    s->size = st.st_size;
    return true;
}

Kind kindOfPath(const QByteArray &path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0) return Kind::File;
    if (S_ISDIR(st.st_mode)) return Kind::Folder;
    if (S_ISLNK(st.st_mode)) return Kind::Link;
    return Kind::File;
}

size_t foldHash(const QString &name) { return qHash(name.toCaseFolded()); }

bool byName(const Entry &e, const QString &name) { return e.name < name; }

void addFold(Listing &l, const QString &name) {
    QString &group = l.byFold[foldHash(name)];
    if (group.isEmpty()) {
        group = name;
        return;
    }
    QStringList names = group.split('/');
    names.insert(std::lower_bound(names.begin(), names.end(), name), name);
    group = names.join('/');
}

void removeFold(Listing &l, const QString &name) {
    const auto it = l.byFold.find(foldHash(name));
    if (it == l.byFold.end()) return;
    QStringList names = it->split('/');
    names.removeAll(name);
    if (names.isEmpty())
        l.byFold.erase(it);
    else
        *it = names.join('/');
}

void addName(Listing &l, const QString &name, Kind kind) {
    const auto at = std::lower_bound(l.entries.begin(), l.entries.end(), name, byName);
    if (at != l.entries.end() && at->name == name) {
        at->kind = kind;
        return;
    }
    l.entries.insert(at, Entry{name, kind});
    addFold(l, name);
    ++g_names;
}

void removeName(Listing &l, const QString &name) {
    const auto at = std::lower_bound(l.entries.begin(), l.entries.end(), name, byName);
    if (at == l.entries.end() || at->name != name) return;
    l.entries.erase(at);
    removeFold(l, name);
    --g_names;
}

QHash<QString, Listing>::iterator addListing(const QString &key) {
    g_keys.insert(key);
    return g_listings.insert(key, Listing{});
}

QHash<QString, Listing>::iterator forget(QHash<QString, Listing>::iterator it) {
    g_names -= qsizetype(it->entries.size());
    g_leftOutWords -= qsizetype(it->leftOut.size());
    g_keys.erase(it.key());
    return g_listings.erase(it);
}

// How many spellings of an ASCII name case folding makes equal (the Kelvin
// sign folds to "k", the long s to "s"); 0 for any other name.
int spellingCount(QByteArrayView name) {
    int count = 1;
    for (const char ch : name) {
        const uchar u = uchar(ch);
        if (u >= 128 || u == '/') return 0;
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z')) {
            count *= (u == 'k' || u == 'K' || u == 's' || u == 'S') ? 3 : 2;
            if (count > kMaxSpellings) return kMaxSpellings + 1;
        }
    }
    return count;
}
bool fewSpellings(QByteArrayView name) {
    const int n = spellingCount(name);
    return n > 0 && n <= kMaxSpellings;
}

// The left-out bits: about sixteen for each name, so that one name in
// fifteen or so is tried for nothing; between 256 bits and 128 KiB.
constexpr size_t kMinLeftOutWords = 4;
constexpr size_t kMaxLeftOutWords = size_t(1) << 14;

// A hash of a name with few spellings (plain ASCII) that is the same for
// every spelling of it.
size_t leftOutHash(QByteArrayView name) {
    quint64 h = 1469598103934665603ULL;
    for (const char ch : name) {
        uchar u = uchar(ch);
        if (u >= 'A' && u <= 'Z') u = uchar(u + ('a' - 'A'));
        h = (h ^ u) * 1099511628211ULL;
    }
    return size_t(h ^ (h >> 29));
}

void markLeftOut(Listing &l, size_t hash) {
    if (l.leftOut.empty()) return;
    const size_t bit = hash & (l.leftOut.size() * 64 - 1);
    l.leftOut[bit / 64] |= quint64(1) << (bit % 64);
}

// Whether some spelling of name may be among the names an incomplete
// listing left out.
bool mayBeLeftOut(bool complete, const std::vector<quint64> &leftOut, const QString &name) {
    if (complete) return false;
    if (leftOut.empty()) return true;
    const size_t bit = leftOutHash(QFile::encodeName(name)) & (leftOut.size() * 64 - 1);
    return (leftOut[bit / 64] >> (bit % 64)) & 1;
}
bool mayBeLeftOut(const Listing &l, const QString &name) { return mayBeLeftOut(l.complete, l.leftOut, name); }

quint32 fold32(const QString &name) { return quint32(foldHash(name)); }

qsizetype wordsOf(const Sketch &k) {
    return kSketchOverheadWords + qsizetype(k.folds.size() + 1) / 2 + qsizetype(k.leftOut.size());
}

bool sameTimes(const Sketch &k, const Stamp &s) {
    return k.mtimeNs == s.mtimeNs && k.ctimeNs == s.ctimeNs && k.size == s.size;
}

// Whether some spelling of name (few: it has few spellings) may be in the
// folder a sketch stands for.
bool mayHold(const Sketch &k, const QString &name, bool few) {
    if (std::binary_search(k.folds.begin(), k.folds.end(), fold32(name))) return true;
    return few && mayBeLeftOut(k.complete, k.leftOut, name);
}

// The program's own new name in a sketched folder, or one it removed.
void sketchAdd(Sketch &k, const QString &name) {
    g_sketchWords -= wordsOf(k);
    if (const QByteArray bytes = QFile::encodeName(name); !k.complete && fewSpellings(bytes)) {
        if (!k.leftOut.empty()) {
            const size_t bit = leftOutHash(bytes) & (k.leftOut.size() * 64 - 1);
            k.leftOut[bit / 64] |= quint64(1) << (bit % 64);
        }
    } else {
        const quint32 h = fold32(name);
        k.folds.insert(std::upper_bound(k.folds.begin(), k.folds.end(), h), h);
    }
    g_sketchWords += wordsOf(k);
}
void sketchRemove(Sketch &k, const QString &name) {
    // Left-out bits stay set; a hash goes once for each name removed (two
    // spellings of one name leave two).
    if (!k.complete && fewSpellings(QFile::encodeName(name))) return;
    const auto at = std::lower_bound(k.folds.begin(), k.folds.end(), fold32(name));
    if (at == k.folds.end() || *at != fold32(name)) return;
    g_sketchWords -= wordsOf(k);
    k.folds.erase(at);
    g_sketchWords += wordsOf(k);
}

void eraseSketch(std::unordered_map<Inode, Sketch, InodeHash>::iterator it) {
    g_sketchWords -= wordsOf(it->second);
    g_sketches.erase(it);
}

// Drops the least recently used sketches until they are well within their bound.
void evictSketchesIfFull() {
    if (g_sketchWords <= kMaxSketchWords) return;
    std::vector<std::pair<quint64, Inode>> byUse;
    byUse.reserve(g_sketches.size());
    for (const auto &[inode, k] : g_sketches) byUse.emplace_back(k.lastUse, inode);
    std::sort(byUse.begin(), byUse.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (const auto &[use, inode] : byUse) {
        if (g_sketchWords <= kMaxSketchWords * 3 / 4) break;
        eraseSketch(g_sketches.find(inode));
    }
}

// The sketch of the folder with stamp s, when it is in step with it; a
// sketch of an earlier state of the folder is dropped.
Sketch *sketchInStep(const Stamp &s) {
    const auto it = g_sketches.find(Inode{s.dev, s.ino});
    if (it == g_sketches.end()) return nullptr;
    if (!sameTimes(it->second, s)) {
        eraseSketch(it);
        return nullptr;
    }
    it->second.lastUse = ++g_useClock;
    return &it->second;
}

void dropSketch(const Stamp &s) {
    if (const auto it = g_sketches.find(Inode{s.dev, s.ino}); it != g_sketches.end()) eraseSketch(it);
}

bool readListing(const QString &key, const Stamp &stamp, Listing &out, bool complete, const Visit *visit = nullptr) {
    const qint64 started = readClock(CLOCK_REALTIME);
    const QByteArray base = QFile::encodeName(key) + '/';
    DIR *d = ::opendir(base.constData());
    if (!d) return false;
    std::vector<Entry> entries;
    std::vector<size_t> leftOut;
    while (const dirent *e = ::readdir(d)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        if (visit) {
            bool isFolder = e->d_type == DT_DIR;
            if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN) {
                struct stat st {};
                isFolder = ::stat((base + n).constData(), &st) == 0 && S_ISDIR(st.st_mode);
            }
            (*visit)(QByteArrayView(n), isFolder);
        }
        if (!complete && fewSpellings(QByteArrayView(n))) {
            leftOut.push_back(leftOutHash(QByteArrayView(n)));
            continue;
        }
        Kind kind = Kind::File;
        switch (e->d_type) {
        case DT_DIR: kind = Kind::Folder; break;
        case DT_LNK: kind = Kind::Link; break;
        case DT_UNKNOWN: kind = kindOfPath(base + n); break;
        default: break;
        }
        entries.push_back(Entry{QFile::decodeName(n), kind});
    }
    ::closedir(d);
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) { return a.name < b.name; });
    g_names += qsizetype(entries.size()) - qsizetype(out.entries.size());
    g_leftOutWords -= qsizetype(out.leftOut.size());
    out.entries = std::move(entries);
    out.leftOut.clear();
    if (!complete) {
        size_t words = kMinLeftOutWords;
        while (words < kMaxLeftOutWords && words * 4 < leftOut.size()) words *= 2;
        out.leftOut.assign(words, 0);
        for (const size_t h : leftOut) markLeftOut(out, h);
    }
    g_leftOutWords += qsizetype(out.leftOut.size());
    out.byFold.clear();
    out.byFold.reserve(qsizetype(out.entries.size()));
    for (const Entry &e : out.entries) addFold(out, e.name);
    out.stamp = stamp;
    out.complete = complete;
    // This machine's clock stamped the folder, and its last change lies a
    // tick before this listing: any later change gets a later time.
    out.trusted = started - stamp.lastChangeNs() >= tickMargin(stamp) && !stampedElsewhere(base);
    ++g_listingsRead;
    return true;
}

// The left-out bits count against kMaxNames too, four words as one name.
qsizetype namesAndBits() { return g_names + g_leftOutWords / 4; }

// A listing dropped for room: a trusted one leaves its sketch.
void demote(QHash<QString, Listing>::iterator it) {
    if (it->trusted) {
        Sketch k;
        k.mtimeNs = it->stamp.mtimeNs;
        k.ctimeNs = it->stamp.ctimeNs;
        k.size = it->stamp.size;
        k.complete = it->complete;
        k.folds.reserve(it->entries.size());
        for (const Entry &e : it->entries) k.folds.push_back(fold32(e.name));
        std::sort(k.folds.begin(), k.folds.end());
        k.leftOut = it->leftOut;
        // Folded in halves: a bit set for a name stays set at the bit its
        // hash gives in the smaller set.
        while (k.leftOut.size() > kSketchMaxLeftOutWords) {
            const size_t half = k.leftOut.size() / 2;
            for (size_t w = 0; w < half; ++w) k.leftOut[w] |= k.leftOut[w + half];
            k.leftOut.resize(half);
        }
        k.leftOut.shrink_to_fit();
        k.lastUse = it->lastUse;
        const Inode inode{it->stamp.dev, it->stamp.ino};
        dropSketch(it->stamp);
        g_sketchWords += wordsOf(k);
        g_sketches.emplace(inode, std::move(k));
    }
    forget(it);
}

// Drops the least recently used listings, never keep's, until the names
// and folders kept are well within their bounds; the trusted ones leave
// their sketches.

void evictIfFull(const QString &keep) {
    if (namesAndBits() <= kMaxNames && g_listings.size() <= kMaxFolders) return;
    std::vector<std::pair<quint64, QString>> byUse;
    byUse.reserve(size_t(g_listings.size()));
    for (auto it = g_listings.cbegin(); it != g_listings.cend(); ++it)
        if (it.key() != keep) byUse.emplace_back(it->lastUse, it.key());
    std::sort(byUse.begin(), byUse.end());
    for (const auto &[use, key] : byUse) {
        if (namesAndBits() <= kMaxNames * 3 / 4 && g_listings.size() <= kMaxFolders * 3 / 4) break;
        demote(g_listings.find(key));
    }
    evictSketchesIfFull();
}

// The up-to-date listing of a folder, with every name when complete; nullptr
// when it is no folder. The caller holds g_mutex.
Listing *current(const QString &key, bool complete, const Visit *visit = nullptr) {
    Stamp s;
    auto it = g_listings.find(key);
    if (!statFolder(key, &s)) {
        if (it != g_listings.end()) forget(it);
        return nullptr;
    }
    if (visit || it == g_listings.end() || !(it->stamp == s) || !it->trusted || (complete && !it->complete)) {
        const qint64 now = steadyNs();
        // Seen with this stamp a tick ago and still the same: whatever
        // changed within that tick is in the listing read now, and every
        // change after it gets a new time.
        const bool same = it != g_listings.end() && it->stamp == s;
        const qint64 seenAt = same ? it->seenAt : now;
        // A read a caller asked for (visit) of a listing that was trusted
        // and in step finds what it held: it stays trusted.
        const bool stillTrusted = same && it->trusted;
        // A folder once listed whole stays whole (the working folder): a
        // lookup between two lists must not cost each list a new reading.
        const bool whole = complete || (it != g_listings.end() && it->complete);
        if (it == g_listings.end()) it = addListing(key);
        dropSketch(s);
        if (!readListing(key, s, *it, whole, visit)) {
            forget(it);
            return nullptr;
        }
        it->seenAt = seenAt;
        if (stillTrusted || (same && now - seenAt >= tickMargin(s))) it->trusted = true;
        it->lastUse = ++g_useClock;
        evictIfFull(key);
        it = g_listings.find(key);
    }
    it->lastUse = ++g_useClock;
    return &*it;
}

// A kept listing that is trusted and still matches the folder, else nullptr.
// The caller holds g_mutex.
Listing *trustedListing(const QString &key) {
    const auto it = g_listings.find(key);
    if (it == g_listings.end() || !it->trusted) return nullptr;
    Stamp s;
    if (!statFolder(key, &s) || !(s == it->stamp)) return nullptr;
    it->lastUse = ++g_useClock;
    return &*it;
}

// The sketch of a folder without a trusted listing, when it is in step with
// the folder. The caller holds g_mutex.
Sketch *trustedSketch(const QString &key) {
    if (g_sketches.empty()) return nullptr;
    Stamp s;
    return statFolder(key, &s) ? sketchInStep(s) : nullptr;
}

// Every spelling that case folding makes equal to name, when name is plain
// ASCII with so few letters that trying them costs less than a listing.
// Besides the ASCII letters only the Kelvin sign folds to "k" and the long
// s to "s".
bool spellingsOf(const QString &name, QStringList *out) {
    if (!fewSpellings(QFile::encodeName(name))) return false;
    std::vector<QString> choices;
    choices.reserve(size_t(name.size()));
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        QString alts(c);
        if (c.isLetter()) {
            alts = QString(c.toLower()) + c.toUpper();
            if (u == 'k' || u == 'K') alts += QChar(0x212A);
            if (u == 's' || u == 'S') alts += QChar(0x017F);
        }
        choices.push_back(alts);
    }
    out->clear();
    out->append(QString());
    for (const QString &alts : choices) {
        QStringList next;
        for (const QString &start : std::as_const(*out))
            for (const QChar c : alts) next.append(start + c);
        *out = next;
    }
    return true;
}

// Of spellings (skip known missing), the first by name that exists in the folder.
QString firstExisting(const QString &key, const QStringList &spellings, const QString &skip) {
    QString found;
    const QString base = key + '/';
    for (const QString &s : spellings) {
        if (s == skip || (!found.isEmpty() && s > found)) continue;
        struct stat st {};
        ++g_spellingsTried;
        if (::lstat(QFile::encodeName(base + s).constData(), &st) == 0) found = s;
    }
    return found;
}

QString findIn(const Listing &l, const QString &name) {
    const auto it = l.byFold.constFind(foldHash(name));
    if (it == l.byFold.cend()) return {};
    const QString folded = name.toCaseFolded();
    for (const QString &real : it->split('/'))
        if (real == name) return name;
    for (const QString &real : it->split('/'))
        if (real.toCaseFolded() == folded) return real;
    return {};
}

std::pair<QString, QString> split(const QString &path) {
    const QString clean = keyOf(path);
    const qsizetype slash = clean.lastIndexOf('/');
    if (slash < 0) return {QStringLiteral("."), clean};
    return {slash == 0 ? QStringLiteral("/") : clean.left(slash), clean.mid(slash + 1)};
}

QString withSlash(const QString &folder) { return folder.endsWith('/') ? folder : folder + '/'; }

QString joined(const QString &folder, const QString &name) { return withSlash(folder) + name; }

// The note* work; the caller holds g_mutex.
void addNoted(const QString &folder, const QString &name) {
    const auto it = g_listings.find(folder);
    if (it == g_listings.end()) return;
    if (const QByteArray bytes = QFile::encodeName(name); !it->complete && fewSpellings(bytes)) {
        markLeftOut(*it, leftOutHash(bytes));
        return;
    }
    addName(*it, name, kindOfPath(QFile::encodeName(joined(folder, name))));
}

void removeNoted(const QString &folder, const QString &name) {
    const auto it = g_listings.find(folder);
    if (it != g_listings.end()) removeName(*it, name);
    // A removed folder takes the listings of everything beneath it along:
    // their keys follow its own in name order.
    const QString gone = joined(folder, name);
    if (const auto l = g_listings.find(gone); l != g_listings.end()) forget(l);
    const QString beneath = withSlash(gone);
    for (auto k = g_keys.lower_bound(beneath); k != g_keys.end() && k->startsWith(beneath);) {
        const QString key = *k;
        ++k;
        forget(g_listings.find(key));
    }
}

// How the folder looked before the program's own change: a trusted listing
// or a sketch in step with it, or neither.
struct Look {
    enum { None, Listing, Sketch } held = None;
    Inode inode;
};
Look lookBefore(const QString &folder) {
    if (trustedListing(folder)) return {Look::Listing, {}};
    if (g_sketches.empty()) return {};
    Stamp s;
    if (statFolder(folder, &s) && sketchInStep(s)) return {Look::Sketch, Inode{s.dev, s.ino}};
    return {};
}

// After the program's own change (the names already noted in a listing;
// a sketch gets them here): the folder's new stamp is the listing's, or the
// sketch's.
void adopt(const QString &folder, const Look &before, const QString &gone, const QString &made) {
    if (before.held == Look::Listing) {
        const auto it = g_listings.find(folder);
        if (it == g_listings.end()) return;
        Stamp s;
        if (statFolder(folder, &s))
            it->stamp = s;
        else
            forget(it);
        return;
    }
    if (before.held != Look::Sketch) return;
    const auto it = g_sketches.find(before.inode);
    if (it == g_sketches.end()) return;
    Stamp s;
    if (!statFolder(folder, &s) || !(Inode{s.dev, s.ino} == before.inode)) {
        eraseSketch(it);
        return;
    }
    if (!gone.isEmpty()) sketchRemove(it->second, gone);
    if (!made.isEmpty()) sketchAdd(it->second, made);
    it->second.mtimeNs = s.mtimeNs;
    it->second.ctimeNs = s.ctimeNs;
    it->second.size = s.size;
}

}  // namespace

QString find(const QString &folder, const QString &name) {
    if (name.isEmpty()) return {};
    const QString key = keyOf(folder);
    // The exact spelling is the usual case and the one preferred: one stat.
    struct stat st {};
    if (::lstat(QFile::encodeName(key + '/' + name).constData(), &st) == 0) return name;
    std::lock_guard lock(g_mutex);
    const bool few = fewSpellings(QFile::encodeName(name));
    // A name with few spellings is tried spelling by spelling unless the
    // listing shows that none of them was left out of it.
    const Listing *kept = trustedListing(key);
    if (kept && (!few || !mayBeLeftOut(*kept, name))) return findIn(*kept, name);
    // No listing kept: the folder's sketch may show that no spelling is there.
    if (const Sketch *k = kept ? nullptr : trustedSketch(key); k && !mayHold(*k, name, few)) return {};
    if (QStringList spellings; few && spellingsOf(name, &spellings)) return firstExisting(key, spellings, name);
    // Only the names with many spellings are kept for this: a folder's years
    // of traffic files cost neither memory nor time here.
    const Listing *l = current(key, false);
    return l ? findIn(*l, name) : QString();
}

QStringList findAll(const QString &folder, const QString &name, bool folders) {
    if (name.isEmpty()) return {};
    const QString key = keyOf(folder);
    QStringList candidates;
    {
        std::lock_guard lock(g_mutex);
        const bool few = fewSpellings(QFile::encodeName(name));
        const Listing *l = trustedListing(key);
        if (const Sketch *k = l ? nullptr : trustedSketch(key); k && !mayHold(*k, name, few)) return {};
        if (!(l && (l->complete || !few)) && !few) l = current(key, false);
        if (l && (!few || !mayBeLeftOut(*l, name))) {
            const auto it = l->byFold.constFind(foldHash(name));
            const QString folded = name.toCaseFolded();
            if (it != l->byFold.cend())
                for (const QString &real : it->split('/'))
                    if (real.toCaseFolded() == folded) candidates << real;
        } else if (QStringList spellings; few && spellingsOf(name, &spellings)) {
            const QString base = key + '/';
            for (const QString &s : spellings) {
                struct stat st {};
                ++g_spellingsTried;
                if (::lstat(QFile::encodeName(base + s).constData(), &st) == 0) candidates << s;
            }
        }
    }
    QStringList out;
    for (const QString &c : std::as_const(candidates))
        if (QFileInfo(joined(key, c)).isDir() == folders) out << c;
    std::sort(out.begin(), out.end());
    return out;
}

bool readEach(const QString &folder, const std::function<void(QByteArrayView, bool isFolder)> &visit) {
    const QString key = keyOf(folder);
    std::lock_guard lock(g_mutex);
    // A whole listing in step with the folder (the working folder) holds
    // every entry already.
    if (const Listing *l = trustedListing(key); l && l->complete) {
        for (const Entry &e : l->entries) {
            const bool isFolder =
                e.kind == Kind::Link ? QFileInfo(joined(key, e.name)).isDir() : e.kind == Kind::Folder;
            visit(QFile::encodeName(e.name), isFolder);
        }
        return true;
    }
    return current(key, false, &visit) != nullptr;
}

QStringList names(const QString &folder, bool folders, const std::function<bool(const QString &)> &keep) {
    const QString key = keyOf(folder);
    std::lock_guard lock(g_mutex);
    const Listing *l = current(key, true);
    if (!l) return {};
    QStringList out;
    for (const Entry &e : l->entries) {
        if (keep && !keep(e.name)) continue;
        const bool isFolder = e.kind == Kind::Link ? QFileInfo(joined(key, e.name)).isDir() : e.kind == Kind::Folder;
        if (isFolder == folders) out << e.name;
    }
    return out;
}

bool created(const QString &path, const std::function<bool()> &op) {
    const auto [folder, name] = split(path);
    std::lock_guard lock(g_mutex);
    const Look before = name.isEmpty() ? Look{} : lookBefore(folder);
    if (!op()) return false;
    if (name.isEmpty()) return true;
    addNoted(folder, name);
    adopt(folder, before, {}, name);
    return true;
}

bool removed(const QString &path, const std::function<bool()> &op) {
    const auto [folder, name] = split(path);
    std::lock_guard lock(g_mutex);
    const Look before = name.isEmpty() ? Look{} : lookBefore(folder);
    if (!op()) return false;
    if (name.isEmpty()) return true;
    removeNoted(folder, name);
    adopt(folder, before, name, {});
    return true;
}

bool renamed(const QString &from, const QString &to, const std::function<bool()> &op) {
    const auto [fromFolder, fromName] = split(from);
    const auto [toFolder, toName] = split(to);
    std::lock_guard lock(g_mutex);
    const Look fromBefore = fromName.isEmpty() ? Look{} : lookBefore(fromFolder);
    const Look toBefore = toFolder == fromFolder ? fromBefore : toName.isEmpty() ? Look{} : lookBefore(toFolder);
    if (!op()) return false;
    if (fromName.isEmpty() || toName.isEmpty()) return true;
    removeNoted(fromFolder, fromName);
    addNoted(toFolder, toName);
    if (toFolder == fromFolder) {
        adopt(fromFolder, fromBefore, fromName, toName);
    } else {
        adopt(fromFolder, fromBefore, fromName, {});
        adopt(toFolder, toBefore, {}, toName);
    }
    return true;
}

void noteCreated(const QString &path) {
    const auto [folder, name] = split(path);
    if (name.isEmpty()) return;
    std::lock_guard lock(g_mutex);
    addNoted(folder, name);
}

void noteRemoved(const QString &path) {
    const auto [folder, name] = split(path);
    if (name.isEmpty()) return;
    std::lock_guard lock(g_mutex);
    removeNoted(folder, name);
}

void noteRenamed(const QString &from, const QString &to) {
    noteRemoved(from);
    noteCreated(to);
}

quint64 listingsRead() {
    std::lock_guard lock(g_mutex);
    return g_listingsRead;
}

quint64 spellingsTried() {
    std::lock_guard lock(g_mutex);
    return g_spellingsTried;
}

quint64 namesKept() {
    std::lock_guard lock(g_mutex);
    return quint64(g_names);
}

void clear() {
    std::lock_guard lock(g_mutex);
    g_listings.clear();
    g_keys.clear();
    g_names = 0;
    g_leftOutWords = 0;
    g_sketches.clear();
    g_sketchWords = 0;
}

void setClockForTests(std::function<qint64()> steadyNs) {
    std::lock_guard lock(g_mutex);
    g_testClock = std::move(steadyNs);
}

}  // namespace yarvo::dirindex
