#include "traffic/TrafficFiles.h"

#include <QDir>
#include <algorithm>

#include "console/TrafficFileName.h"
#include "platform/Cp1252.h"
#include "platform/Errors.h"
#include "platform/Files.h"

namespace yarvo {

QStringList CollectTrafficFileKeys(const QString &folder, const QString &kind) {
    QStringList keys;
    const QDir dir(folder);
    if (!dir.exists()) return keys;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!isTrafficFileOfKind(name, kind)) continue;
        const QString key = trafficKey(name);
        const auto less = [](const QString &a, const QString &b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        };
        const auto at = std::lower_bound(keys.begin(), keys.end(), key, less);
        if (at != keys.end() && at->compare(key, Qt::CaseInsensitive) == 0) continue;
        keys.insert(at, key);
    }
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
