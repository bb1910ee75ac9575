/*
 * Checks the way of the rate tables from grids to text and back, and the editing commands of the
 * grids. buildTableText sorts and renumbers the grids it is given, refuses faulty ones with a
 * message, and otherwise gives one text of marked sections, each ended by "%". leer_tablas splits
 * such a text into SectionTexts, from which fillGrids loads grids again. Since a save reorders its
 * set, the row numbers expected in refusals are those after sorting, and the cases of a loop each
 * start from a fresh validSet.
 */
#include <gtest/gtest.h>

#include "RateTableFixture.h"
#include "ratetables/GridEditing.h"
#include "ratetables/RateTableText.h"
#include "ratetables/TableByteShift.h"

#include <functional>

using namespace yarvo::ratetables;
using namespace yarvo::ratetables::fixture;

namespace {

// Refusals end by repeating this path, so kAsk must hold the same text.
const QString kDump = QStringLiteral("/w/TABLAS/abc/01022024.inc");
// The dump path as it will be written, letter case kept.
const QString kAsk = QStringLiteral("\r\nDECEA GUARDALO IGUALMENTE COMO \r\n/w/TABLAS/abc/01022024.inc");

// The row is the record's place after sorting, which may differ from the row that the test
// changed.
QString incompleteMsg(const QString &table, int row) {
    return "REGISTROS INCOMPLETOS EN TABLA DE " + table + "\r\nRENGLON = " + QString::number(row) + kAsk;
}
// Takes no table name because Claves is the table whose rows refer to others. Here the row number
// stands before the fault, not after it.
QString referenceMsg(const QString &what, int row) {
    return "EN LA TABLA CLAVES\r\nRENGLON = " + QString::number(row) + "\r\n" + what + " NO EXISTE" + kAsk;
}
// The line breaks of this heading are "\n\r", the reverse of the "\r\n" in the other messages. The
// whole text is compared, so that order and the 39 and 34 leading blanks count. Rows a and b are
// neighbours after sorting.
QString duplicateMsg(const QString &table, int a, int b, const QString &ending) {
    return QString(39, ' ') + QStringLiteral("¡¡ERROR!!\n\r") + QString(34, ' ') + "EN LA GRILLA " + table + " \n\r" +
           QStringLiteral("EL RENGLÓN ") + QString::number(a) + QStringLiteral(" Y EL RENGLÓN ") + QString::number(b) +
           ending + kAsk;
}
const QString kSameInfo = QStringLiteral(" CONTIENEN LA MISMA INFORMACIÓN");

}  // namespace

// One record per section gives 3 + 5 + 2 + 170 + 85 + 29 + 55 + 8 = 357 characters; the eight
// markers and eight "%" bring it to 373.
TEST(RateTableText, SmallestSetIs373CharactersAndFieldsAreFilled) {
    TableSet s;
    setRows(s, SGPrefijo, {{"351", "001"}});
    setRows(s, SGFeriados, {{"01", "01", "1"}});
    setRows(s, SGCelular, {{"15"}});
    setRows(s, SGBanda, {bandaRow("01")});
    setRows(s, SGServicios, {servicioRow("001")});
    setRows(s, SGTarifa, {tarifaRow("001", "00100", "01")});
    // The key loses its inner blank and becomes "12", which is then filled with 13 carets to its
    // width of 15. The other five fields add 14 digits, so the record has 29 characters.
    setRows(s, SGClaves, {{"1 2", "000", "000", "00", "000", "000"}});  // blank inside is dropped
    s[SGPfnn].setRow(1, {"", "9", "99"});                               // never written
    SectionTexts sec;
    const BuildResult r = buildTableText(s, sec, kDump);
    ASSERT_TRUE(r.ok) << r.refusal.toStdString();
    EXPECT_EQ(r.text.size(), 373);
    EXPECT_TRUE(r.text.startsWith("N106%F01011%L15%H01"));
    EXPECT_TRUE(r.text.contains("V12^^^^^^^^^^^^^00000000000000%"));
    EXPECT_TRUE(r.text.endsWith("S" + servicioRow("001").join("").toLatin1() + "%P351^^001%"));
}

