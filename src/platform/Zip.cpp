/*
 * Builds ZIP archives in memory and lists, reads or unpacks existing ones through libzip.
 * ZipWriter gathers entries from masks, single files or byte arrays; commit or stage then closes
 * the archive once and passes its bytes on to disk. Reading goes through ReadArchive, which hands
 * entries out in blocks and charges them to a budget taken from one process-wide size limit. Both
 * extraction functions write temporaries first, flush them together and then rename. On a failed
 * rename extractZip puts back what it replaced, while extractZipEach reports the entry and goes
 * on.
 */
#include "platform/Zip.h"

#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace yarvo {
namespace {

// Code page 437, bytes 0x80..0xFF.
const char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Both the check of declared sizes and the budget of bytes really unpacked start from this value.
qint64 g_sizeLimit = kDefaultZipSizeLimit;
std::function<void(const QString &)> g_replaceHook;

QString libzipError(zip_t *za) { return QString::fromLocal8Bit(zip_strerror(za)); }

// For a failed zip_open, which leaves no archive handle to ask. The text belongs to the error
// object, so it is copied before zip_error_fini.
QString libzipError(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    const QString text = QString::fromLocal8Bit(zip_error_strerror(&e));
    zip_error_fini(&e);
    return text;
}

// An archive opened for reading; closed (discarding nothing) on scope exit.
class ReadArchive {
public:
    explicit ReadArchive(const QString &path) : path_(path) {
        // Gives a missing path or a folder a plain message of its own before libzip is asked.
        if (!QFileInfo(path).isFile()) throw ZipError(QStringLiteral("No existe el archivo ZIP %1").arg(path));
        int err = 0;
        za_ = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &err);
        if (!za_) throw ZipError(QStringLiteral("No se pudo abrir el archivo ZIP %1: %2").arg(path, libzipError(err)));
    }
    // An archive held in memory; label names it in messages. The bytes must
    // outlive the object.
    ReadArchive(const QByteArray &bytes, const QString &label) : path_(label) {
        zip_error_t error;
        zip_error_init(&error);
        // The 0 tells libzip not to free the bytes, which remain the caller's. A successful open
        // hands the source to the archive; after a failed one it is still ours, hence the
        // zip_source_free below.
        zip_source_t *src = zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (src) {
            za_ = zip_open_from_source(src, ZIP_RDONLY, &error);
            if (!za_) zip_source_free(src);
        }
        const QString why = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        // Reached with za_ null both when the source could not be made and when the open failed;
        // the error object holds the reason in either case.
        if (!za_) throw ZipError(QStringLiteral("No se pudo abrir el archivo ZIP %1: %2").arg(label, why));
    }
    ~ReadArchive() {
        if (za_) zip_discard(za_);
    }
    // The destructor discards za_, so a copy would discard the same handle twice.
    ReadArchive(const ReadArchive &) = delete;
    ReadArchive &operator=(const ReadArchive &) = delete;

    qint64 count() const { return zip_get_num_entries(za_, 0); }

    QString name(qint64 i) const {
        // STRICT: the UTF-8 flag decides; otherwise CP437, handed back as UTF-8.
        const char *n = zip_get_name(za_, zip_uint64_t(i), ZIP_FL_ENC_STRICT);
        if (!n) throw ZipError(QStringLiteral("Archivo ZIP dañado %1: %2").arg(path_, libzipError(za_)));
        return QString::fromUtf8(n);
    }

