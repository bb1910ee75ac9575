// Key filters, dependent controls and the re-dialer row commands.
#include "console/equipment/EquipmentInputRules.h"

#include <gtest/gtest.h>

using namespace yarvo::equipment;

namespace {
// Types keys one by one through the filter, as the control would.
QString typed(KeyField f, const QString &keys, QString text = {}) {
    // The filter sees the text as it was before each key. A refused key is dropped and typing goes
    // on, and an accepted key may come back changed, as when "p" becomes "P".
    for (QChar k : keys)
        if (const auto c = filterKey(f, text, k)) text += *c;
    return text;
}
}  // namespace

TEST(EquipmentKeyFilters, TypingSequences) {
    struct Case {
        KeyField field;
        const char *start;
        const char *keys;
        const char *result;
    };
    // Each case types `keys` after `start` and expects what is left. An activation of "25" refuses
    // 6 because 256 is above 255, and "61" as a delay stops at "6" because 60 is the top. A cost
    // of nine digits still takes a point but nothing after it, since the text is then ten
    // characters long. A minus counts only as the first key and makes room for a ninth digit. For
    // a cabin, "098" gives "8": 0 and 9 are refused and the place is still free for 8.
    const Case cases[] = {
        {KeyField::EntranteActivation, "", "255", "255"},
        {KeyField::EntranteActivation, "25", "6", "25"},
        {KeyField::EntranteActivation, "30", "0", "30"},
        {KeyField::EntranteActivation, "", "1999", "199"},
        {KeyField::EntrantePeriod, "", "0", ""},
        {KeyField::EntrantePeriod, "", "10", "10"},
        {KeyField::EntrantePeriod, "", "1234567", "123456"},
        {KeyField::EntranteCost, "", "1234567890", "123456789"},
        {KeyField::EntranteCost, "", "123456.12345", "123456.123"},
        {KeyField::EntranteCost, "", "123456789.1", "123456789."},
        {KeyField::EntranteCost, "", "1..5", "1.5"},
        {KeyField::SaldoIngreso, "", "-123456789", "-123456789"},
        {KeyField::SaldoIngreso, "", "-1234567890", "-123456789"},
        {KeyField::SaldoIngreso, "", "1-2", "12"},
        {KeyField::SaldoIngreso, "", "123456789", "12345678"},
        {KeyField::SaldoMinimo, "", "12345678.9999", "12345678.999"},
        {KeyField::Porciento, "", "215", "21"},
        {KeyField::Porciento, "", "21.50", "21.50"},
        {KeyField::Porciento, "", "2.1.", "2.1"},
        {KeyField::MiiMb, "", "1234567", "123456"},
        {KeyField::MiiMb, "", "123.456", "123.456"},
        {KeyField::RedPrefijo, "", "9*#a", "9*#A"},
        {KeyField::RedPrefijo, "", "12345678905", "1234567890"},
        {KeyField::RedPrefijo, "", "1234567890p", "1234567890"},
        {KeyField::RedPrefijo, "", "ep", "P"},
        {KeyField::RedRetardo, "", "60", "60"},
        {KeyField::RedRetardo, "", "61", "6"},
        {KeyField::RedCabina, "", "098", "8"},
        {KeyField::RedLinea, "", "312", "1"},
        {KeyField::RedSufijo, "", "a#*", "#"},
        {KeyField::RedTono, "", "210", "1"},
        {KeyField::Digito, "", "3a57", "5"},
        {KeyField::CabinConfig, "", "210", "1"},
        {KeyField::Clave, "", "12a3456", "12345"},
        {KeyField::TelesupPassword, "", "9x8", "98"},
        {KeyField::Telefono, "", "011,45-6", "011,456"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(typed(c.field, QString::fromLatin1(c.keys), QString::fromLatin1(c.start)), c.result)
            << int(c.field) << " " << c.keys;

    // A ticket line holds 39 characters, so the key after the 38th is taken and the one after the
    // 39th is not. A carrier name is already full at 19.
    EXPECT_TRUE(acceptKey(KeyField::TicketLine, QString(38, 'x'), 'y'));
    EXPECT_FALSE(acceptKey(KeyField::TicketLine, QString(39, 'x'), 'y'));
    EXPECT_FALSE(acceptKey(KeyField::RedCarrier, QString(19, 'x'), 'y'));
}

TEST(EquipmentKeyFilters, BackspaceAndEnter) {
    // Backspace must pass even when the text is at or over the field's length. "123" is too long
    // for a digit or a cabin, and the user could not shorten it otherwise.
    for (KeyField f : {KeyField::Digito, KeyField::EntranteCost, KeyField::Clave, KeyField::SaldoIngreso,
                       KeyField::RedCabina, KeyField::RedRetardo})
        EXPECT_TRUE(acceptKey(f, "123", kBackspace)) << int(f);
    EXPECT_FALSE(acceptKey(KeyField::SaldoCredito, "100", kBackspace));  // shown only
    EXPECT_FALSE(acceptKey(KeyField::SaldoCredito, "", '1'));
    // Enter depends on the field: the carrier accepts it, the digit does not.
    EXPECT_TRUE(acceptKey(KeyField::RedCarrier, "x", kEnter));
    EXPECT_FALSE(acceptKey(KeyField::Digito, "", kEnter));
    // Maps grid columns to key filters. The numbers are column indexes counted from 0, so a change
    // in column order has to be made in these functions too.
    EXPECT_EQ(redialerField(4), KeyField::RedPrefijo);
    EXPECT_EQ(entranteField(3), KeyField::EntrantePeriod);
    EXPECT_EQ(saldoField(2), KeyField::SaldoIngreso);
}

TEST(EquipmentDependentControls, PrinterFiscalConnectionAndBalance) {
    EquipmentPageValues v;
    v.cbTipo = 1;
    v.cbFiscal = 1;
    // With "PC" as the connection, the password, phone and speed controls are all hidden. The
    // modem below brings them back.
    v.cbTipo1 = "PC";
    EquipmentVisibility s = visibilityFor(v);
    EXPECT_TRUE(s.fiscal);
    EXPECT_FALSE(s.printerSpeed);
    EXPECT_FALSE(s.passwordAndPhone);
    EXPECT_FALSE(s.telesupSpeed);
    // Changes the values, not only what is visible, so the visibility has to be worked out again
    // from `v` afterwards.
    printerTypeChanged(v, 0);  // "PARALELA" resets and hides the fiscal printer
    EXPECT_EQ(v.cbFiscal, 0);
    s = visibilityFor(v);
    EXPECT_FALSE(s.fiscal);
    EXPECT_FALSE(s.printerSpeed);
    v.cbTipo1 = "MODEM EXTERNO";
    EXPECT_TRUE(visibilityFor(v).telesupSpeed);
    EXPECT_TRUE(visibilityFor(v).passwordAndPhone);

    EXPECT_EQ(balanceQuestion(true), "Esta realmente seguro de tabajar con saldo");
    // The box is already ticked when the question is asked, so answering No has to take the tick
    // back.
    v.CheckBox3 = true;
    balanceSwitched(v, true, false);  // answered No
    EXPECT_FALSE(v.CheckBox3);
    balanceSwitched(v, true, true);
    EXPECT_TRUE(v.CheckBox3);
    // Switching the balance on starts the credit at zero.
    EXPECT_EQ(v.SGSaldo.cell(0, 1), "0.000");
    balanceSwitched(v, false, true);
    // Switching off leaves a number in the credit cell, not a blank, clears column 2 to zero and
    // hides the grid.
    EXPECT_EQ(v.SGSaldo.cell(0, 1), "100000000.000");
    EXPECT_EQ(v.SGSaldo.cell(2, 1), "0.000");
    EXPECT_FALSE(visibilityFor(v).balanceGrid);
}

TEST(EquipmentRowCommands, CopyPasteInsertDelete) {
    TextGrid g = EquipmentPageValues().SGRedsicador;
    // Gives each of the 102 rows its own number as cabin, so a moved row can be traced to where it
    // came from.
    for (int r = 1; r <= 102; ++r) g.setCell(red::Cabin, r, QString::number(r));
    RedialerRowBuffer b;

    // Both ends count, so 1 to 21 is 21 rows. That is too many, and the buffer stays empty instead
    // of taking a part.
    EXPECT_FALSE(copyRows(g, 1, 21, b));
    EXPECT_EQ(b.count, 0);
    ASSERT_TRUE(copyRows(g, 5, 7, b));
    EXPECT_EQ(b.count, 3);
    // Three rows are pasted where two are left: "5" and "6" land in 101 and 102, and the third is
    // dropped.
    pasteRows(g, 101, b);
    EXPECT_EQ(g.cell(red::Cabin, 101), "5");
    EXPECT_EQ(g.cell(red::Cabin, 102), "6");
    EXPECT_EQ(g.cell(0, 102), "102");  // row numbers never move

    g.setCell(red::Cabin, 101, "A");
    // Rows move down by one and the last is lost: "A" goes from 101 to 102 and pushes out the "6"
    // that was there.
    insertRow(g, 1);
    EXPECT_EQ(g.cell(red::Cabin, 1), "");
    EXPECT_EQ(g.cell(red::Cabin, 2), "1");
    EXPECT_EQ(g.cell(red::Cabin, 102), "A");
    // Rows move up by one and the last becomes blank, so "A" is back in 101.
    deleteRow(g, 1);
    EXPECT_EQ(g.cell(red::Cabin, 1), "1");
    EXPECT_EQ(g.cell(red::Cabin, 102), "");
    g.setCell(red::Cabin, 102, "Z");
    // Deleting the last row has nothing to move up and just clears it.
    deleteRow(g, 102);
    EXPECT_EQ(g.cell(red::Cabin, 102), "");

    clearRowBuffer(b);
    const TextGrid before = g;
    // A count of zero makes the paste do nothing, even though the buffer still holds the old
    // cells.
    pasteRows(g, 1, b);
    EXPECT_EQ(g, before);
    EXPECT_EQ(b.cells[red::Cabin][1], "5");  // F1 keeps the cells
}
