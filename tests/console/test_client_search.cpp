// Client search rules and the general page's save helpers.
#include "clients/ClientRecord.h"
#include "console/ClientSave.h"
#include "console/ClientSearch.h"
#include "platform/Errors.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace yarvo;

// A key is judged against the text already typed. After "123" a fourth digit passes, after "1234"
// a fifth doesn't, while backspace (8) passes even then. Dates stop at eight characters: "05/03/2"
// takes one more, "05/03/20" none.
TEST(ClientSearch, KeyFilterByField) {
    struct Case {
        int field;
        const char *text;
        char key;
        bool pass;
    } cases[] = {
        {SearchOffice, "123", '4', true},
        {SearchOffice, "1234", '5', false},
        {SearchOffice, "", 'a', false},
        {SearchOffice, "1234", 8, true},
        {SearchModified, "05/03/20", '2', false},
        {SearchModified, "05/03/2", '0', true},
        {SearchReported, "", '/', true},
        {SearchReported, "", 'x', false},
        {SearchFax, "", '-', true},
        {SearchFax, "", '/', false},
        {SearchPhone, "", '9', true},
        {SearchPhone, "", ' ', false},
        {3, "", 'x', true},
        {15, "abc", '/', true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(acceptSearchKey(c.field, c.text, QChar(c.key)), c.pass) << c.field << " " << c.text << " " << c.key;
}

// Accented capitals and their small letters count as different, so a search for "ñandu" misses
// "ÑANDU". A needle longer than the text can't match.
TEST(ClientSearch, ContainsFoldsOnlyAsciiLetters) {
    EXPECT_TRUE(containsIgnoringAsciiCase("Casa Lopez", "casa"));
    EXPECT_TRUE(containsIgnoringAsciiCase("CASABLANCA", "sabl"));
    EXPECT_FALSE(containsIgnoringAsciiCase(QString::fromUtf8("ÑANDU"), QString::fromUtf8("ñandu")));
    EXPECT_FALSE(containsIgnoringAsciiCase(QString::fromUtf8("Árbol"), QString::fromUtf8("árbol")));
    EXPECT_FALSE(containsIgnoringAsciiCase("Casa", "casas"));
}

TEST(ClientSearch, ScanInOfficeOrderAndOfficePadding) {
    test::TempEnv env;
    // Folder name and record number are given apart, so a valid record can sit in a folder whose
    // name isn't a client's.
    const auto write = [&](const QString &folder, int office, const QString &contacts) {
        ClientRecord r = BlankClientRecord(office);
        r.Contacts = contacts;
        env.writeFile("work/" + folder + "/DATO.TCP", encodeClientRecord(r));
    };
    // Created first and in lower case, yet expected second: hits come by office number and the
    // case of "loc" doesn't matter.
    write("loc120", 120, "Ana=4555-1*");
    // "4555" is found inside "114555", so a phone matches on any part of it.
    write("LOC07", 7, "Luis=114555*");
    write("LOC7", 7, "Otro=4555*");  // one digit: never a client folder
    // A client folder without DATO.TCP is passed over and doesn't stop the search.
    env.writeFile("work/LOC09/notas.txt", "no record");
    QString text = "4555";
    const auto hits = searchClients(env.workingFolder(), SearchPhone, text);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].office, "0007");
    EXPECT_EQ(hits[1].office, "0120");

    // An office search pads the caller's own string, which is why text is a variable and reads
    // "0007" afterwards.
    text = "7";
    EXPECT_EQ(searchClients(env.workingFolder(), SearchOffice, text).size(), 1u);
    EXPECT_EQ(text, "0007");
}

// Padding doesn't validate: "" becomes "0000", which checkedOfficeNumber then refuses along with
// letters, signs and 10000.
TEST(ClientSave, OfficeTextAndLogText) {
    EXPECT_EQ(padOfficeText("7"), "0007");
    EXPECT_EQ(padOfficeText(""), "0000");
    EXPECT_EQ(padOfficeText("345"), "0345");
    EXPECT_EQ(checkedOfficeNumber("0345"), 345);
    for (const char *bad : {"0000", "12a", "10000", "-5"}) EXPECT_THROW(checkedOfficeNumber(bad), YarvoError) << bad;
    EXPECT_EQ(generalSaveLogText(true, "0030", "0025"), "Alta del cliente");
    // The new number is passed before the old one, but the text shows old => new. Equal numbers
    // give the plain text, and a new client's text names neither.
    EXPECT_EQ(generalSaveLogText(false, "0030", "0025"), QString::fromUtf8("Modificación cliente N° = 0025 => 0030"));
    EXPECT_EQ(generalSaveLogText(false, "0025", "0025"), QString::fromUtf8("Modificación del cliente"));
}