    // An entry without a known size gets 0, and stream then rejects it at its first byte. Folders
    // are recognised only by a trailing slash or backslash in the name.
    ZipEntryInfo info(qint64 i) const {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za_, zip_uint64_t(i), 0, &st) != 0)
            throw ZipError(QStringLiteral("Archivo ZIP dañado %1: %2").arg(path_, libzipError(za_)));
        ZipEntryInfo e;
        e.name = name(i);
        e.size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : 0;
        if (st.valid & ZIP_STAT_MTIME) e.modified = QDateTime::fromSecsSinceEpoch(qint64(st.mtime));
        e.isFolder = e.name.endsWith('/') || e.name.endsWith('\\');
        return e;
    }

    [[noreturn]] void refuse(const QString &why) const {
        throw ZipError(QStringLiteral("%1 no es un archivo ZIP válido: %2").arg(path_, why));
    }

    // Refuses, before anything is read or written, an archive whose headers
    // claim more than the limit in all or an implausible compression ratio.
    void checkDeclaredSizes() const {
        const qint64 limit = zipSizeLimit();
        qint64 total = 0;
        for (qint64 i = 0; i < count(); ++i) {
            zip_stat_t st;
            zip_stat_init(&st);
            if (zip_stat_index(za_, zip_uint64_t(i), 0, &st) != 0)
                throw ZipError(QStringLiteral("Archivo ZIP dañado %1: %2").arg(path_, libzipError(za_)));
            if (!(st.valid & ZIP_STAT_SIZE)) continue;
            // Clamping to limit + 1 keeps a huge unsigned size from turning negative and the
            // running total from overflowing, yet still exceeds the limit. With a limit of 100, a
            // declared size of 2^63 counts as 101.
            const qint64 size = st.size > zip_uint64_t(limit) ? limit + 1 : qint64(st.size);
            // Without a known packed size the entry counts as stored uncompressed, so the ratio
            // test below cannot trip on it.
            const qint64 packed = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : size;
            // Small entries are exempt, since short repetitive data can compress very well. Above
            // the threshold, a packed size of 0 is refused whatever the ratio allowed.
            if (size > kZipRatioCheckedFrom && size > kZipMaxRatio * packed)
                refuse(QStringLiteral("la entrada %1 declara %2 bytes comprimidos en %3")
                           .arg(name(i))
                           .arg(size)
                           .arg(packed));
            total += size;
            // A total equal to the limit still passes. Testing after each addition keeps total at
            // or below the limit when the next size is added.
            if (total > limit) refuse(QStringLiteral("su contenido declarado supera el límite de %1 bytes").arg(limit));
        }
    }

    // Reads entry i a block at a time into sink, counting the bytes against
    // budget (what the whole operation may still produce) and the entry's
    // declared size; the end of the entry is reached, where its CRC is checked.
    template <typename Sink>
    void stream(qint64 i, qint64 &budget, Sink &&sink) const {
        const ZipEntryInfo e = info(i);
        zip_file_t *f = zip_fopen_index(za_, zip_uint64_t(i), 0);
        if (!f)
            throw ZipError(
                QStringLiteral("No se pudo leer la entrada %1 de %2: %3").arg(e.name, path_, libzipError(za_)));
        // Closes the entry on each way out, including an exception thrown by sink.
        std::unique_ptr<zip_file_t, decltype(&zip_fclose)> guard(f, &zip_fclose);
        QByteArray block(64 * 1024, Qt::Uninitialized);
        qint64 got = 0;
        for (;;) {
            const zip_int64_t n = zip_fread(f, block.data(), zip_uint64_t(block.size()));
            if (n < 0)
                throw ZipError(QStringLiteral("No se pudo leer la entrada %1 de %2: %3")
                                   .arg(e.name, path_, QString::fromLocal8Bit(zip_file_strerror(f))));
            if (n == 0) break;
            // The counters move before sink is called, so a block that breaks the budget or the
            // declared size is never delivered. Earlier blocks already were, so callers must be
            // ready to drop partial output.
            got += n;
            budget -= n;
            if (budget < 0) refuse(QStringLiteral("su contenido supera el límite de %1 bytes").arg(zipSizeLimit()));
            if (got > e.size)
                throw ZipError(QStringLiteral("No se pudo leer la entrada %1 de %2: %3")
                                   .arg(e.name, path_, QStringLiteral("tamaño inconsistente")));
            sink(block.constData(), qint64(n));
        }
        // Catches the entry that ends early; the test inside the loop catches the one that runs
        // long.
        if (got != e.size)
            throw ZipError(QStringLiteral("No se pudo leer la entrada %1 de %2: %3")
                               .arg(e.name, path_, QStringLiteral("tamaño inconsistente")));
    }

    // The declared sizes of the whole archive are checked, even though one entry is read, so an
    // oversized neighbour makes this fail too.
    QByteArray read(qint64 i) const {
        checkDeclaredSizes();
        qint64 budget = zipSizeLimit();
        QByteArray data;
        stream(i, budget, [&](const char *p, qint64 n) { data.append(p, n); });
        return data;
    }

private:
    QString path_;
    zip_t *za_ = nullptr;
};

bool maskMatches(const QStringList &masks, const QString &name) {
    for (const QString &m : masks) {
        // The converted pattern is anchored at both ends, so "*.txt" does not match "a.txt.bak".
        // An empty mask list matches nothing.
        const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(m),
                                    QRegularExpression::CaseInsensitiveOption);
        if (re.match(name).hasMatch()) return true;
    }
    return false;
}

}  // namespace

// Gives one byte for each UTF-16 unit. Units below 0x80 pass unchanged; the others are searched in
// the table, and their index plus 0x80 is the byte. 0x00E9 is at index 2 and becomes 0x82.
QByteArray toCp437(const QString &text) {
    QByteArray out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        if (u < 0x80) {
            out.append(char(u));
            continue;
        }
        // Stays in place for a character the table lacks. The conversion therefore loses
        // information, and different names can end up as the same bytes.
        char b = '_';
        for (int i = 0; i < 128; ++i)
            if (kCp437High[i] == u) {
                b = char(0x80 + i);
                break;
            }
        out.append(b);
    }
    return out;
}

