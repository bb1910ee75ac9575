#include "clients/ClientFolder.h"

#include "clients/ClientFolders.h"
#include "core/ClientSettings.h"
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

// ---- Saves, the publication and the batch, the fetches, the table update ----

namespace {

const QString kTablesRecordName = QStringLiteral("Upload_Tablas");

// Saves under way, by office (read and changed under the office's lock).
std::map<int, int> &savesUnderWay() {
    static std::map<int, int> saves;
    return saves;
}
std::mutex &savesGuard() {
    static std::mutex m;
    return m;
}

std::optional<QByteArray> readRecord(const QString &record) {
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(record)) return std::nullopt;
        return QByteArray();
    }
    return f.readAll().trimmed();
}

}  // namespace

ClientFolder::Saving::Saving(const ClientFolder &client) : office_(client.office()) {
    const auto held = client.lock();
    const std::lock_guard<std::mutex> g(savesGuard());
    ++savesUnderWay()[office_];
}

ClientFolder::Saving::~Saving() {
    const auto held = std::unique_lock<std::recursive_mutex>(officeMutex(office_));
    const std::lock_guard<std::mutex> g(savesGuard());
    if (--savesUnderWay()[office_] <= 0) savesUnderWay().erase(office_);
}

bool ClientFolder::saving() const {
    const std::lock_guard<std::mutex> g(savesGuard());
    const auto it = savesUnderWay().find(office_);
    return it != savesUnderWay().end() && it->second > 0;
}

QByteArray ClientFolder::markSaved(const std::function<void(const QString &folder)> &build) {
    const auto held = lock();
    const QString package = resolveNoCase(path(), kClientPackageName);
    if (!build) {
        eraseFile(package);
        return markWaiting();
    }
    try {
        build(path());
    } catch (...) {
        // What the shop must get is saved: it waits, and its publication
        // builds the package.
        eraseFile(package);
        markWaiting();
        throw;
    }
    return markWaiting();
}

ClientFolder::FetchedSettings ClientFolder::takeServerSettings(const QByteArray &settings) {
    const auto held = lock();
    // What the operator saved here is the truth until it is published.
    if (waits() || saving()) return FetchedSettings::SaveWaits;
    if (!isReadableClientSettingsFile(settings)) return FetchedSettings::Damaged;
    // One that is already there byte for byte is left as it is: most runs of
    // the collection bring the same file, and a rewrite costs a flush to disk.
    const QString file = resolveNoCase(path(), kClientSettingsFileName);
    QFile current(file);
    if (current.open(QIODevice::ReadOnly) && current.size() == settings.size() && current.readAll() == settings)
        return FetchedSettings::Taken;
    current.close();
    writeFileAtomic(file, settings, FileMode::OwnerOnly);
    return FetchedSettings::Taken;
}

std::optional<QByteArray> ClientFolder::tablesWaiting() const {
    const auto held = lock();
    return readRecord(resolveNoCase(path(), kTablesRecordName));
}

QByteArray ClientFolder::markTablesWaiting() {
    const auto held = lock();
    const QByteArray stamp = newStamp();
    writeFileAtomic(resolveNoCase(path(), kTablesRecordName), stamp + "\r\n");
    return stamp;
}

bool ClientFolder::clearTablesWaitingIf(const QByteArray &stamp) {
    const auto held = lock();
    const std::optional<QByteArray> now = tablesWaiting();
    if (!now || *now != stamp) return false;
    const QString record = resolveNoCase(path(), kTablesRecordName);
    return eraseFile(record) || !QFileInfo::exists(record);
}

std::optional<ClientFolder::Sending> ClientFolder::snapshotSending(const QString &scratchPath) const {
    const auto held = lock();
    Sending sending;
    sending.tablesStamp = tablesWaiting();
    if (const std::optional<Snapshot> snap = snapshotPackage(scratchPath)) {
        sending.stamp = snap->stamp;
        sending.package = snap->package;
        return sending;
    }
    if (!sending.tablesStamp) return std::nullopt;
    const QString package = resolveNoCase(path(), kClientPackageName);
    if (!QFileInfo(package).isFile()) return sending;
    eraseFile(scratchPath);
    const QByteArray from = QFile::encodeName(package), to = QFile::encodeName(scratchPath);
    if (!dirindex::created(scratchPath, [&] { return ::link(from.constData(), to.constData()) == 0; }))
        writeFileAtomic(scratchPath, readWholeFile(package));
    sending.package = scratchPath;
    return sending;
}

void ClientFolder::sendingConfirmed(const Sending &sending) {
    const auto held = lock();
    if (sending.stamp) {
        publicationConfirmed(Snapshot{*sending.stamp, sending.package});
    } else if (!waits() && tablesWaiting() == sending.tablesStamp && !sending.package.isEmpty()) {
        // The package was built for the tables alone, and nothing newer
        // was saved since: it was sent.
        eraseFile(resolveNoCase(path(), kClientPackageName));
    }
    // A save since then built its package from the folder that held these
    // tables already, so the tables reach the shop with it.
    if (sending.tablesStamp) clearTablesWaitingIf(*sending.tablesStamp);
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
