#include "clients/TrafficFileList.h"
#include "platform/Errors.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace yarvo;

namespace {
// The registered callback holds this object's address, so the destructor unregisters it before the
// fields go, and the object must not be copied or moved.
struct HistoryCapture {
    HistoryCapture() {
        setTrafficHistoryTarget([this](const QString &t, const QStringList &r) {
            title = t;
            rows = r;
            ++calls;
        });
    }
    ~HistoryCapture() { setTrafficHistoryTarget({}); }
    QString title;
    QStringList rows;
    int calls = 0;
};
}  // namespace

TEST(TrafficFileList, NameRule) {
    const struct {
        const char *name;
        bool listed;
    } cases[] = {
        {"01022024103000.TRF", true},  {"01022024103000.trf", true},  {"15012024080000.DAZ", true},
        {"15012024080000.daz", true},  {"99999999999999.TRF", true},  {"01022024103000.TRB", false},
        {"0102202410300.TRF", false},  {"0102202410300A.TRF", false}, {"010220241030000.TRF", false},
        {"01022024103000.TXT", false}, {"01022024103000XTRF", false},
    };
    for (const auto &c : cases) EXPECT_EQ(isListedTrafficName(c.name), c.listed) << c.name;
}

TEST(TrafficFileList, NewestDateAndHistoryInTimeOrder) {
    test::TempEnv env;
    // Names begin with the day, so name order is not time order: 31122023235959 sorts last as text
    // but is the oldest.
    for (const char *n : {"01022024103000.TRF", "15012024080000.DAZ", "31122023235959.trf", "15012024080000.TRF",
                          "01032024000000.TRB", "0102202410300A.TRF", "notes.txt"})
        env.writeFile(QString("work/LOC07/") + n, "");
    // A folder with a traffic file's name is no traffic file; a link to a file is.
    QDir().mkpath(env.root() + "work/LOC07/02022024000000.TRF");
    QDir().mkpath(env.root() + "work/LOC07/linked");
    // Dated 03/02/2024, this link would become the newest if links to folders counted.
    ASSERT_TRUE(QFile::link(env.root() + "work/LOC07/linked", env.root() + "work/LOC07/03022024000000.DAZ"));
    ASSERT_TRUE(QFile::link(env.root() + "work/LOC07/notes.txt", env.root() + "work/LOC07/20012024000000.Daz"));
    EXPECT_EQ(ListTrafficFiles("7", "Ultimo"), "01/02/2024 10:30:00");
    // Both spellings of the office lead to LOC07.
    EXPECT_EQ(ListTrafficFiles("0007", "Ultimo"), "01/02/2024 10:30:00");
    HistoryCapture h;
    EXPECT_EQ(ListTrafficFiles("0007", "Todo"), "");
    EXPECT_EQ(h.title, "Cliente = 0007");
    EXPECT_EQ(h.rows,
              QStringList({"31/12/2023 23:59:59   [TRF]", "15/01/2024 08:00:00   [DAW]", "15/01/2024 08:00:00   [TRF]",
                           "20/01/2024 00:00:00   [DAW]", "01/02/2024 10:30:00   [TRF]"}));
}

TEST(TrafficFileList, ArchiveNewerThanTrafficAndEmptyCases) {
    test::TempEnv env;
    env.writeFile("work/LOC12/01022024103000.TRF", "");
    // Fourteen digits suffice, even when they form no real date.
    env.writeFile("work/LOC12/99999999999999.DAZ", "");
    EXPECT_EQ(ListTrafficFiles("12", "Ultimo"), "99/99/9999 99:99:99");
    env.writeFile("work/LOC13/01022024103000.TRB", "");
    HistoryCapture h;
    EXPECT_EQ(ListTrafficFiles("13", "Ultimo"), "");
    ListTrafficFiles("13", "Todo");
    // An existing folder without listed files still reports once, with no rows.
    EXPECT_EQ(h.calls, 1);
    EXPECT_TRUE(h.rows.isEmpty());
    EXPECT_EQ(ListTrafficFiles("44", "Ultimo"), "");  // no folder
    EXPECT_EQ(ListTrafficFiles("", "Todo"), "");
    EXPECT_EQ(h.calls, 1) << "an empty office touches nothing";
    EXPECT_EQ(ListTrafficFiles("12", "Otro"), "");
    EXPECT_THROW(ListTrafficFiles("1x", "Ultimo"), YarvoError);
}
