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
#include <QUrl>
#include <cerrno>
#include <cstring>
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

// A record of what waits ("Upload", "Upload_Tablas"): its stamp, nullopt
// when absent. A record that cannot be read still says that something waits.
std::optional<QByteArray> readRecord(const QString &record) {
    QFile f(record);
    if (!f.open(QIODevice::ReadOnly)) {
        if (!QFileInfo::exists(record)) return std::nullopt;
        return QByteArray();
    }
    return f.readAll().trimmed();
}

QByteArray markRecord(const QString &record) {
    const QByteArray stamp = newStamp();
    writeFileAtomic(record, stamp + "\r\n");
    return stamp;
}

bool clearRecordIf(const QString &record, const QByteArray &stamp) {
    const std::optional<QByteArray> now = readRecord(record);
    if (!now || *now != stamp) return false;
    return eraseFile(record) || !QFileInfo::exists(record);
}

// The package as it stands now, under scratchPath: a hard link, so a later
// rewrite of the package (by rename) leaves it untouched; on another file
// system a copy, written whole before it is used. Empty when there is no
// package.
QString takePackage(const QString &package, const QString &scratchPath) {
    if (!QFileInfo(package).isFile()) return {};
    eraseFile(scratchPath);
    const QByteArray from = QFile::encodeName(package), to = QFile::encodeName(scratchPath);
    if (!dirindex::created(scratchPath, [&] { return ::link(from.constData(), to.constData()) == 0; }))
        writeFileAtomic(scratchPath, readWholeFile(package));
    return scratchPath;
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
    return readRecord(waitingRecordPath());
}

QByteArray ClientFolder::markWaiting() {
    const auto held = lock();
    return markRecord(waitingRecordPath());
}

bool ClientFolder::clearWaitingIf(const QByteArray &stamp) {
    const auto held = lock();
    return clearRecordIf(waitingRecordPath(), stamp);
}

std::optional<ClientFolder::Snapshot> ClientFolder::snapshotPackage(const QString &scratchPath) const {
    const auto held = lock();
    const std::optional<QByteArray> stamp = waiting();
    if (!stamp) return std::nullopt;
    return Snapshot{*stamp, takePackage(resolveNoCase(path(), kClientPackageName), scratchPath)};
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
    return markRecord(resolveNoCase(path(), kTablesRecordName));
}

