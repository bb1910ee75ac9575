#include "clients/ClientFolders.h"
#include "console/ClientSearch.h"
#include "console/Replication.h"
#include "platform/Files.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace yarvo;

namespace {
void makeClient(const test::TempEnv &env, const QString &folder, int office) {
    ClientRecord r = BlankClientRecord(office);
    r.Denomination = "Cliente " + QString::number(office);
    env.writeFile("work/" + folder + "/DATO.TCP", encodeClientRecord(r));
}
}  // namespace

TEST(ClientFolderNames, CanonicalSpellingOnly) {
    EXPECT_EQ(clientFolderName(7), "LOC07");
    EXPECT_EQ(clientFolderName(123), "LOC123");
    EXPECT_EQ(clientFolderName(2456), "LOC2456");
    const struct {
        const char *name;
        int office;
    } cases[] = {
        {"LOC07", 7},  {"loc07", 7}, {"Loc12", 12},           {"LOC9999", 9999},  {"LOC10", 10}, {"LOC7", 0},
        {"LOC007", 0}, {"LOC00", 0}, {"LOC0012", 0},          {"LOC10000", 0},    {"LOCAB", 0},  {"LOC1a", 0},
        {"XLOC12", 0}, {"LOC", 0},   {"LOC04.incompleta", 0}, {"LOC16.nuevo", 0},
    };
    for (const auto &c : cases) EXPECT_EQ(officeOfFolderName(c.name), c.office) << c.name;
}

TEST(ClientFolderNames, BrowseRanges) {
    using S = BrowseStep;
    EXPECT_FALSE(browseRange(S::Last, std::nullopt));
    EXPECT_FALSE(browseRange(S::Next, std::nullopt));
    EXPECT_FALSE(browseRange(S::Previous, std::nullopt));
    EXPECT_FALSE(browseRange(S::Next, 9999));
    EXPECT_FALSE(browseRange(S::Previous, 1));
    EXPECT_EQ(browseRange(S::First, std::nullopt)->from, 1);
    EXPECT_EQ(browseRange(S::Next, 3)->from, 4);
    EXPECT_EQ(browseRange(S::Previous, 3)->from, 2);
    EXPECT_EQ(browseRange(S::Last, 3)->from, 9999);
}

TEST(ClientBrowsing, StepsInOfficeOrderAcrossSpellings) {
    test::TempEnv env;
    makeClient(env, "LOC12", 12);
    makeClient(env, "loc03", 3);
    makeClient(env, "LOC120", 120);
    QDir().mkpath(env.workingFolder() + "LOC7");  // one digit: not a client folder
    env.writeFile("work/LOC08", "a file, not a folder");
    const QString wf = env.workingFolder();
    auto step = [&](BrowseStep s, std::optional<int> shown) { return browseClients(wf, s, shown).office; };
    EXPECT_EQ(step(BrowseStep::First, std::nullopt), 3);
    EXPECT_EQ(step(BrowseStep::Next, 3), 12);
    EXPECT_EQ(step(BrowseStep::Next, 12), 120);
    EXPECT_EQ(step(BrowseStep::Next, 120), 0);
    EXPECT_EQ(step(BrowseStep::Previous, 3), 0);
    EXPECT_EQ(step(BrowseStep::Previous, 120), 12);
    EXPECT_EQ(step(BrowseStep::Last, 3), 120);
    EXPECT_EQ(browseClients(wf, BrowseStep::First, std::nullopt).record.Denomination, "Cliente 3");
}

TEST(ClientBrowsing, FolderWithoutRecordGetsABlankOne) {
    test::TempEnv env;
    makeClient(env, "LOC03", 3);
    QDir().mkpath(env.workingFolder() + "LOC05");
    const BrowseResult r = browseClients(env.workingFolder(), BrowseStep::Next, 3);
    EXPECT_EQ(r.office, 5);
    EXPECT_EQ(r.record.Office, "0005");
    EXPECT_EQ(env.readFile("work/LOC05/DATO.TCP"), encodeClientRecord(BlankClientRecord(5)));
}

TEST(ClientBrowsing, DamagedRecordIsReportedAndSteppedOver) {
    test::TempEnv env;
    makeClient(env, "LOC02", 2);
    env.writeFile("work/LOC04/DATO.TCP", QByteArray(10, 'x'));
    makeClient(env, "LOC06", 6);
    BrowseResult r = browseClients(env.workingFolder(), BrowseStep::Next, 2);
    EXPECT_EQ(r.office, 6);
    ASSERT_EQ(r.skipped.size(), 1u);
    EXPECT_EQ(r.skipped[0].office, 4);
    EXPECT_TRUE(r.skipped[0].error.contains("DATO.TCP"));
    r = browseClients(env.workingFolder(), BrowseStep::Previous, 6);
    EXPECT_EQ(r.office, 2);
    EXPECT_EQ(r.skipped.size(), 1u);
    // Nothing beyond the damaged one: nothing found, the damage reported.
    QDir(env.workingFolder() + "LOC06").removeRecursively();
    r = browseClients(env.workingFolder(), BrowseStep::Next, 2);
    EXPECT_EQ(r.office, 0);
    EXPECT_EQ(r.skipped.size(), 1u);
    EXPECT_EQ(env.readFile("work/LOC04/DATO.TCP"), QByteArray(10, 'x'));
    // The damaged client right next to the shown one is stepped over as well.
    makeClient(env, "Loc05", 5);
    r = browseClients(env.workingFolder(), BrowseStep::Next, 3);
    EXPECT_EQ(r.office, 5);
    ASSERT_EQ(r.skipped.size(), 1u);
    EXPECT_EQ(r.skipped[0].office, 4);
}