QString fromCp437(const QByteArray &bytes) {
    QString out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        // Where char is signed, bytes from 0x80 up would be negative; the cast makes 0x82 give
        // table index 2.
        const unsigned char b = static_cast<unsigned char>(ch);
        out.append(b < 0x80 ? QChar(b) : QChar(kCp437High[b - 0x80]));
    }
    return out;
}

QString zipEntryBaseName(const QString &entryName) {
    // lastIndexOf returns -1 when nothing is found, so a name without separators is returned
    // whole. For "a/b\c.txt" the cut is 3 and the result "c.txt"; a name ending in a separator
    // gives an empty string.
    const qsizetype cut = std::max(entryName.lastIndexOf('/'), entryName.lastIndexOf('\\'));
    return entryName.mid(cut + 1);
}

// Accepts only relative names that end in a file name. The extraction functions skip and report
// entries that fail this test, while addFile and addData throw.
bool isSafeZipEntryName(const QString &entryName) {
    if (entryName.isEmpty()) return false;
    for (QChar c : entryName)
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    // With backslashes turned into slashes, the tests below see "..\x" and "../x" alike.
    const QString n = QString(entryName).replace('\\', '/');
    if (n.startsWith('/')) return false;
    if (n.size() >= 2 && n[1] == ':') return false;  // "C:..."
    // Whole components are compared, so "a/../b" is refused but "a..b" is accepted.
    for (const QString &part : n.split('/'))
        if (part == QLatin1String("..")) return false;
    const QString base = zipEntryBaseName(n);
    return !base.isEmpty() && base != QLatin1String(".");
}

// ---------------------------------------------------------------- writing

struct ZipWriter::Impl {
    QString archivePath;
    QString baseFolder;
    // Holds a reference of our own besides the one za takes, which lets finish read the result
    // after zip_close has dropped the archive's.
    zip_source_t *buffer = nullptr;
    // Null once finish has closed or discarded the archive; the destructor relies on that.
    zip_t *za = nullptr;
    QSet<QString> names;                     // added entry names, lower case
    QHash<QString, QStringList> subfolders;  // read once per archive, whatever the number of masks
    // addMasks' masks, and the files of each folder that match them: one
    // read of a folder serves them all.
    QStringList scanMasks;
    // scanned[folder][i] holds the files that match scanMasks[i], so it is valid only for that
    // mask list and is cleared with it.
    QHash<QString, std::vector<QStringList>> scanned;

    // During addMasks the first request for a folder reads it for all masks at once and keeps its
    // subfolders as well. A mask outside that list, as in a lone addMask, causes a direct listing.
    QStringList filesMatching(const QString &folder, const QString &mask) {
        const qsizetype i = scanMasks.indexOf(mask);
        if (i < 0) return listNoCase(folder, mask);
        if (!scanned.contains(folder)) {
            QStringList subs;
            scanned.insert(folder, listNoCaseEach(folder, scanMasks, &subs));
            subfolders.insert(folder, subs);
        }
        return scanned.value(folder)[size_t(i)];
    }
    int count = 0;
    bool finished = false;
    QHash<QString, QString> substitutes;  // entry name (lower case) -> the file that gives its contents

    QByteArray finish();  // closes the archive; its bytes

    void fail(const QString &what) {
        throw ZipError(QStringLiteral("Error al crear el archivo ZIP %1: %2").arg(archivePath, what));
    }

