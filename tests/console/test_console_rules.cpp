/*
 * Exercises the console's input rules as plain functions, with no window open. The key filters
 * judge one typed character, some of them also by the text and caret it would meet. The contacts
 * functions turn a stored "name=phone*" text into four rows and back, and the grid's variant must
 * also survive texts that were cut or hold stray separators. The remaining tests cover the
 * collection interval and the stored length of a comment. No state passes from one test to
 * another.
 */
#include "console/ConsoleRules.h"
#include "core/CollectionOptions.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

using namespace yarvo;

TEST(ConsoleKeyFilters, GeneralPage) {
    EXPECT_TRUE(acceptOfficeKey('7'));
    EXPECT_TRUE(acceptOfficeKey(kBackspace));
    EXPECT_TRUE(acceptOfficeKey(kEscape));
    EXPECT_FALSE(acceptOfficeKey('a'));
    EXPECT_TRUE(acceptFaxKey('-'));
    EXPECT_TRUE(acceptFaxKey('/'));
    EXPECT_FALSE(acceptFaxKey('('));
    // The verdict depends on the first argument: "+" is discarded for 1 and passes for 0, where
    // Escape asks for the cell to be cleared.
    EXPECT_EQ(contactsGridKey(1, '+'), GridKey::Discard);
    EXPECT_EQ(contactsGridKey(1, '-'), GridKey::Pass);
    EXPECT_EQ(contactsGridKey(0, '+'), GridKey::Pass);
    EXPECT_EQ(contactsGridKey(0, kEscape), GridKey::ClearCell);
    EXPECT_EQ(contactsGridKey(1, kBackspace), GridKey::Pass);
}

TEST(ConsoleKeyFilters, SettingsPageFields) {
    EXPECT_TRUE(acceptPasswordKey('Z'));
    // A letter outside ASCII is refused although it is a letter.
    EXPECT_FALSE(acceptPasswordKey(QChar(0xF1)));  // ñ
    EXPECT_FALSE(acceptPasswordKey('-'));
    EXPECT_TRUE(acceptRetriesKey('5'));
    EXPECT_FALSE(acceptRetriesKey('x'));
    // The caret matters as much as the text. In "-12.345" a digit at 7 would be a fourth decimal
    // and is refused, while at 2 it joins the whole part and passes. A minus is taken only at 0
    // and only once. The whole part holds 15 digits: a fifteenth passes, a sixteenth doesn't.
    const struct {
        const char *text;
        int caret;
        char key;
        bool pass;
    } amount[] = {
        {"-12.345", 7, '1', false},
        {"-12.345", 0, '-', false},
        {"1.5", 3, '.', false},
        {"12", 0, '-', true},
        {"12", 1, '-', false},
        {"-12.345", 2, '9', true},
        {"123456789012345", 15, '6', false},
        {"12345678901234", 14, '5', true},
        {"12345678901234.56", 17, '7', true},
        {"1.23", 4, '4', true},
        {"1", 1, 'a', false},
    };
    for (const auto &c : amount)
        EXPECT_EQ(acceptAmountKey(c.text, c.caret, QChar(c.key)), c.pass)
            << c.text << " caret " << c.caret << " key " << c.key;
    // Three decimals are already there, but backspace must still pass or the field couldn't be
    // corrected.
    EXPECT_TRUE(acceptAmountKey("1.234", 5, kBackspace));
}

TEST(ContactsText, RowsBothWays) {
    ContactRows rows = parseContacts("Ana=4555-1*Luis=15-6677*=*=*");
    EXPECT_EQ(rows[0], std::make_pair(QString("Ana"), QString("4555-1")));
    EXPECT_EQ(rows[1], std::make_pair(QString("Luis"), QString("15-6677")));
    EXPECT_TRUE(rows[2].first.isEmpty() && rows[3].second.isEmpty());
    EXPECT_EQ(formatContacts(parseContacts("Ana=4555-1*=*=*=*")), "Ana=4555-1*=*=*=*");
    // A 200-character text without a final "*" loses its last character.
    const QString full = "A=" + QString(198, '1');
    // "A=" and 198 digits make 200 characters; the last digit stands where the "*" is expected,
    // which leaves 197.
    EXPECT_EQ(parseContacts(full)[0].second, QString(197, '1'));
    // The name is padded to 20 characters (7 + 13) and keeps its blanks inside the brackets; an
    // empty name drops the brackets too.
    EXPECT_EQ(modifiedText("05/03/2024", "MAESTRA" + QString(13, ' ')), "05/03/2024 [MAESTRA" + QString(13, ' ') + "]");
    EXPECT_EQ(modifiedText("05/03/2024", ""), "05/03/2024");
}

