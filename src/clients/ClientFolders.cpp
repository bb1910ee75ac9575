#include "clients/ClientFolders.h"

#include "core/Session.h"
#include "platform/Errors.h"
#include "platform/Paths.h"

#include <QFileInfo>

namespace yarvo {

QString clientFolderName(int office) { return QStringLiteral("LOC") + QString::number(office).rightJustified(2, '0'); }

int officeOfFolderName(const QString &name) {
    if (name.size() < 5 || name.size() > 7 || !name.startsWith(QLatin1String("loc"), Qt::CaseInsensitive)) return 0;
    const QString digits = name.mid(3);
    for (QChar c : digits)
        if (c < '0' || c > '9') return 0;
    const int n = digits.toInt();
    if (n < kFirstOffice || n > kLastOffice) return 0;
    // Only the canonical spelling names a client: LOC07, never LOC7 nor LOC007.
    return clientFolderName(n).mid(3) == digits ? n : 0;
}

QString clientFolderPath(const QString &workingFolder, int office) {
    return withTrailingSlash(resolveNoCase(workingFolder, clientFolderName(office)));
}

QString clientFolderPath(int office) { return clientFolderPath(session::workingFolder(), office); }

ClientFolderIndex::ClientFolderIndex(const QString &workingFolder) {
    const QString base = withTrailingSlash(workingFolder);
    // Sorted by name: of two spellings of one office the program's own wins,
    // else the first by name, as resolveNoCase chooses.
    for (const QString &name : listNoCase(base, QStringLiteral("*"), true)) {
        const int n = officeOfFolderName(name);
        if (n == 0) continue;
        auto it = folders_.find(n);
        if (it == folders_.end() || name == clientFolderName(n)) folders_[n] = base + name + '/';
    }
}

QString ClientFolderIndex::folder(int office) const {
    auto it = folders_.find(office);
    return it == folders_.end() ? QString() : it->second;
}

std::vector<ClientFolderEntry> clientFolders(const QString &workingFolder) {
    const ClientFolderIndex index(workingFolder);
    std::vector<ClientFolderEntry> out;
    out.reserve(size_t(index.size()));
    for (const auto &[office, path] : index.folders())
        out.push_back({office, path.section(QLatin1Char('/'), -2, -2), path});
    return out;
}

void forEachClientWithRecord(const QString &workingFolder,
                             const std::function<void(int office, const QString &folder)> &visit) {
    for (const ClientFolderEntry &c : clientFolders(workingFolder))
        if (clientRecordExists(c.path)) visit(c.office, c.path);
}

std::optional<int> ClientFolderIndex::scan(int from, int step) const {
    if (folders_.empty() || step == 0) return std::nullopt;
    if (step > 0) {
        auto it = folders_.lower_bound(std::max(from, kFirstOffice));
        if (it != folders_.end() && it->first <= kLastOffice) return it->first;
        return std::nullopt;
    }
    if (from < kFirstOffice) return std::nullopt;
    auto it = folders_.upper_bound(std::min(from, kLastOffice));
    if (it == folders_.begin()) return std::nullopt;
    --it;
    return it->first;
}

std::optional<ScanRange> browseRange(BrowseStep step, std::optional<int> shown) {
    switch (step) {
    case BrowseStep::First: return ScanRange{kFirstOffice, +1};
    case BrowseStep::Last:
        if (!shown) return std::nullopt;
        return ScanRange{kLastOffice, -1};
    case BrowseStep::Previous:
        if (!shown || *shown - 1 < kFirstOffice) return std::nullopt;
        return ScanRange{std::min(*shown - 1, kLastOffice), -1};
    case BrowseStep::Next:
        if (!shown || *shown + 1 > kLastOffice) return std::nullopt;
        return ScanRange{std::max(*shown + 1, kFirstOffice), +1};
    }
    return std::nullopt;
}

ClientRecord loadClient(const QString &clientFolder, int office) {
    if (clientRecordExists(clientFolder)) {
        // The folder's name says which client it is, whatever office its
        // record names (a copy left by an interrupted renumbering names the
        // old one): browsing moves by folder and never shows one office twice.
        ClientRecord rec = readClientRecord(clientFolder);
        rec.Office = officeText(office);
        return rec;
    }
    ClientRecord rec = BlankClientRecord(office);
    writeClientRecord(clientFolder, rec);
    return rec;
}

BrowseResult browseClients(const QString &workingFolder, BrowseStep step, std::optional<int> shown) {
    BrowseResult result;
    const auto range = browseRange(step, shown);
    if (!range) return result;
    // Clients usually follow each other closely: the neighbour found by its
    // name saves building the index of thousands of folders.
    const QString nearPath = clientFolderPath(workingFolder, range->from);
    const QString near = QFileInfo(nearPath).isDir() ? nearPath : QString();
    if (!near.isEmpty()) {
        try {
            result.record = loadClient(near, range->from);
            result.office = range->from;
            return result;
        } catch (const YarvoError &e) {
            result.skipped.push_back({range->from, e.message()});
        }
    }
    const ClientFolderIndex index(workingFolder);
    int from = near.isEmpty() ? range->from : range->from + range->step;
    while (auto office = index.scan(from, range->step)) {
        try {
            result.record = loadClient(index.folder(*office), *office);
            result.office = *office;
            return result;
        } catch (const YarvoError &e) {
            // A damaged record must not wall off the clients behind it.
            result.skipped.push_back({*office, e.message()});
        }
        from = *office + range->step;
    }
    return result;
}

}  // namespace yarvo