// Saving changes the grids as well as giving the text, so both are checked. The second half makes
// sure that a loaded set can be saved without drifting from the first text.
TEST(RateTableText, SaveSortsRenumbersAndReadsBackToTheSameText) {
    TableSet s = validSet();
    SectionTexts sec;
    const BuildResult first = buildTableText(s, sec, kDump);
    ASSERT_TRUE(first.ok) << first.refusal.toStdString();
    // Sorted on each grid's key: Claves by ID Prefijo, then Clave.
    EXPECT_EQ(s[SGClaves].row(1), (QStringList{"1", "0800#", "000", "002", "02", "002", "000"}));
    // Rows 2 and 3 both have the key "12" and are told apart by ID Prefijo, 001 before 002.
    EXPECT_EQ(s[SGClaves].row(3), (QStringList{"3", "12", "002", "001", "00", "000", "000"}));
    EXPECT_EQ(s[SGFeriados].row(1), (QStringList{"1", "01", "01", "2"}));
    EXPECT_EQ(s[SGPrefijo].cell(1, 1), "11");
    // The title row takes no part in the sort.
    EXPECT_EQ(s[SGTarifa].cell(0, 18), "Clave");

    // Parse it again and fill fresh grids: the blanks of the filled fields
    // come back as blanks, and saving again gives the same text.
    SectionTexts parsed;
    // A line end after the last section, as a text file may have, is no fault.
    ASSERT_TRUE(leer_tablas(first.text + "\r\n", parsed).ok);
    // Each record is a prefix filled to 5 characters and an id of 3, so "11" is followed by three
    // blanks.
    EXPECT_EQ(parsed.P, "11   002351  001");
    EXPECT_EQ(parsed.N, "106");
    TableSet again;
    fillGrids(again, parsed);
    enumerar(again);
    // The fill blanks stay in the cell. Saving must turn them into carets again, or the second
    // text would differ from the first.
    EXPECT_EQ(again[SGPrefijo].cell(2, 1), "351  ");
    // Three records and the title row.
    EXPECT_EQ(again[SGClaves].rowCount(), 4);
    const BuildResult second = buildTableText(again, parsed, kDump);
    ASSERT_TRUE(second.ok) << second.refusal.toStdString();
    EXPECT_EQ(second.text, first.text);
}

TEST(RateTableText, DatShiftNeverProducesLineEndsAndRoundTrips) {
    for (char c : QByteArray("0123456789^%#*?CNFLHTVSP")) {
        // The sum is cut to 8 bits, as the stored byte is, so a shift past 255 wraps round before
        // it is compared.
        const quint8 shifted = quint8(quint8(c) + TableByteShift);
        // fromDat joins split lines by dropping their ends, so a data character shifted onto CR or
        // LF would be lost. 0x1A is Ctrl-Z, which DOS text reading takes as the end of the file.
        EXPECT_NE(shifted, 0x0D);
        EXPECT_NE(shifted, 0x0A);
        EXPECT_NE(shifted, 0x1A);
    }
    const QByteArray text = "N106%F01011%";
    const QByteArray dat = toDat(text);
    ASSERT_EQ(dat.size(), text.size());
    for (int i = 0; i < text.size(); ++i) EXPECT_NE(dat[i], text[i]);
    // A ".dat" split over several lines is joined whole.
    EXPECT_EQ(fromDat(dat.left(5) + "\r\n" + dat.mid(5) + "\r\n"), text);
}

