#include "traffic/TrafficFiles.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "clients/TrafficFileName.h"
#include "platform/Cp1252.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace yarvo {

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool sameAsciiNoCase(QByteArrayView a, const char *b) {
    for (qsizetype i = 0; i < a.size(); ++i)
        if (asciiLower(a[i]) != asciiLower(b[i])) return false;
    return true;
}

bool hasHighByte(QByteArrayView a) {
    for (const char c : a)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// trafficKey() of an 18-character name without its intermediate strings.
QString keyOfName(const QString &name) {
    QString key(14, Qt::Uninitialized);
    QChar *k = key.data();
    const QChar *n = name.constData();
    for (int i : {4, 5, 6, 7, 2, 3, 0, 1, 8, 9, 10, 11, 12, 13}) *k++ = n[i];
    return key;
}

}  // namespace

OfficeFolderListing listOfficeFolder(const QString &folder, const QString &kind) {
    OfficeFolderListing out;
    out.folderFound = QFileInfo(folder).isDir();
    // Only names that may be ANI.TXT or a traffic file of kind become strings
    // (those beyond ASCII too: case folding may match them); the checks on
    // the strings decide.
    const QByteArray ext = '.' + kind.toLatin1();
    const QStringList names = listFileNames(folder, [&](QByteArrayView n) {
        return (n.size() == 7 && sameAsciiNoCase(n, "ANI.TXT")) ||
               (n.size() == kTrafficNameLength && sameAsciiNoCase(n.last(ext.size()), ext.constData())) ||
               hasHighByte(n);
    });
    QStringList aniNames;
    for (const QString &name : names) {
        if (name.size() == 7 && name.compare(QLatin1String("ANI.TXT"), Qt::CaseInsensitive) == 0)
            aniNames << name;
        else if (isTrafficFileOfKind(name, kind))
            out.files.append({keyOfName(name), name});
    }
    // Of several spellings of ANI.TXT the program's own, else the first by name.
    for (const QString &name : aniNames)
        if (out.aniName.isEmpty() || name == QLatin1String("ANI.TXT") ||
            (out.aniName != QLatin1String("ANI.TXT") && name < out.aniName))
            out.aniName = name;
    // By key; of two spellings of one key the first by name, always the same one.
    std::sort(out.files.begin(), out.files.end(), [](const TrafficFileEntry &a, const TrafficFileEntry &b) {
        const int byKey = a.key.compare(b.key, Qt::CaseInsensitive);
        return byKey != 0 ? byKey < 0 : a.name < b.name;
    });
    const auto same = [](const TrafficFileEntry &a, const TrafficFileEntry &b) {
        return a.key.compare(b.key, Qt::CaseInsensitive) == 0;
    };
    out.files.erase(std::unique(out.files.begin(), out.files.end(), same), out.files.end());
    return out;
}

QList<TrafficFileEntry> CollectTrafficFiles(const QString &folder, const QString &kind) {
    return listOfficeFolder(folder, kind).files;
}

QStringList CollectTrafficFileKeys(const QString &folder, const QString &kind) {
    QStringList keys;
    for (const TrafficFileEntry &e : CollectTrafficFiles(folder, kind)) keys << e.key;
    return keys;
}

OpenedTrafficFile OpenedTrafficFile::open(const QString &path) {
    OpenedTrafficFile f;
    ReadOnlyFile file;
    if (!file.open(path)) return f;
    f.size = file.size();
    // A file that fits in one block is read with one call, its end known from its size.
    const qsizetype want = f.size > 0 && f.size < kBlockSize ? qsizetype(f.size) : kBlockSize;
    f.first.resize(want);
    const qint64 got = file.read(f.first.data(), want);
    if (got < 0) return {};
    f.first.resize(got);
    f.whole = got == f.size && f.size < kBlockSize;
    f.file = std::move(file);
    return f;
}

void AppendLine(const QString &text, const QString &fileName) { appendToFile(fileName, toCp1252(text) + "\r\n"); }

ReportTextFile::ReportTextFile(QString path)
    : path_(std::move(path)), file_(path_), buffer_(new char[kFlushSize + 16384]), capacity_(kFlushSize + 16384) {}

ReportTextFile::~ReportTextFile() {
    try {
        flush();
    } catch (const FileError &) {
        // Only reached while an earlier error is already ending the run.
    }
}

void ReportTextFile::appendLine(const QString &text) { appendBytes(toCp1252(text)); }

void ReportTextFile::appendBytes(const QByteArray &line) {
    char *at = lineRoom(line.size());
    std::memcpy(at, line.constData(), size_t(line.size()));
    lineDone(at + line.size());
}

void ReportTextFile::makeRoom(qsizetype max) {
    flush();
    if (capacity_ >= max + kLineSlack) return;
    // A line longer than a block (a very long denomination): a buffer of its size.
    capacity_ = max + kLineSlack;
    buffer_.reset(new char[size_t(capacity_)]);
}

void ReportTextFile::flush() {
    if (used_ == 0) return;
    const qsizetype size = used_;
    used_ = 0;
    try {
        if (!file_.isOpen() && !file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            throw FileError(QStringLiteral("No se puede abrir %1: %2").arg(path_, file_.errorString()));
        // A short write is followed by one for the rest, which fails with the reason.
        for (qint64 done = 0; done < size;) {
            const qint64 wrote = file_.write(buffer_.get() + done, size - done);
            if (wrote <= 0)
                throw FileError(QStringLiteral("Error de escritura en %1: %2").arg(path_, file_.errorString()));
            done += wrote;
        }
        for (AtomicFile *copy : copies_) copy->write(buffer_.get(), size);
    } catch (const FileError &) {
        failed_ = true;
        throw;
    }
}

}  // namespace yarvo