// The grid shows a stored contacts text in rows that give it back whole:
// texts cut at 200 characters anywhere in a row, names holding "=" or "*",
// a fifth row. Texts no four rows make are shown as parseContacts reads them.
TEST(ContactsText, GridRowsGiveTheStoredTextBack) {
    // Each row takes 45 + 1 + 9 + 1 = 56 characters, so four need 224 and the text is cut at 200.
    const ContactRows longRows = {std::make_pair(QString(45, 'A'), QString("4555-1111")),
                                  std::make_pair(QString(45, 'B'), QString("4555-2222")),
                                  std::make_pair(QString(45, 'C'), QString("4555-3333")),
                                  std::make_pair(QString(45, 'D'), QString("4555-4444"))};
    const QString joined = formatContacts(longRows);  // cut inside the fourth row
    ASSERT_EQ(joined.size(), kContactsCapacity);
    // The three whole rows, 3 * 56 = 168 characters, leave 32 for whichever part of the fourth the
    // samples below cut.
    const QString untouched =
        QString(45, 'A') + "=4555-1111*" + QString(45, 'B') + "=4555-2222*" + QString(45, 'C') + "=4555-3333*";
    const QStringList kept = {
        joined,
        QString(kContactsCapacity, 'N'),                                            // inside the first name
        untouched + QString(kContactsCapacity - untouched.size() - 1, 'D') + "=",   // right after the "="
        untouched + "D=" + QString(kContactsCapacity - untouched.size() - 2, '7'),  // inside a phone
        "A=1*B=2*" + QString(kContactsCapacity - 8, 'C'),                           // inside the third row
        "Ana=recepcion=4555-1*Luis*Eva=15-6677*=*=*",                               // "=" and "*" in names
        "a=1*b=2*c=3*d=4*e=5*",                                                     // a fifth row
        "Ana=4555-1*Luis=15-6677*=*=*",
        "=*=*=*=*",
    };
    // What matters is the round trip: if opening and saving the grid changed one of these texts,
    // contacts nobody edited would be altered.
    for (const QString &text : kept) EXPECT_EQ(formatContacts(contactRowsForGrid(text)), text) << text.toStdString();
    EXPECT_EQ(contactRowsForGrid("Ana=4555-1*Luis=15-6677*=*=*"), parseContacts("Ana=4555-1*Luis=15-6677*=*=*"));
    // 200 - 168 = 32 of the 45 letters survive, shown as a name with nothing invented after it.
    EXPECT_EQ(contactRowsForGrid(joined)[3].first, QString(kContactsCapacity - 3 * 56, 'D'));
    // Texts no four rows make: shown as read, the save writes the rows' form.
    for (const QString &text : {QString(), QString("Ana*"), QString("Ana=4555"), QString("x=1*y=2")})
        EXPECT_EQ(contactRowsForGrid(text), parseContacts(text)) << text.toStdString();
}

// Whole minutes from 1 to 1440 (one day) are turned into milliseconds, so "5" gives 5 * 60000 =
// 300000. For other texts, or with the option off, the result tests false and there is no interval
// to start a timer with.
TEST(CollectionTimer, IntervalOnlyForValidMinutes) {
    EXPECT_EQ(collectionIntervalMs({true, "5"}), 300000);
    EXPECT_EQ(collectionIntervalMs({true, "1440"}), 1440 * 60000);
    EXPECT_EQ(collectionIntervalMs({true, "1"}), 60000);
    for (const char *bad : {"0", "1441", "-3", "abc", "", "2.5"})
        EXPECT_FALSE(collectionIntervalMs({true, bad})) << bad;
    EXPECT_FALSE(collectionIntervalMs({false, "5"}));
    EXPECT_FALSE(collectionIntervalMs(collectionOptions())) << "no options window: off";
}

// Each memo line is stored with CR LF, the last one included, so "uno" counts 5. A final line
// break opens one more empty line: "uno\n" counts 3 + 2 + 2 = 7. An empty memo stays empty.
TEST(CommentText, LengthCountsTheRecordsLineEnds) {
    const struct {
        QString memo;
        QString stored;
    } cases[] = {
        {"", ""},
        {"uno", "uno\r\n"},
        {"uno\ndos", "uno\r\ndos\r\n"},
        {"uno\n", "uno\r\n\r\n"},
        {QString(253, 'a'), QString(253, 'a') + "\r\n"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(commentFromMemo(c.memo), c.stored) << c.memo.toStdString();
        EXPECT_EQ(commentLength(c.memo), c.stored.size()) << c.memo.toStdString();
    }
    // The limit is 255 stored characters: 253 + 2 fits, 254 + 2 doesn't, and 252 with a line break
    // comes to 256.
    EXPECT_TRUE(commentFits(QString(253, 'a')));
    EXPECT_FALSE(commentFits(QString(254, 'a')));
    EXPECT_FALSE(commentFits(QString(252, 'a') + "\n")) << "a line break takes CR LF";
    // commentFromMemo cuts a long memo without failing, so commentFits has to be asked first if
    // the user is to hear of it.
    EXPECT_EQ(commentFromMemo(QString(300, 'a')).size(), 255) << "the record never holds more";
}