    // Takes over src: libzip owns it once zip_file_add succeeds, and it is freed here when that
    // fails. The name is recorded and counted only after every step has succeeded.
    void addSource(const QString &entryName, zip_source_t *src, const QDateTime &modified) {
        // Entries are stored with forward slashes whichever separator the caller used.
        const QByteArray raw = toCp437(QString(entryName).replace('\\', '/'));
        const zip_int64_t idx = zip_file_add(za, raw.constData(), src, ZIP_FL_ENC_CP437);
        if (idx < 0) {
            zip_source_free(src);
            fail(QStringLiteral("%1 (%2)").arg(entryName, libzipError(za)));
        }
        // Level 1 is deflate's fastest setting, trading archive size for speed.
        if (zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 1) != 0)
            fail(QStringLiteral("%1 (%2)").arg(entryName, libzipError(za)));
        if (modified.isValid() &&
            zip_file_set_mtime(za, zip_uint64_t(idx), time_t(modified.toSecsSinceEpoch()), 0) != 0)
            fail(QStringLiteral("%1 (%2)").arg(entryName, libzipError(za)));
        names.insert(entryName.toLower());
        ++count;
    }

    void addPath(const QString &path, const QString &entryName) {
        // A repeated name is skipped without an error, so the first file added under it wins.
        if (names.contains(entryName.toLower())) return;
        // A substitute provides the contents and, through fi below, the modification time; the
        // entry keeps its own name.
        const QString fullPath = substitutes.value(entryName.toLower(), path);
        const QFileInfo fi(fullPath);
        if (!fi.isFile() || !fi.isReadable()) fail(QStringLiteral("no se puede leer %1").arg(fullPath));
        // Start 0 and length -1 mean the whole file. libzip reads it only when the archive is
        // closed, so the file must stay in place until commit or stage.
        zip_source_t *src = zip_source_file(za, QFile::encodeName(fullPath).constData(), 0, -1);
        if (!src) fail(QStringLiteral("%1 (%2)").arg(fullPath, libzipError(za)));
        addSource(entryName, src, fi.lastModified());
    }

    // Returns how many entries this call and its recursion added. prefix is the path inside the
    // archive, empty or ending in '/', so the file "a.txt" in subfolder "sub" becomes "sub/a.txt".
    int addFolder(const QString &folder, const QString &prefix, const QString &mask, bool recurse) {
        int added = 0;
        const QString archiveAbs = QFileInfo(archivePath).absoluteFilePath();
        for (const QString &name : filesMatching(folder, mask)) {
            if (isOwnTemporaryName(name)) continue;  // an unfinished write, never published
            const QString full = withTrailingSlash(folder) + name;
            // The archive may lie in the folder being packed; an earlier version of it must not
            // become an entry.
            if (QFileInfo(full).absoluteFilePath() == archiveAbs) continue;
            const QString entry = prefix + name;
            // Checked here as well as in addPath, so that a file already taken by an earlier mask
            // is not counted again.
            if (names.contains(entry.toLower())) continue;
            addPath(full, entry);
            ++added;
        }
        if (recurse) {
            // addMask alone fills this cache too, and it lasts as long as the writer: subfolders
            // created after the first read are not noticed.
            if (!subfolders.contains(folder)) subfolders.insert(folder, readSubfolders(folder));
            const QStringList subs = subfolders.value(folder);  // a copy: the walk below adds to the cache
            for (const QString &sub : subs) {
                const QString full = withTrailingSlash(folder) + sub;
                if (QFileInfo(full).isSymLink()) continue;  // no loops, nothing from outside
                added += addFolder(full, prefix + sub + '/', mask, true);
            }
        }
        return added;
    }
};

// The archive grows in a memory buffer, so archivePath is not touched until commit or stage.
ZipWriter::ZipWriter(const QString &archivePath, const QString &baseFolder) : d(new Impl) {
    d->archivePath = archivePath;
    d->baseFolder = withTrailingSlash(baseFolder);
    zip_error_t err;
    zip_error_init(&err);
    d->buffer = zip_source_buffer_create(nullptr, 0, 0, &err);
    if (!d->buffer) {
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&err));
        zip_error_fini(&err);
        d->fail(text);
    }
    zip_source_keep(d->buffer);  // the bytes stay ours after zip_close
    d->za = zip_open_from_source(d->buffer, ZIP_TRUNCATE, &err);
    if (!d->za) {
        const QString text = QString::fromLocal8Bit(zip_error_strerror(&err));
        zip_error_fini(&err);
        zip_source_free(d->buffer);
        d->buffer = nullptr;
        d->fail(text);
    }
    zip_error_fini(&err);
}

// An unfinished archive is discarded before our reference to its buffer is dropped. After finish
// za is null and only the buffer is left to free.
ZipWriter::~ZipWriter() {
    if (d->za) zip_discard(d->za);
    if (d->buffer) zip_source_free(d->buffer);
}

// Files already added under the same name, in any case, are skipped and left out of the returned
// count.
int ZipWriter::addMask(const QString &mask, bool includeSubfolders) {
    if (d->finished) d->fail(QStringLiteral("el archivo ya fue cerrado"));
    if (!QFileInfo(d->baseFolder).isDir()) d->fail(QStringLiteral("no existe la carpeta %1").arg(d->baseFolder));
    return d->addFolder(d->baseFolder, QString(), mask, includeSubfolders);
}