TEST(ClientBrowsing, NoClientFolders) {
    test::TempEnv env;
    EXPECT_EQ(browseClients(env.workingFolder(), BrowseStep::First, std::nullopt).office, 0);
    EXPECT_EQ(browseClients(env.workingFolder() + "missing/", BrowseStep::First, std::nullopt).office, 0);
}

TEST(ClientWalk, OfficeOrderWhateverTheSpellingOneRuleForEveryList) {
    test::TempEnv env;
    // Lower-case names sort after every upper-case one; the walk must not.
    makeClient(env, "loc03", 3);
    makeClient(env, "LOC12", 12);
    makeClient(env, "Loc120", 120);
    makeClient(env, "lOc9999", 9999);
    QDir().mkpath(env.workingFolder() + "loc05");  // a client folder without a record yet
    // Two spellings of office 9: the program's own is the one used.
    makeClient(env, "loc09", 9);
    makeClient(env, "LOC09", 9);
    // Names no lookup of an office reaches are no clients in any list.
    for (const char *name : {"LOC7", "loc007", "LOC0123", "LOC00", "loc10000", "LOCX1"}) makeClient(env, name, 7);
    const QString wf = env.workingFolder();

    const auto folders = clientFolders(wf);
    std::vector<std::pair<int, QString>> got;
    for (const ClientFolderEntry &c : folders) {
        got.emplace_back(c.office, c.name);
        EXPECT_EQ(c.path, wf + c.name + "/");
        EXPECT_EQ(c.path, clientFolderPath(wf, c.office));  // the folder every lookup of the office finds
    }
    const std::vector<std::pair<int, QString>> expected = {{3, "loc03"},  {5, "loc05"},    {9, "LOC09"},
                                                           {12, "LOC12"}, {120, "Loc120"}, {9999, "lOc9999"}};
    EXPECT_EQ(got, expected);

    std::vector<int> withRecord;
    forEachClientWithRecord(wf, [&](int office, const QString &) { withRecord.push_back(office); });
    EXPECT_EQ(withRecord, (std::vector<int>{3, 9, 12, 120, 9999}));

    // The search and the replication list walk the same clients.
    QString text = "Cliente";
    std::vector<QString> found;
    for (const SearchHit &h : searchClients(wf, 3 /* "Denominación" */, text)) found.push_back(h.office);
    EXPECT_EQ(found, (std::vector<QString>{"0003", "0009", "0012", "0120", "9999"}));
    std::vector<int> replicated;
    for (const ReplicationClient &c : listReplicationClients(wf, "0012")) replicated.push_back(c.office);
    EXPECT_EQ(replicated, (std::vector<int>{3, 9, 120, 9999}));
    // Browsing steps through the same offices.
    std::vector<int> browsed;
    for (auto r = browseClients(wf, BrowseStep::First, std::nullopt); r.office;
         r = browseClients(wf, BrowseStep::Next, r.office))
        browsed.push_back(r.office);
    EXPECT_EQ(browsed, (std::vector<int>{3, 5, 9, 12, 120, 9999}));
}

// Two folders whose records name one office (the copy a renumbering
// interrupted by an older version left): each folder is a step of its own,
// shown under its folder's office, and the walk reaches every client both
// ways, never sticking on the pair.
TEST(ClientBrowsing, TwoFoldersNamingOneOfficeAreStepsOfTheirOwn) {
    test::TempEnv env;
    makeClient(env, "LOC12", 12);
    makeClient(env, "LOC16", 12);  // its record names 0012
    makeClient(env, "LOC20", 20);
    const QString wf = env.workingFolder();
    // The office field shows the record's office, and the next step starts from it.
    const auto walk = [&](BrowseStep first, BrowseStep then) {
        QStringList seen;
        BrowseResult r = browseClients(wf, first, first == BrowseStep::First ? std::nullopt : std::optional<int>(1));
        for (int i = 0; i < 5 && r.office != 0; ++i) {
            seen << r.record.Office;
            r = browseClients(wf, then, r.record.Office.toInt());
        }
        return seen;
    };
    EXPECT_EQ(walk(BrowseStep::First, BrowseStep::Next), QStringList({"0012", "0016", "0020"}));
    EXPECT_EQ(walk(BrowseStep::Last, BrowseStep::Previous), QStringList({"0020", "0016", "0012"}));
    EXPECT_EQ(browseClients(wf, BrowseStep::Next, 13).record.Denomination, "Cliente 12") << "the record as it is";
}
