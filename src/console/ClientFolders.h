#pragma once
// Client folders: "LOC" + office number (at least two digits) in the working
// folder, found without regard to case, and the browse bar's scans over them.
#include "console/ClientRecord.h"

#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace yarvo {

inline constexpr int kFirstOffice = 1;
inline constexpr int kLastOffice = 9999;

// "LOC07", "LOC123": the name the program creates.
QString clientFolderName(int office);
// Office number of a folder name that is a client folder name ("loc07",
// "LOC2456"); 0 for anything else ("LOC7", "LOC007", "LOC0", "LOCX").
int officeOfFolderName(const QString &name);
// Full path of office n's folder, an existing one of any case preferred; ends with "/".
QString clientFolderPath(int office);
QString clientFolderPath(const QString &workingFolder, int office);

// The client folders present in a working folder, listed once.
class ClientFolderIndex {
public:
    explicit ClientFolderIndex(const QString &workingFolder);
    bool contains(int office) const { return folders_.count(office) != 0; }
    QString folder(int office) const;  // ends with "/"; empty when absent
    // First office of from, from+step, ... that has a folder and lies in
    // 1..9999; nullopt when none.
    std::optional<int> scan(int from, int step) const;
    int size() const { return int(folders_.size()); }
private:
    std::map<int, QString> folders_;
};

// Calls visit(office, folder) for each client folder of workingFolder that holds
// a DATO.TCP, in office order; folder ends with "/".
void forEachClientWithRecord(const QString &workingFolder, const std::function<void(int office, const QString &folder)> &visit);

enum class BrowseStep { First, Last, Previous, Next };

// Office numbers a browse step probes, as (start, step); shownOffice is the
// office in the general page's office field (nullopt when that field is
// empty). nullopt when the step does nothing.
struct ScanRange { int from; int step; };
std::optional<ScanRange> browseRange(BrowseStep step, std::optional<int> shownOffice);

// Record of a client folder; a folder without DATO.TCP receives a blank record
// for its office first.
ClientRecord loadClient(const QString &clientFolder, int office);

// Outcome of one browse step. office is the client found (0 = none).
// skipped lists clients passed over because their DATO.TCP could not be read,
// with the error text of each; the step goes on past them.
struct BrowseResult {
    int office = 0;
    ClientRecord record;
    struct Skipped { int office; QString error; };
    std::vector<Skipped> skipped;
};
BrowseResult browseClients(const QString &workingFolder, BrowseStep step, std::optional<int> shownOffice);

}  // namespace yarvo
