/*
 * Searches the client records for a text in one chosen field. A field index selects one row of a
 * single table, which supplies both the label shown and the record member compared, so list
 * position and index must agree. The scan reads each client's record afresh and keeps no state
 * between searches.
 */
#include "console/ClientSearch.h"

#include "clients/ClientFolders.h"
#include "console/ClientSave.h"

namespace yarvo {

namespace {
struct FieldDef {
    const char *name;
    QString ClientRecord::*member;
};
// The order is fixed by the SearchField values: Fax must stay at 7, Modificado at 12, Reportado at
// 13 and Teléfono at 14.
const FieldDef kFields[kSearchFieldCount] = {
    {"Cliente", &ClientRecord::Office},
    {"C.P.[Alternativa]", &ClientRecord::Postcode2},
    {"C.P.[Principal]", &ClientRecord::Postcode1},
    {"Denominación", &ClientRecord::Denomination},
    {"Dirección[Alternativa]", &ClientRecord::Address2},
    {"Dirección[Principal]", &ClientRecord::Address1},
    {"E-mail", &ClientRecord::Email},
    {"Fax", &ClientRecord::Fax},
    {"Juridicción[Alternativa]", &ClientRecord::Jurisdiction2},
    {"Juridicción[Principal]", &ClientRecord::Jurisdiction1},
    {"Localidad[Alternatipa]", &ClientRecord::Locality2},
    {"Localidad[Principal]", &ClientRecord::Locality1},
    {"Modificado", &ClientRecord::Modified},
    {"Reportado", &ClientRecord::Reported},
    {"Teléfono", &ClientRecord::Contacts},
    {"Usuario", &ClientRecord::User},
};

QChar asciiLower(QChar c) { return (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ? QChar(c.unicode() + 32) : c; }
}  // namespace

const QStringList &searchFieldNames() {
    static const QStringList names = [] {
        QStringList l;
        for (const FieldDef &f : kFields) l << QString::fromUtf8(f.name);
        return l;
    }();
    return names;
}

bool acceptSearchKey(int field, const QString &text, QChar key) {
    if (key == QChar(27) || key == QChar(8)) return true;
    const bool digit = key >= QLatin1Char('0') && key <= QLatin1Char('9');
    switch (field) {
    // The size is taken before the key is added: with "123" a fourth digit passes, with "1234" it
    // doesn't.
    case SearchOffice: return digit && text.size() + 1 <= 4;
    case SearchModified:
    case SearchReported: return (digit || key == QLatin1Char('/')) && text.size() + 1 <= 8;
    case SearchFax:
    case SearchPhone: return digit || key == QLatin1Char('-');
    default: return true;
    }
}

bool containsIgnoringAsciiCase(const QString &field, const QString &text) {
    if (text.isEmpty()) return true;
    const qsizetype n = text.size();
    // A text longer than the field never enters the loop, so it gives false. "RE" in "Perez"
    // matches at start 2.
    for (qsizetype start = 0; start + n <= field.size(); ++start) {
        qsizetype i = 0;
        while (i < n && asciiLower(field[start + i]) == asciiLower(text[i])) ++i;
        if (i == n) return true;
    }
    return false;
}

bool searchMatches(const ClientRecord &rec, int field, const QString &text) {
    // Keeps an index outside the table from reaching the member lookup below.
    if (field < 0 || field >= kSearchFieldCount) return false;
    const QString &value = rec.*(kFields[field].member);
    // The whole number must be equal: "0007" finds only that office, while "7" finds none.
    if (field == SearchOffice) return value == text;
    return containsIgnoringAsciiCase(value, text);
}

std::vector<SearchHit> searchClients(const QString &workingFolder, int field, QString &text) {
    std::vector<SearchHit> hits;
    // Comes before the padding, which would turn an empty office text into "0000".
    if (text.isEmpty()) return hits;
    if (field == SearchOffice) text = padOfficeText(text);
    forEachClientWithRecord(workingFolder, [&](int, const QString &folder) {
        const ClientRecord rec = readClientRecord(folder);
        if (searchMatches(rec, field, text))
            hits.push_back({rec.Office, rec.Denomination, rec.Address1, rec.Locality1, rec.Jurisdiction1});
    });
    return hits;
}

}  // namespace yarvo