int ZipWriter::addMasks(const QStringList &masks, bool includeSubfolders, const FolderScan &base) {
    // base.files is indexed by the position of the mask, so a list of another length would pair
    // masks with the wrong files or be read past its end.
    if (base.files.size() != size_t(masks.size())) d->fail(QStringLiteral("lectura de carpeta incompleta"));
    d->scanned.insert(d->baseFolder, base.files);
    d->subfolders.insert(d->baseFolder, base.subfolders);
    return addMasks(masks, includeSubfolders);
}

// The base folder's read may have been given (the overload above): it stays
// until these masks are done.
int ZipWriter::addMasks(const QStringList &masks, bool includeSubfolders) {
    // A local object does the clearing so that it also happens when addMask throws; listings left
    // behind would be matched against the next call's masks.
    struct Done {
        Impl &d;
        ~Done() {
            d.scanMasks.clear();
            d.scanned.clear();
        }
    } done{*d};
    d->scanMasks = masks;
    int added = 0;
    for (const QString &m : masks) added += addMask(m, includeSubfolders);
    return added;
}

void ZipWriter::addFile(const QString &relativeName) {
    if (d->finished) d->fail(QStringLiteral("el archivo ya fue cerrado"));
    if (!isSafeZipEntryName(relativeName)) d->fail(QStringLiteral("nombre no válido %1").arg(relativeName));
    // The file is looked up without regard to case, but the entry keeps the spelling of
    // relativeName.
    d->addPath(resolvePathNoCase(d->baseFolder, relativeName), relativeName);
}

void ZipWriter::addData(const QString &entryName, const QByteArray &data, const QDateTime &modified) {
    if (d->finished) d->fail(QStringLiteral("el archivo ya fue cerrado"));
    if (!isSafeZipEntryName(entryName)) d->fail(QStringLiteral("nombre no válido %1").arg(entryName));
    // Unlike addFile, which lets a repeated name pass, this reports it: the data given would
    // otherwise be lost unnoticed.
    if (d->names.contains(entryName.toLower())) d->fail(QStringLiteral("entrada repetida %1").arg(entryName));
    zip_error_t err;
    zip_error_init(&err);
    // The source copies nothing: keep the bytes alive in a heap copy freed by libzip.
    void *copy = malloc(size_t(std::max<qsizetype>(data.size(), 1)));
    // At least one byte is requested above because malloc(0) may return null, which here would
    // look like a lack of memory.
    if (!copy) d->fail(QStringLiteral("memoria insuficiente"));
    memcpy(copy, data.constData(), size_t(data.size()));
    zip_source_t *src = zip_source_buffer_create(copy, zip_uint64_t(data.size()), 1, &err);
    zip_error_fini(&err);
    // libzip frees the copy only once a source exists, so after a failure it is still ours to
    // free.
    if (!src) {
        free(copy);
        d->fail(entryName);
    }
    d->addSource(entryName, src, modified.isValid() ? modified : QDateTime::currentDateTime());
}

int ZipWriter::entryCount() const { return d->count; }

// Can run once per writer, and no entry can be added afterwards. It leaves count alone, so
// entryCount still answers after a commit.
QByteArray ZipWriter::Impl::finish() {
    if (finished) fail(QStringLiteral("el archivo ya fue cerrado"));
    // Set before the close, so that a failed close also bars a second attempt.
    finished = true;
    const bool empty = count == 0;
    if (zip_close(za) != 0) {
        const QString text = libzipError(za);
        // A failed zip_close leaves the archive open. It is discarded here and the pointer
        // cleared, or the destructor would discard it again.
        zip_discard(za);
        za = nullptr;
        fail(text);
    }
    za = nullptr;
    // libzip writes nothing for an archive without entries; an empty ZIP
    // is just its end-of-central-directory record.
    if (empty) return QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0');
    QByteArray bytes;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_open(buffer) < 0) fail(QStringLiteral("no se pudo leer el resultado"));
    if (zip_source_stat(buffer, &st) < 0 || !(st.valid & ZIP_STAT_SIZE)) {
        zip_source_close(buffer);
        fail(QStringLiteral("no se pudo leer el resultado"));
    }
    bytes.resize(qsizetype(st.size));
    zip_int64_t got = 0;
    // One read may return fewer bytes than asked, so the loop goes on from got; stopping early on
    // 0 or an error is caught by the comparison below.
    while (got < zip_int64_t(st.size)) {
        const zip_int64_t n = zip_source_read(buffer, bytes.data() + got, st.size - zip_uint64_t(got));
        if (n <= 0) break;
        got += n;
    }
    zip_source_close(buffer);
    if (got != zip_int64_t(st.size)) fail(QStringLiteral("no se pudo leer el resultado"));
    return bytes;
}