bool ClientFolder::clearTablesWaitingIf(const QByteArray &stamp) {
    const auto held = lock();
    return clearRecordIf(resolveNoCase(path(), kTablesRecordName), stamp);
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
    sending.package = takePackage(resolveNoCase(path(), kClientPackageName), scratchPath);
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

QString ClientFolder::waitingRecordPath() const { return resolveNoCase(path(), kWaitingRecordName); }

QByteArray ClientFolder::stageWaitingRecord(const QString &stagedPath) {
    const QByteArray stamp = newStamp();
    AtomicFile f(waitingRecordPath());
    f.write(stamp + "\r\n");
    f.keepAs(stagedPath);
    return stamp;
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

// ---- Replication: a change of several files flushed once ----

namespace {

// The lines of a change's work record: its state, then one step a line.
const QString kFlushed = QStringLiteral("estado=cambia");
const QString kPreparing = QStringLiteral("estado=prepara");
const QString kMove = QStringLiteral("mover");
const QString kRemove = QStringLiteral("borrar");
const QString kAppend = QStringLiteral("anexar");
const QChar kTab = QLatin1Char('\t');

// Paths as plain ASCII in the record (any name survives the text file).
QString encoded(const QString &path) { return QString::fromLatin1(QUrl::toPercentEncoding(path)); }
QString decoded(const QString &text) { return QUrl::fromPercentEncoding(text.toLatin1()); }

// The work record written without a flush: the change's one flush follows.
void writeWorkRecord(const QString &workingFolder, const WorkRecord &record) {
    const QString folder = withTrailingSlash(workingFolder) + kWorkFolder;
    if (!QDir().mkpath(folder))
        throw FileError(QStringLiteral("No se puede crear la carpeta %1").arg(QDir::toNativeSeparators(folder)));
    QByteArray out;
    for (const QString &l : record.lines) out += l.toLatin1() + "\r\n";
    AtomicFile f(folder + QLatin1Char('/') + record.name);
    f.write(out);
    f.rename();
}

// Cuts off bytes appended at offset when they are still the file's tail.
bool cutAppend(const QString &path, qint64 offset, const QByteArray &bytes) {
    QFile f(path);
    if (!f.exists() || f.size() <= offset) return true;
    if (f.size() != offset + bytes.size()) {
        // Partly written (a kill mid-write) or followed by another writer's:
        // only our own bytes go.
        if (!f.open(QIODevice::ReadOnly) || !f.seek(offset)) return false;
        const QByteArray tail = f.readAll();
        f.close();
        if (!bytes.startsWith(tail)) return true;
    }
    return f.resize(offset);
}

}  // namespace

ClientFolderChange::ClientFolderChange(ClientFolder &folder, const QString &workName)
    : folder_(folder), workName_(workName) {}

ClientFolderChange::~ClientFolderChange() {
    if (!finished_) undo();
}

QString ClientFolderChange::stagedPath(const QString &target) {
    const QFileInfo t(target);
    return t.path() + QStringLiteral("/.") + t.fileName() + QStringLiteral(".replica");
}

void ClientFolderChange::write(const QString &target, const QByteArray &data, FileMode mode) {
    writeWith(target, [target, data, mode](const QString &staged) {
        AtomicFile f(target, mode);
        f.write(data);
        f.keepAs(staged);
    });
}

void ClientFolderChange::writeWith(const QString &target, std::function<void(const QString &)> make) {
    // What cannot be renamed over (a folder of that name) fails now, before
    // anything is changed, not once the change is flushed.
    const QFileInfo t(target);
    if ((t.exists() || t.isSymLink()) && !t.isFile())
        throw FileError(QStringLiteral("No se puede reemplazar %1: no es un archivo").arg(target));
    staged_.push_back({target, std::move(make)});
}

void ClientFolderChange::remove(const QString &path) { removed_ << path; }

void ClientFolderChange::append(const QString &path, const QByteArray &bytes, qint64 offset) {
    if (!bytes.isEmpty()) appends_.push_back({path, bytes, offset});
}

void ClientFolderChange::markWaiting() {
    ClientFolder *folder = &folder_;
    writeWith(folder_.waitingRecordPath(), [folder](const QString &staged) { folder->stageWaitingRecord(staged); });
}

WorkRecord ClientFolderChange::record(bool flushed) const {
    WorkRecord r{workName_, {flushed ? kFlushed : kPreparing}};
    for (const Staged &s : staged_) r.lines << kMove + kTab + encoded(stagedPath(s.target)) + kTab + encoded(s.target);
    for (const QString &p : removed_) r.lines << kRemove + kTab + encoded(p);
    for (const Append &a : appends_)
        r.lines << kAppend + kTab + encoded(a.path) + kTab + QString::number(a.offset) + kTab +
                       QString::fromLatin1(a.bytes.toBase64());
    return r;
}

void ClientFolderChange::commit() {
    const QString work = folder_.workingFolder();
    // Appends at the end go where the end is now, as the record says.
    for (Append &a : appends_)
        if (a.offset < 0) a.offset = QFileInfo(a.path).isFile() ? QFileInfo(a.path).size() : 0;
    writeWorkRecord(work, record(false));
    recorded_ = true;
    for (const Staged &s : staged_) s.make(stagedPath(s.target));
    for (Append &a : appends_) {
        a.done = true;  // a failed write cuts itself back
        writeInPlace(a.path, a.offset, a.bytes);
    }
    if (!syncFileSystemOf(folder_.path()))
        throw FileError(QStringLiteral("Error de escritura en %1: %2")
                            .arg(folder_.path(), QString::fromLocal8Bit(strerror(errno))));
    // From here on the change is whole on the disk: what fails is completed at start-up.
    writeWorkRecord(work, record(true));
    finished_ = true;
    for (const Staged &s : staged_)
        if (!replaceFile(stagedPath(s.target), s.target))
            throw FileError(
                QStringLiteral("No se puede reemplazar %1: %2").arg(s.target, QString::fromLocal8Bit(strerror(errno))));
    for (const QString &p : removed_)
        if (!eraseFile(p) && QFileInfo::exists(p))
            throw FileError(
                QStringLiteral("No se puede borrar %1: %2").arg(p, QString::fromLocal8Bit(strerror(errno))));
    endWork(work, workName_);
}

void ClientFolderChange::undo() {
    finished_ = true;
    if (!recorded_) return;
    for (const Staged &s : staged_) {
        const QString staged = stagedPath(s.target);
        if (QFileInfo::exists(staged) && !eraseFile(staged))
            undoFailures_ << QStringLiteral("No se puede borrar %1").arg(staged);
    }
    for (auto it = appends_.rbegin(); it != appends_.rend(); ++it)
        if (it->done && !cutAppend(it->path, it->offset, it->bytes))
            undoFailures_ << QStringLiteral("No se puede recortar %1").arg(it->path);
    if (undoFailures_.isEmpty()) endWork(folder_.workingFolder(), workName_);
}

int finishInterruptedChanges(const QString &workingFolder, const QString &prefix) {
    const std::vector<WorkRecord> records = pendingWork(workingFolder, prefix);
    for (const WorkRecord &r : records) {
        const bool flushed = !r.lines.isEmpty() && r.lines.first() == kFlushed;
        bool whole = true;
        for (const QString &line : r.lines.mid(1)) {
            const QStringList f = line.split(kTab);
            if (f.first() == kMove && f.size() == 3) {
                const QString staged = decoded(f[1]), target = decoded(f[2]);
                if (!QFileInfo::exists(staged)) continue;  // renamed in already, or never made
                whole = (flushed ? replaceFile(staged, target) : eraseFile(staged)) && whole;
            } else if (f.first() == kRemove && f.size() == 2) {
                const QString path = decoded(f[1]);
                if (flushed && QFileInfo::exists(path)) whole = eraseFile(path) && whole;
            } else if (f.first() == kAppend && f.size() == 4) {
                // Before the flush mark an append may be partly there: it goes.
                if (!flushed)
                    whole =
                        cutAppend(decoded(f[1]), f[2].toLongLong(), QByteArray::fromBase64(f[3].toLatin1())) && whole;
            }
        }
        if (whole) endWork(workingFolder, r.name);
    }
    return int(records.size());
}

}  // namespace yarvo
