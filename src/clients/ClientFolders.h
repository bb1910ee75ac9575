#pragma once
// Client folders: "LOC" + office number (at least two digits) in the working
// folder, found without regard to case, and the browse bar's scans over them.
#include "clients/ClientRecord.h"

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
// The one rule of what is a client folder, used by every list of clients:
// "LOC" in any letter case + the office 1..9999 written exactly as
// clientFolderName writes it (at least two digits, no further leading zero).
// Returns the office of such a name ("loc07" 7, "LOC2456" 2456) and 0 for
// anything else ("LOC7", "LOC007", "LOC0123", "LOC00", "LOCX"): those are the
// names no lookup of an office ever reaches.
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
    const std::map<int, QString> &folders() const { return folders_; }  // office -> path
private:
    std::map<int, QString> folders_;
};

// The walk over clients. One listing of the working folder (kept by the
// platform's directory index) gives every client folder: offices in ascending
// number whatever the letter case of the folders, each office once (of two
// spellings the program's own "LOC", else the first by name, the one
// clientFolderPath finds).
struct ClientFolderEntry {
    int office;    // 1..9999
    QString name;  // the folder's real name, e.g. "loc07"
    QString path;  // working folder + name + "/"
};
std::vector<ClientFolderEntry> clientFolders(const QString &workingFolder);

// Calls visit(office, folder) for each client folder of clientFolders that
// holds a DATO.TCP, in office order; folder ends with "/".
void forEachClientWithRecord(const QString &workingFolder,
                             const std::function<void(int office, const QString &folder)> &visit);

enum class BrowseStep { First, Last, Previous, Next };

// Office numbers a browse step probes, as (start, step); shownOffice is the
// office in the general page's office field (nullopt when that field is
// empty). nullopt when the step does nothing.
struct ScanRange {
    int from;
    int step;
};
std::optional<ScanRange> browseRange(BrowseStep step, std::optional<int> shownOffice);

// Record of a client folder, for the folder's office (the office its name
// gives, whatever office the record names); a folder without DATO.TCP
// receives a blank record for its office first.
ClientRecord loadClient(const QString &clientFolder, int office);

// Outcome of one browse step. office is the client found (0 = none).
// skipped lists clients passed over because their DATO.TCP could not be read,
// with the error text of each; the step goes on past them.
struct BrowseResult {
    int office = 0;
    ClientRecord record;
    struct Skipped {
        int office;
        QString error;
    };
    std::vector<Skipped> skipped;
};
BrowseResult browseClients(const QString &workingFolder, BrowseStep step, std::optional<int> shownOffice);

}  // namespace yarvo