// Disk errors arrive as FileError and leave as ZipError naming the archive, so callers need to
// handle a single type.
void ZipWriter::commit() {
    const QByteArray bytes = d->finish();
    try {
        writeFileAtomic(d->archivePath, bytes);
    } catch (const FileError &e) {
        d->fail(e.message());
    }
}

// Ends the writer as commit does, but the file prepared for archivePath is handed to keepAs with
// stagedPath instead of being written through writeFileAtomic.
void ZipWriter::stage(const QString &stagedPath) {
    const QByteArray bytes = d->finish();
    try {
        AtomicFile f(d->archivePath);
        f.write(bytes);
        f.keepAs(stagedPath);
    } catch (const FileError &e) {
        d->fail(e.message());
    }
}

// Must be called before the entry is added, since addPath looks it up at that moment. relativeName
// has to equal the full entry name apart from case, for example "sub/a.txt". Data given to addData
// is not affected.
void ZipWriter::substitute(const QString &relativeName, const QString &sourcePath) {
    d->substitutes.insert(relativeName.toLower(), sourcePath);
}

// Nothing is committed when a mask fails, because the exception leaves before commit. Masks that
// match no file still produce a valid empty archive.
int createZip(const QString &archivePath, const QString &baseFolder, const QStringList &masks, bool includeSubfolders) {
    ZipWriter w(archivePath, baseFolder);
    w.addMasks(masks, includeSubfolders);
    w.commit();
    return w.entryCount();
}

// ---------------------------------------------------------------- reading

QList<ZipEntryInfo> listZip(const QString &archivePath) {
    ReadArchive a(archivePath);
    QList<ZipEntryInfo> out;
    for (qint64 i = 0; i < a.count(); ++i) out << a.info(i);
    return out;
}

QStringList zipEntryNames(const QString &archivePath) {
    ReadArchive a(archivePath);
    QStringList out;
    for (qint64 i = 0; i < a.count(); ++i) out << a.name(i);
    return out;
}

// Compares the full stored name, so "a.txt" does not find "sub/a.txt". An archive that cannot be
// opened throws instead of returning false.
bool zipHasEntry(const QString &archivePath, const QString &entryName) {
    for (const QString &n : zipEntryNames(archivePath))
        if (n.compare(entryName, Qt::CaseInsensitive) == 0) return true;
    return false;
}

namespace {
// When several entries differ only in case, the first in archive order is returned.
QByteArray readEntry(const ReadArchive &a, const QString &label, const QString &entryName) {
    for (qint64 i = 0; i < a.count(); ++i)
        if (a.name(i).compare(entryName, Qt::CaseInsensitive) == 0) return a.read(i);
    throw ZipError(QStringLiteral("El archivo ZIP %1 no contiene %2").arg(label, entryName));
}
// The folders a batch of rewrites lies in (most often one), each opened
// before its files are written, so that the flush reports a write-back
// error of theirs whenever it happened.
class BatchFlush {
public:
    BatchFlush() = default;
    // The destructor closes the descriptors, so a copy would close them twice.
    BatchFlush(const BatchFlush &) = delete;
    BatchFlush &operator=(const BatchFlush &) = delete;
    ~BatchFlush() {
        for (const Folder &f : folders_)
            if (f.fd >= 0) ::close(f.fd);
    }
    void add(const QString &folder) {
        for (const Folder &f : folders_)
            if (f.path == folder) return;
        // A failed open is not an error: the folder is kept with fd -1, for which data falls back
        // to a full sync and names does nothing.
        folders_.push_back({folder, ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)});
    }
    // Writes the data of every file of their file systems to disk, once for
    // each file system. Throws FileError.
    void data() {
        // Device numbers already flushed; two folders on the same file system need one syncfs
        // between them.
        std::vector<dev_t> done;
        for (const Folder &f : folders_) {
            struct stat st {};
            if (f.fd < 0 || ::fstat(f.fd, &st) != 0) {
                ::sync();  // no handle on it: everything goes, as before a shutdown
                continue;
            }
            if (std::find(done.begin(), done.end(), st.st_dev) != done.end()) continue;
            if (::syncfs(f.fd) != 0)
                throw FileError(QStringLiteral("Error de escritura en %1: %2")
                                    .arg(f.path, QString::fromLocal8Bit(strerror(errno))));
            done.push_back(st.st_dev);
        }
    }
    // Makes the renames into the folders durable; a folder that cannot be
    // synced is no error.
    void names() {
        for (const Folder &f : folders_)
            if (f.fd >= 0) ::fsync(f.fd);
    }

private:
    struct Folder {
        QString path;
        int fd;
    };
    std::vector<Folder> folders_;
};

}  // namespace

QByteArray readZipEntry(const QString &archivePath, const QString &entryName) {
    return readEntry(ReadArchive(archivePath), archivePath, entryName);
}

