#pragma once
// The client search: sixteen fields of the client record, the key filter of
// the search text, and the scan over the client folders.
#include "clients/ClientRecord.h"

#include <QChar>
#include <QString>
#include <QStringList>
#include <vector>

namespace yarvo {

inline constexpr int kSearchFieldCount = 16;
enum SearchField {
    SearchOffice = 0,
    SearchModified = 12,
    SearchReported = 13,
    SearchFax = 7,
    SearchPhone = 14,
};

// The texts of the field list, in its order.
const QStringList &searchFieldNames();
// The key filter of the search text for field (Backspace and Escape pass).
bool acceptSearchKey(int field, const QString &text, QChar key);
// True when text occurs in field, the letters a-z compared without regard to
// case (every other character, accented letters included, must be equal).
bool containsIgnoringAsciiCase(const QString &field, const QString &text);
// Whether a record matches; for the office field text must already be padded.
bool searchMatches(const ClientRecord &rec, int field, const QString &text);

struct SearchHit {
    QString office, denomination, address1, locality1, jurisdiction1;
};
// Walks the client folders of the working folder that hold DATO.TCP
// (forEachClientWithRecord), in office order. For the office field text is first
// padded to four digits (the caller shows it so). An unreadable record throws.
std::vector<SearchHit> searchClients(const QString &workingFolder, int field, QString &text);

}  // namespace yarvo
