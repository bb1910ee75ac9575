#include "clients/ClientFolder.h"

#include "clients/ClientFolders.h"
#include "platform/DirIndex.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <map>
#include <memory>
#include <unistd.h>

namespace yarvo {

namespace {

const QString kWorkFolder = QStringLiteral("TRABAJOS");

std::recursive_mutex &officeMutex(int office) {
    static std::mutex guard;
    static std::map<int, std::unique_ptr<std::recursive_mutex>> mutexes;
    const std::lock_guard<std::mutex> g(guard);
    auto &m = mutexes[office];
    if (!m) m = std::make_unique<std::recursive_mutex>();
    return *m;
}

// A stamp no earlier mark of any client had: 128 random bits in hex.
QByteArray newStamp() {
    quint64 words[2];
    QRandomGenerator::system()->fillRange(words, 2);
    return QByteArray::number(words[0], 16).rightJustified(16, '0') +
           QByteArray::number(words[1], 16).rightJustified(16, '0');
}

}  // namespace

ClientFolder::ClientFolder(const QString &workingFolder, int office)
    : workingFolder_(withTrailingSlash(workingFolder)), office_(office) {}

QString ClientFolder::path() const { return clientFolderPath(workingFolder_, office_); }

std::unique_lock<std::recursive_mutex> ClientFolder::lock() const {
    return std::unique_lock<std::recursive_mutex>(officeMutex(office_));
}

std::optional<QByteArray> ClientFolder::waiting() const {
    const auto held = lock();
    const QString record = resolveNoCase(path(), kWaitingRecordName);
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(record)) return std::nullopt;
        // A record that cannot be read still says that something waits.
        return QByteArray();
    }
    return f.readAll().trimmed();
}

QByteArray ClientFolder::markWaiting() {
    const auto held = lock();
    const QByteArray stamp = newStamp();
    writeFileAtomic(resolveNoCase(path(), kWaitingRecordName), stamp + "\r\n");
    return stamp;
}

bool ClientFolder::clearWaitingIf(const QByteArray &stamp) {
    const auto held = lock();
    const std::optional<QByteArray> now = waiting();
    if (!now || *now != stamp) return false;
    return eraseFile(resolveNoCase(path(), kWaitingRecordName)) || !waits();
}

std::optional<ClientFolder::Snapshot> ClientFolder::snapshotPackage(const QString &scratchPath) const {
    const auto held = lock();
    const std::optional<QByteArray> stamp = waiting();
    if (!stamp) return std::nullopt;
    Snapshot snap{*stamp, {}};
    const QString package = resolveNoCase(path(), kClientPackageName);
    if (!QFileInfo(package).isFile()) return snap;
    eraseFile(scratchPath);
    const QByteArray from = QFile::encodeName(package), to = QFile::encodeName(scratchPath);
    const bool linked = dirindex::created(scratchPath, [&] { return ::link(from.constData(), to.constData()) == 0; });
    // Another file system: a copy, written whole before it is used.
    if (!linked) writeFileAtomic(scratchPath, readWholeFile(package));
    snap.package = scratchPath;
    return snap;
}

bool ClientFolder::publicationConfirmed(const Snapshot &snapshot) {
    const auto held = lock();
    if (waiting() != std::optional<QByteArray>(snapshot.stamp)) return false;
    // Every change that must reach the shop marks afresh, so an unchanged
    // stamp means the package lying here is the one that was sent.
    if (!snapshot.package.isEmpty()) eraseFile(resolveNoCase(path(), kClientPackageName));
    return clearWaitingIf(snapshot.stamp);
}

bool ClientFolder::exists() const { return QFileInfo(path()).isDir(); }

QString ClientFolder::buildPath() const {
    return workingFolder_ + clientFolderName(office_) + QStringLiteral(".nuevo");
}

PartlyRemovedRests ClientFolder::partlyRemoved() const {
    return partlyRemovedRests(workingFolder_ + clientFolderName(office_));
}

std::pair<std::unique_lock<std::recursive_mutex>, std::unique_lock<std::recursive_mutex>> lockTwoClients(
    const ClientFolder &a, const ClientFolder &b) {
    if (a.office() == b.office()) return {a.lock(), std::unique_lock<std::recursive_mutex>()};
    const ClientFolder &first = a.office() < b.office() ? a : b;
    const ClientFolder &second = a.office() < b.office() ? b : a;
    auto l1 = first.lock();
    auto l2 = second.lock();
    return {std::move(l1), std::move(l2)};
}

void beginWork(const QString &workingFolder, const WorkRecord &record) {
    const QString folder = withTrailingSlash(workingFolder) + kWorkFolder;
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("No se puede crear la carpeta %1").arg(QDir::toNativeSeparators(folder)));
    writeTextLinesAtomic(folder + QLatin1Char('/') + record.name, record.lines);
}

void endWork(const QString &workingFolder, const QString &name) {
    // A removal lost in a crash only makes start-up finish the work again:
    // every finisher is safe to run twice.
    eraseFile(withTrailingSlash(workingFolder) + kWorkFolder + QLatin1Char('/') + name);
}

std::vector<WorkRecord> pendingWork(const QString &workingFolder, const QString &prefix) {
    std::vector<WorkRecord> out;
    const QString folder = withTrailingSlash(workingFolder) + kWorkFolder + QLatin1Char('/');
    QDir dir(folder);
    if (!dir.exists()) return out;
    for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
        if (isOwnTemporaryName(name) || !name.startsWith(prefix)) continue;
        try {
            out.push_back({name, readTextLines(folder + name)});
        } catch (const YarvoError &) {
            out.push_back({name, {}});
        }
    }
    return out;
}

}  // namespace yarvo