// Each section is tested for a missing marker, a missing "%" and a cut record, and then for what
// an empty section and an early stop leave behind.
TEST(RateTableParser, ReportsEachSectionFault) {
    SectionTexts sec;
    // Sections in another order are read alike.
    const QByteArray good = "P351^^001%N106%F01011%L15%H" + QByteArray(170, '1') + "%T" + QByteArray(85, '2') + "%V" +
                            QByteArray(29, '3') + "%S" + QByteArray(55, '4') + "%";
    ASSERT_TRUE(leer_tablas(good, sec).ok);
    EXPECT_EQ(sec.P, "351  001");

    struct Section {
        char marker;
        int length;
        const char *name;
        // Differs from name for the cellular table alone, whose two messages use "CELULARES" and
        // "CELULAR".
        const char *incompleteName;
    } sections[] = {{'N', 3, "TABLA DE PFNN", "TABLA DE PFNN"},
                    {'F', 5, "TABLA DE FERIADOS", "TABLA DE FERIADOS"},
                    {'L', 2, "TABLA DE CELULARES", "TABLA DE CELULAR"},
                    {'H', 170, "TABLA DE BANDAS HORARIAS", "TABLA DE BANDAS HORARIAS"},
                    {'T', 85, "TABLA DE TARIFAS", "TABLA DE TARIFAS"},
                    {'V', 29, "TABLA DE CLAVES", "TABLA DE CLAVES"},
                    {'S', 55, "TABLA DE SERVICIOS", "TABLA DE SERVICIOS"},
                    {'P', 8, "TABLA DE PREFIJOS", "TABLA DE PREFIJOS"}};
    // Holds one valid record for each section already tested, so the parser gets past those and
    // meets the fault in the current one. This needs the array in the order in which the parser
    // looks for the sections.
    QByteArray before;
    for (const Section &s : sections) {
        const QByteArray marker(1, s.marker);
        const QByteArray record(s.length, '0');
        // The cut case has one whole record and another short by one character. For N that is 3 +
        // 2 = 5 characters, which is no multiple of 3.
        struct Fault {
            QByteArray text;
            QString message;
        } faults[] = {
            {before, QString("NO SE ENCONTRO INICIO \"%1\"").arg(s.name)},
            {before + marker + record, QString("NO SE ENCONTRO FINAL \"%1\"").arg(s.name)},
            {before + marker + record + record.left(s.length - 1) + "%",
             QString("REGISTROS INCOMPLETOS EN \"%1\"").arg(s.incompleteName)},
        };
        for (const Fault &f : faults) {
            const ParseResult r = leer_tablas(f.text, sec);
            EXPECT_FALSE(r.ok) << s.marker;
            EXPECT_EQ(r.message, f.message) << s.marker;
        }
        before += marker + record + "%";
    }
    // An empty N is incomplete; any other empty section is accepted.
    EXPECT_EQ(leer_tablas("N%", sec).message, QString("REGISTROS INCOMPLETOS EN \"TABLA DE PFNN\""));
    ASSERT_TRUE(leer_tablas("N999%F%L%H%T%V%S%P%", sec).ok);
    EXPECT_TRUE(sec.V.isEmpty());
    // A fault leaves the sections read before it.
    const ParseResult r = leer_tablas("N106%F01011%L15%H" + QByteArray(170, '1') + "%T" + QByteArray(85, '2') + "%V" +
                                          QByteArray(29, '3') + "%P351^^001%",
                                      sec);
    EXPECT_EQ(r.message, QString("NO SE ENCONTRO INICIO \"TABLA DE SERVICIOS\""));
    EXPECT_EQ(sec.V.size(), 29);
    EXPECT_TRUE(sec.S.isEmpty());
    EXPECT_TRUE(sec.P.isEmpty());
}

