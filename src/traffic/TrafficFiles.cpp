#include "traffic/TrafficFiles.h"

#include <QDir>
#include <algorithm>

#include "console/TrafficFileName.h"
#include "platform/Cp1252.h"
#include "platform/Errors.h"
#include "platform/Files.h"

namespace yarvo {

QList<TrafficFileEntry> CollectTrafficFiles(const QString &folder, const QString &kind) {
    QList<TrafficFileEntry> files;
    const QDir dir(folder);
    if (!dir.exists()) return files;
    const auto less = [](const TrafficFileEntry &a, const QString &key) {
        return a.key.compare(key, Qt::CaseInsensitive) < 0;
    };
    // Sorted by name first, so that of two spellings of one key the same one always wins.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name)) {
        if (!isTrafficFileOfKind(name, kind)) continue;
        const QString key = trafficKey(name);
        const auto at = std::lower_bound(files.begin(), files.end(), key, less);
        if (at != files.end() && at->key.compare(key, Qt::CaseInsensitive) == 0) continue;
        files.insert(at, {key, name});
    }
    return files;
}

QStringList CollectTrafficFileKeys(const QString &folder, const QString &kind) {
    QStringList keys;
    for (const TrafficFileEntry &e : CollectTrafficFiles(folder, kind)) keys << e.key;
    return keys;
}

void AppendLine(const QString &text, const QString &fileName) {
    appendToFile(fileName, toCp1252(text) + "\r\n");
}

ReportTextFile::~ReportTextFile() {
    try {
        flush();
    } catch (const FileError &) {
        // Only reached while an earlier error is already ending the run.
    }
}

void ReportTextFile::appendLine(const QString &text) { appendBytes(toCp1252(text)); }

void ReportTextFile::appendBytes(const QByteArray &line) {
    pending_ += line;
    pending_ += "\r\n";
    if (pending_.size() >= 1 << 16) flush();
}

void ReportTextFile::flush() {
    if (pending_.isEmpty()) return;
    const QByteArray data = std::move(pending_);
    pending_.clear();
    appendToFile(path_, data);
}

}  // namespace yarvo