QByteArray readZipEntryFromBytes(const QByteArray &archive, const QString &label, const QString &entryName) {
    return readEntry(ReadArchive(archive, label), label, entryName);
}

// Unpacks the entries whose base name matches a mask straight into targetFolder, dropping their
// stored folders. Until the replace loop begins, an exception leaves the existing files alone, as
// only temporaries have been written.
ZipExtractResult extractZip(const QString &archivePath, const QString &targetFolder, const QStringList &masks) {
    ReadArchive a(archivePath);
    if (!QFileInfo(targetFolder).isDir())
        throw ZipError(QStringLiteral("No existe la carpeta de destino %1").arg(targetFolder));
    a.checkDeclaredSizes();
    struct Staged {
        QString base;
        QDateTime modified;
        std::unique_ptr<AtomicFile> file;  // removed unless committed
        QString target;
    };
    std::vector<Staged> staged;
    // The indexes hold only because superseded items stay in staged without a file until reading
    // is over; erasing them earlier would shift the rest.
    QHash<QString, size_t> stagedByName;  // case-folded base name -> its place in staged
    BatchFlush flush;
    ZipExtractResult result;
    // Shared by all entries, so the limit applies to the archive as a whole and not to one file.
    qint64 budget = zipSizeLimit();
    for (qint64 i = 0; i < a.count(); ++i) {
        const ZipEntryInfo e = a.info(i);
        if (e.isFolder) continue;
        // Tested before the masks, so such a name is reported even if no mask would have selected
        // it.
        if (!isSafeZipEntryName(e.name)) {
            result.refused << e.name;
            continue;
        }
        const QString base = zipEntryBaseName(e.name);
        if (!maskMatches(masks, base)) continue;
        // This file name is never extracted, in any case or folder; a match is listed as refused.
        if (base.compare(QLatin1String("DATO.TCP"), Qt::CaseInsensitive) == 0) {
            result.refused << e.name;
            continue;
        }
        // An existing file of that name in any case is the one replaced; a
        // later entry of the same name (in any case) replaces an earlier one.
        QString target = resolveNoCase(targetFolder, base);
        const QString key = base.toCaseFolded();
        if (const auto earlier = stagedByName.constFind(key); earlier != stagedByName.cend()) {
            Staged &old = staged[*earlier];
            // The earlier entry's file is not in place yet, so resolveNoCase cannot find it.
            // Taking over its target makes "A.TXT" followed by "a.txt" end as one file.
            target = old.target;
            old.file.reset();  // its temporary goes
            stagedByName.erase(earlier);
        }
        if (QFileInfo(target).isDir()) {
            result.refused << e.name;
            continue;
        }
        Staged s{base, e.modified, nullptr, target};
        try {
            s.file = std::make_unique<AtomicFile>(target);
            // Registered once the temporary exists but before its first byte is written, as
            // BatchFlush needs its handle open ahead of the writes.
            flush.add(QFileInfo(s.file->temporaryPath()).absolutePath());
            a.stream(i, budget, [&](const char *p, qint64 n) { s.file->write(p, n); });
            s.file->close();  // one entry's file open at a time, however many entries wait
        } catch (const FileError &err) {
            throw ZipError(QStringLiteral("No se pudo extraer %1 de %2: %3").arg(e.name, archivePath, err.message()));
        }
        stagedByName.insert(key, staged.size());
        staged.push_back(std::move(s));
    }
    // Later entries of the same name left these without a file.
    std::erase_if(staged, [](const Staged &s) { return !s.file; });
    // Every entry's data reaches the disk before any name points at it, in
    // one flush for the whole archive: a full disk or an I/O error shows
    // here, while the old files are whole.
    try {
        // Must come before the first rename; otherwise a crash could leave a new name pointing at
        // data that never reached the disk.
        flush.data();
    } catch (const FileError &err) {
        throw ZipError(QStringLiteral("No se pudo extraer %1: %2").arg(archivePath, err.message()));
    }
    // All or none: each file replaced stays kept aside until every entry is
    // in place; a replace that fails puts back the ones made before it.
    std::vector<std::unique_ptr<KeptFile>> replaced;
    for (Staged &s : staged) {
        try {
            // The old file is set aside before the rename, and kept joins replaced only after it,
            // so the rollback below covers exactly the renames that succeeded.
            auto kept = std::make_unique<KeptFile>(s.target);
            if (g_replaceHook) g_replaceHook(s.target);
            s.file->rename();
            replaced.push_back(std::move(kept));
        } catch (const FileError &err) {
            QStringList lost;
            // Goes from the newest replacement back. A restore that fails is noted and the others
            // are still tried.
            for (auto it = replaced.rbegin(); it != replaced.rend(); ++it) {
                try {
                    (*it)->restore();
                } catch (const FileError &again) {
                    // The old content stays where it was kept, named here.
                    lost << again.message() + QStringLiteral(" (queda en %1)").arg((*it)->release());
                }
            }
            QString message = QStringLiteral("No se pudo extraer %1 de %2: %3").arg(s.base, archivePath, err.message());
            if (!lost.isEmpty())
                message += QStringLiteral("; no se pudo volver atrás: ") + lost.join(QStringLiteral("; "));
            throw ZipError(message);
        }
    }
    // Comes after the last rename, because an fsync of the folder covers only changes already made
    // to it.
    flush.names();
    for (Staged &s : staged) {
        if (s.modified.isValid()) {
            QFile f(s.target);
            // Done on the final file and as a best effort: one that cannot be opened keeps the
            // time of its writing, and the extraction still counts as a success.
            if (f.open(QIODevice::ReadWrite)) f.setFileTime(s.modified, QFileDevice::FileModificationTime);
        }
        result.extracted.removeAll(s.base);
        result.extracted << s.base;
    }
    return result;
}