// Each case spoils one thing in a valid set and expects the exact refusal, so a change in sort
// order or in the order of the checks shows up here as well.
TEST(RateTableSave, RefusesFaultyGrids) {
    struct Case {
        const char *what;
        std::function<void(TableSet &)> change;
        QString message;
    };
    // The expected rows follow from the sort. Tarifas row 1 holds code 002, so its missing field
    // is reported at row 2. The prefix reference "0 09" is named without its blank, as 009, yet at
    // row 1, because a blank sorts before "0".
    const Case cases[] = {
        {"missing field", [](TableSet &s) { s[SGTarifa].setCell(1, 5, ""); }, incompleteMsg("TARIFAS", 2)},
        {"added empty row sorts first", [](TableSet &s) { agregarLinea(s[SGServicios], 2); },
         incompleteMsg("SERVICIOS", 1)},
        {"bad width", [](TableSet &s) { s[SGBanda].setCell(2, 3, QString(23, '1')); },
         incompleteMsg("BANDAS HORARIAS", 1)},
        {"blank in a holiday", [](TableSet &s) { s[SGFeriados].setCell(1, 1, "2 "); }, incompleteMsg("FERIADOS", 2)},
        {"prefix of blanks", [](TableSet &s) { s[SGPrefijo].setCell(1, 1, "   "); }, incompleteMsg("PREFIJOS", 1)},
        {"prefix too long", [](TableSet &s) { s[SGPrefijo].setCell(1, 1, "123456"); }, incompleteMsg("PREFIJOS", 2)},
        {"key too long", [](TableSet &s) { s[SGClaves].setCell(2, 1, QString(16, '1')); }, incompleteMsg("CLAVES", 2)},
        {"percent in a service", [](TableSet &s) { s[SGServicios].setCell(1, 2, "0001%"); },
         incompleteMsg("SERVICIOS", 2)},
        {"marker letter in a rate", [](TableSet &s) { s[SGTarifa].setCell(1, 18, "0C"); }, incompleteMsg("TARIFAS", 2)},
        {"caret in a holiday", [](TableSet &s) { s[SGFeriados].setCell(1, 3, "^"); }, incompleteMsg("FERIADOS", 2)},
        {"letter in a key", [](TableSet &s) { s[SGClaves].setCell(1, 1, "12A"); }, incompleteMsg("CLAVES", 1)},
        {"dangling prefix", [](TableSet &s) { s[SGClaves].setCell(1, 2, "0 09"); }, referenceMsg("EL PREFIJO 009", 1)},
        {"dangling rate", [](TableSet &s) { s[SGClaves].setCell(2, 3, "009"); },
         referenceMsg("EL CODIGO DE TARIFA 009", 2)},
        {"dangling band", [](TableSet &s) { s[SGClaves].setCell(2, 4, "09"); },
         referenceMsg("EL CODIGO DE BANDA HORARIA 09", 2)},
        {"dangling second service", [](TableSet &s) { s[SGClaves].setCell(2, 6, "009"); },
         referenceMsg("EL CODIGO DE SERVICIO 009", 2)},
        {"same key and prefix id",
         [](TableSet &s) {
             s[SGClaves].setCell(3, 2, "001");
             // The rate now differs from the 001 of row 2 but still names a real record. The rows
             // count as duplicates on key and prefix id alone, and no dangling reference gets in
             // the way.
             s[SGClaves].setCell(3, 3, "002");
         },
         duplicateMsg("CLAVES", 2, 3, QStringLiteral(" CONTIENEN LA MISMA \"CLAVE\" Y \"ID PREFIJO\""))},
        {"same prefix",
         [](TableSet &s) {
             // Once sorted, "11" comes first and the equal prefixes lie at rows 2 and 3.
             setRows(s, SGPrefijo, {{"351", "001"}, {"11", "002"}, {"351", "001"}});
         },
         duplicateMsg("PREFIJOS", 2, 3, kSameInfo)},
        {"same holiday",
         [](TableSet &s) {
             s[SGFeriados].setRow(1, {"", "01", "01", "2"});
         },
         duplicateMsg("FERIADOS", 1, 2, kSameInfo)},
        {"same cellular", [](TableSet &s) { s[SGCelular].setCell(2, 1, "15"); },
         duplicateMsg("CELULARES", 1, 2, kSameInfo)},
        {"same band code",
         [](TableSet &s) {
             QStringList other = bandaRow("02");
             // Another valid field of 24 characters, so that the two records share nothing but
             // their code and first differ in this column.
             other[1] = QString(24, '3');
             setRows(s, SGBanda, {bandaRow("02"), bandaRow("01"), other});
         },
         duplicateMsg("BANDAS HORARIAS", 2, 3, kSameInfo)},
        {"same service code",
         [](TableSet &s) {
             QStringList other = servicioRow("002");
             // Keeps the width of 5, so the record is complete and the repeated code is its one
             // fault.
             other[1] = "99999";
             setRows(s, SGServicios, {servicioRow("002"), servicioRow("001"), other});
         },
         duplicateMsg("SERVICIOS", 2, 3, kSameInfo)},
        {"same rate code",
         [](TableSet &s) {
             setRows(s, SGTarifa,
                     {tarifaRow("002", "00200", "02"), tarifaRow("001", "00100", "01"),
                      tarifaRow("002", "00300", "03")});
         },
         duplicateMsg("TARIFAS", 2, 3, kSameInfo)},
    };
    for (const Case &c : cases) {
        // The save sorts the set and the case changes it, so neither may carry over to the next
        // case.
        TableSet s = validSet();
        c.change(s);
        SectionTexts sec;
        const BuildResult r = buildTableText(s, sec, kDump);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.refusal.toStdString(), c.message.toStdString()) << c.what;
    }

    // Not duplicates: same day and month with another type, same prefix with
    // another id; zero references need no target.
    TableSet s = validSet();
    // Makes 25/12 type 2 beside 25/12 type 1: a holiday is a duplicate when day, month and type
    // all agree.
    s[SGFeriados].setRow(2, {"", "25", "12", "2"});
    setRows(s, SGPrefijo, {{"351", "001"}, {"351", "002"}});
    SectionTexts sec;
    EXPECT_TRUE(buildTableText(s, sec, kDump).ok);
}

