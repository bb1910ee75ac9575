#include "traffic/TrafficFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <algorithm>
#include <cstring>

#include "clients/TrafficFileName.h"
#include "platform/Cp1252.h"
#include "platform/Errors.h"
#include "platform/Files.h"

namespace yarvo {

OfficeFolderListing listOfficeFolder(const QString &folder, const QString &kind) {
    OfficeFolderListing out;
    QStringList names;
    {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
        out.folderFound = QFileInfo(folder).isDir();
        while (it.hasNext()) names << it.nextFileInfo().fileName();
    }
    // Sorted by name first, so that of two spellings of one key the same one always wins.
    std::sort(names.begin(), names.end());
    for (const QString &name : names) {
        if (name.size() == 7 && name.compare(QLatin1String("ANI.TXT"), Qt::CaseInsensitive) == 0) {
            if (out.aniName.isEmpty() || name == QLatin1String("ANI.TXT")) out.aniName = name;
            continue;
        }
        if (isTrafficFileOfKind(name, kind)) out.files.append({trafficKey(name), name});
    }
    std::stable_sort(out.files.begin(), out.files.end(), [](const TrafficFileEntry &a, const TrafficFileEntry &b) {
        return a.key.compare(b.key, Qt::CaseInsensitive) < 0;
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