// Called only by extractZip, with the target path, between setting the old file aside and the
// rename. A FileError thrown from it takes the rollback path.
void setExtractReplaceHookForTests(std::function<void(const QString &)> hook) { g_replaceHook = std::move(hook); }

// Takes no masks and treats entries one by one: a bad one is listed in failed under its stored
// name while the others go on. A missing target folder, an unreadable archive or excessive
// declared sizes still throw.
ZipEachResult extractZipEach(const QString &archivePath, const QString &targetFolder) {
    ReadArchive a(archivePath);
    if (!QFileInfo(targetFolder).isDir())
        throw ZipError(QStringLiteral("No existe la carpeta de destino %1").arg(targetFolder));
    a.checkDeclaredSizes();
    struct Staged {
        QString name;  // as stored
        QString base;
        QDateTime modified;
        std::unique_ptr<AtomicFile> file;  // removed unless renamed
        QString target;
    };
    std::vector<Staged> staged;
    BatchFlush flush;
    ZipEachResult result;
    // Bytes of an entry that fails midway stay charged. Once the budget is below zero, later
    // entries with content fail too.
    qint64 budget = zipSizeLimit();
    for (qint64 i = 0; i < a.count(); ++i) {
        const ZipEntryInfo e = a.info(i);
        if (e.isFolder) continue;
        const QString base = zipEntryBaseName(e.name);
        const QString target = resolveNoCase(targetFolder, base);
        if (!isSafeZipEntryName(e.name) || base.compare(QLatin1String("DATO.TCP"), Qt::CaseInsensitive) == 0 ||
            QFileInfo(target).isDir()) {
            result.failed << e.name;
            continue;
        }
        try {
            auto file = std::make_unique<AtomicFile>(target);
            flush.add(QFileInfo(file->temporaryPath()).absolutePath());
            a.stream(i, budget, [&](const char *p, qint64 n) { file->write(p, n); });
            file->close();
            staged.push_back({e.name, base, e.modified, std::move(file), target});
        } catch (const YarvoError &) {
            // The temporary belongs to file inside the try block, so it is already gone here and
            // staged holds only complete entries.
            result.failed << e.name;
        }
    }
    // One flush for the whole archive before any name points at new data;
    // when it fails no file is replaced.
    try {
        flush.data();
    } catch (const FileError &) {
        // No rename has happened yet, so everything staged counts as failed and extracted is
        // returned empty.
        for (const Staged &s : staged) result.failed << s.name;
        return result;
    }
    for (Staged &s : staged) {
        try {
            // A failure costs this entry alone; replacements made before it stay, unlike in
            // extractZip.
            s.file->rename();
        } catch (const FileError &) {
            result.failed << s.name;
            continue;
        }
        if (s.modified.isValid()) {
            QFile f(s.target);
            if (f.open(QIODevice::ReadWrite)) f.setFileTime(s.modified, QFileDevice::FileModificationTime);
        }
        // Entries such as "x/a.txt" and "y/a.txt" share a base name and a target. Both are renamed
        // in archive order, the later one remains, and the name is listed once.
        result.extracted.removeAll(s.base);
        result.extracted << s.base;
    }
    flush.names();
    return result;
}

// Zero or a negative value restores the default, so the limit cannot be switched off this way.
void setZipSizeLimit(qint64 bytes) { g_sizeLimit = bytes > 0 ? bytes : kDefaultZipSizeLimit; }
qint64 zipSizeLimit() { return g_sizeLimit; }

}  // namespace yarvo