// keyAccepted judges one typed character against the text already in the cell, textAllowed judges
// a whole text, and pasting must keep to the same rules.
TEST(GridEditing, KeyFilterAndPasteFollowFieldWidths) {
    EXPECT_TRUE(keyAccepted(SGClaves, 1, "12", '#'));
    EXPECT_FALSE(keyAccepted(SGClaves, 3, "", '#'));       // only the Clave column takes "#"
    EXPECT_FALSE(keyAccepted(SGClaves, 3, "001", '1'));    // fourth digit of Tarifa
    EXPECT_FALSE(keyAccepted(SGTarifa, 2, "12345", '6'));  // sixth digit of a rate
    // The fifth digit still fits, which puts the limit for a rate at exactly 5.
    EXPECT_TRUE(keyAccepted(SGTarifa, 2, "1234", '6'));
    EXPECT_FALSE(keyAccepted(SGCelular, 1, "", ' '));
    // "%" ends a section in the written text, so it may not get into a field.
    EXPECT_FALSE(keyAccepted(SGServicios, 1, "", '%'));
    EXPECT_FALSE(keyAccepted(SGClaves, 1, "", 'c'));
    // Refused for length alone: the cell already holds 15 characters, and capital "C" is allowed
    // in a key, as the next line shows.
    EXPECT_FALSE(keyAccepted(SGClaves, 1, QString(15, '1'), 'C'));
    EXPECT_TRUE(textAllowed(SGClaves, 1, "0800C*?#"));
    EXPECT_FALSE(textAllowed(SGPrefijo, 1, "123456"));

    // Rows copied from the key grid and pasted into the rate grid keep only
    // what could be typed there.
    TableSet s = validSet();
    TableRowBuffer buf;
    copiarFilas(s[SGClaves], 1, 2, buf);
    ASSERT_EQ(buf.count, 2);
    pegarFilas(s[SGTarifa], SGTarifa, 2, buf);
    // Title, two old records and two pasted ones. Pasting at row 2 inserts there and does not
    // overwrite.
    EXPECT_EQ(s[SGTarifa].rowCount(), 5);
    EXPECT_EQ(s[SGTarifa].cell(2, 1), "080");  // "0800#" cut to the width, "#" refused
    EXPECT_EQ(s[SGTarifa].cell(2, 2), "000");
    EXPECT_EQ(s[SGTarifa].cell(4, 1), "001");  // former row 2 moved down

    // More than 20 rows copy nothing.
    TableGrid big(23, 2);
    copiarFilas(big, 1, 21, buf);
    // The buffer still held the two rows copied above; a refused copy must empty it, or a later
    // paste would insert those.
    EXPECT_EQ(buf.count, 0);
}

TEST(GridEditing, RowCommands) {
    // Row 0 is for titles, so data rows 1 to 5 hold the values 11 to 15 and a value shows which
    // row has moved.
    TableGrid g(6, 2);  // Celulares with 5 rows
    for (int r = 1; r <= 5; ++r) g.setRow(r, {QString::number(r), QString::number(10 + r)});
    // The blank row goes in before row 3, so 13 moves to row 4 and 15 to row 6. Deleting row 3
    // then undoes this.
    agregarLinea(g, 3);
    EXPECT_EQ(g.rowCount(), 7);
    EXPECT_EQ(g.cell(3, 1), "");
    EXPECT_EQ(g.cell(4, 1), "13");
    EXPECT_EQ(g.cell(6, 1), "15");
    borrarLinea(g, 3);
    EXPECT_EQ(g.rowCount(), 6);
    EXPECT_EQ(g.cell(3, 1), "13");

    TableGrid one(2, 2);
    one.setRow(1, {"1", "15"});
    // Deleting the last remaining data row clears its fields but keeps the row and its number, so
    // the grid does not shrink to titles only.
    borrarLinea(one, 1);
    EXPECT_EQ(one.rowCount(), 2);
    EXPECT_EQ(one.cell(1, 1), "");
    EXPECT_EQ(one.cell(1, 0), "1");
}

// A search for the code anywhere in the section text would pass these rows. The service value 005
// is even a whole field of the service record, but not its code.
TEST(RateTableSave, KeyReferencesMatchWholeFieldsOfWholeRecords) {
    // Each value occurs inside some record of the referenced table, but not
    // as that record's own code: the key row must be refused.
    struct Case {
        const char *what;
        int column;
        QString value;
        QString message;
    } cases[] = {
        {"rate code inside a rate value 00100", 3, "010", referenceMsg("EL CODIGO DE TARIFA 010", 2)},
        {"prefix id inside a prefix 00200 (the row sorts last)", 2, "020", referenceMsg("EL PREFIJO 020", 3)},
        {"band code inside the hours", 4, "11", referenceMsg("EL CODIGO DE BANDA HORARIA 11", 2)},
        {"service code inside a service value", 5, "100", referenceMsg("EL CODIGO DE SERVICIO 100", 2)},
        {"second service code inside a service value", 6, "005", referenceMsg("EL CODIGO DE SERVICIO 005", 2)},
    };
    for (const Case &c : cases) {
        TableSet s = validSet();
        // The prefix 00200 contains the digits 020, which the prefixes of validSet do not; without
        // it that case would be an ordinary dangling reference.
        setRows(s, SGPrefijo, {{"00200", "002"}, {"351", "001"}});
        // Row 2 holds key 12 with prefix id 001 and sorts to row 2 again. With the id 020 it sorts
        // behind 002, hence row 3 in that case.
        s[SGClaves].setCell(2, c.column, c.value);
        SectionTexts sec;
        const BuildResult r = buildTableText(s, sec, kDump);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_EQ(r.refusal.toStdString(), c.message.toStdString()) << c.what;
    }
    // The same fields naming real codes pass.
    TableSet s = validSet();
    // Prefix 001, rate 002, band 02 and services 002 and 001 all exist, so the refusals above are
    // due to the values and not to the columns being changed.
    s[SGClaves].setRow(2, {"", "12", "001", "002", "02", "002", "001"});
    SectionTexts sec;
    const BuildResult ok = buildTableText(s, sec, kDump);
    EXPECT_TRUE(ok.ok) << ok.refusal.toStdString();
}

TEST(RateTableSave, SortsHolidaysByMonthThenDayThenType) {
    TableSet s = validSet();
    setRows(s, SGFeriados,
            {{"02", "03", "1"}, {"15", "01", "1"}, {"10", "01", "2"}, {"10", "01", "1"}, {"01", "12", "1"}});
    SectionTexts sec;
    ASSERT_TRUE(buildTableText(s, sec, kDump).ok);
    // A record is day, month and type, so the sort cannot compare the stored text from left to
    // right: 01121, the first of December, would then come first instead of last.
    EXPECT_EQ(sec.F, "10011"
                     "10012"
                     "15011"
                     "02031"
                     "01121");
    EXPECT_EQ(s[SGFeriados].row(1), (QStringList{"1", "10", "01", "1"}));
    EXPECT_EQ(s[SGFeriados].row(5), (QStringList{"5", "01", "12", "1"}));
}

// The expected orders depend on the sort method, so another algorithm, even a stable one, can
// break them. Take 351/001, 351/002, 11/003: the first two are equal and stay, then the first and
// third are exchanged, which gives 11/003, 351/002, 351/001.
TEST(RateTableSave, ExchangeSortNeverSwapsEqualKeys) {
    // Prefixes sort on "Prefijo" alone, so rows with the same prefix keep
    // the order the exchange sort leaves them in: a pair of equal keys is
    // never exchanged, though an exchange with a third row may reorder them.
    struct Case {
        QList<QStringList> rows;
        QString section;
    } cases[] = {
        {{{"351", "002"}, {"351", "001"}}, "351  002351  001"},
        {{{"351", "001"}, {"351", "002"}, {"11", "003"}}, "11   003351  002351  001"},
        {{{"351", "002"}, {"351", "001"}, {"11", "003"}}, "11   003351  001351  002"},
        {{{"11", "003"}, {"351", "002"}, {"351", "001"}}, "11   003351  002351  001"},
        {{{"351", "002"}, {"11", "003"}, {"351", "001"}}, "11   003351  002351  001"},
    };
    for (const Case &c : cases) {
        TableSet s = validSet();
        setRows(s, SGPrefijo, c.rows);
        SectionTexts sec;
        const BuildResult r = buildTableText(s, sec, kDump);
        ASSERT_TRUE(r.ok) << r.refusal.toStdString();
        SectionTexts parsed;
        // Parsing turns the carets of the written prefixes back into blanks, which is the form of
        // the expected sections.
        ASSERT_TRUE(leer_tablas(r.text, parsed).ok);
        EXPECT_EQ(parsed.P, c.section) << c.rows.first().join('/').toStdString();
    }
}

TEST(RateTableSave, RefusesAGridWithoutDataRow) {
    // SGPfnn is left out because its grid is not used for the saved text.
    for (GridId id : {SGPrefijo, SGFeriados, SGCelular, SGBanda, SGServicios, SGTarifa, SGClaves}) {
        TableSet s = validSet();
        // Emptying a table that Claves refers to also leaves references dangling, yet the refusal
        // expected is the one for incomplete records, so completeness has to be checked before
        // references.
        s[id].setRowCount(1);  // titles only
        SectionTexts sec;
        const BuildResult r = buildTableText(s, sec, kDump);
        EXPECT_FALSE(r.ok) << gridDef(id).name;
        EXPECT_TRUE(r.refusal.startsWith("REGISTROS INCOMPLETOS EN TABLA DE ")) << gridDef(id).name;
        // Names row 1, where the first record should be, although the grid has no such row.
        EXPECT_TRUE(r.refusal.contains("\r\nRENGLON = 1\r\n")) << gridDef(id).name;
    }
}

TEST(RateTableParser, CaretBecomesABlankOnlyInKeysAndPrefixes) {
    // Puts a caret in every section while keeping the record widths, for instance 169 + 1 for H
    // and 2 + 13 + 14 for V, so no section is refused for its length.
    const QByteArray text = "N1^6%F0101^%L^1%H" + QByteArray(169, '1') + "^%T" + QByteArray(84, '2') + "^%V12" +
                            QByteArray(13, '^') + QByteArray(14, '0') + "%S" + QByteArray(54, '4') + "^%P351^^001%";
    SectionTexts sec;
    ASSERT_TRUE(leer_tablas(text, sec).ok);
    struct Expect {
        char marker;
        QString text;
    } expects[] = {
        {'N', "1^6"},
        {'F', "0101^"},
        {'L', "^1"},
        {'H', QString(169, '1') + "^"},
        {'T', QString(84, '2') + "^"},
        {'V', "12" + QString(13, ' ') + QString(14, '0')},
        {'S', QString(54, '4') + "^"},
        {'P', "351  001"},
    };
    // The caret is filler in V and P alone. Elsewhere it must come through unchanged and not pass
    // for a blank.
    for (const Expect &e : expects) EXPECT_EQ(sec.byMarker(e.marker), e.text) << e.marker;
}
