// The equipment pages' texts against the configuration image bytes, in
// both layouts.
#include "EquipmentTestHelpers.h"

#include "console/equipment/EquipmentCodec.h"
#include "platform/Errors.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace yarvo::equipment;
using namespace yarvo::equipment::testing;

namespace {

// Checks the conversion between the equipment pages' texts and the configuration image in both
// directions. A save gives the 00 05 layout, 944 bytes plus 50 for each re-dialer row;
// normaliseImage turns that into the current layout, 997 bytes plus the same rows, which
// decodeImage shows as texts. Many tests start from defaultValues(), itself a normalised empty
// image that has been decoded, so a fault in the defaults shows up in several of them. encodeOk
// serves the saves that must succeed: it reports the codec's message on failure and still returns
// the image.
QByteArray encodeOk(const EquipmentPageValues &v, int office = 7) {
    const EncodeResult r = encodeEquipmentPages(v, office);
    EXPECT_TRUE(r.ok) << r.message.toStdString();
    return r.image;
}

}  // namespace

TEST(EquipmentEncodings, SpeedDivisorAndBack) {
    struct Case {
        int speed;
        quint16 divisor;
        int shown;
    };
    // The divisor is 1500000 / speed rounded down: 4800 gives 312.5 and so 312. Going back,
    // 1500000 / 312 is 4807, which is shown as the nearest item below it, 4800.
    for (const Case c : {Case{1200, 1250, 1200}, Case{2400, 625, 2400}, Case{4800, 312, 4800}, Case{9600, 156, 9600}}) {
        EXPECT_EQ(speedDivisor(c.speed), c.divisor) << c.speed;
        EXPECT_EQ(speedFromDivisor(c.divisor), c.shown) << c.speed;
    }
    EXPECT_EQ(speedFromDivisor(0), 0);       // no division by zero: like a speed below 1200
    EXPECT_EQ(speedFromDivisor(1251), 0);    // 1199 baud
    EXPECT_EQ(speedFromDivisor(200), 4800);  // 7500 baud shows the highest item not above it
}

// With pad set, the digits after the point are a decimal fraction, so "12.5" gives 500
// thousandths. Without it they are read as a plain number, so the same text gives 5.
TEST(EquipmentEncodings, ThousandthsPairs) {
    struct Case {
        const char *text;
        bool pad;
        bool ok;
        quint32 i;
        quint32 t;
    };
    // The refused texts are the empty one, a second point, a sign, and 4294967296, which is one
    // more than 32 bits can hold.
    const Case cases[] = {
        {"12.5", true, true, 12, 500}, {"7", true, true, 7, 0},      {".25", true, true, 0, 250},
        {"12.5", false, true, 12, 5},  {"3.000", false, true, 3, 0}, {"", true, false, 0, 0},
        {"1.2.3", true, false, 0, 0},  {"-1", true, false, 0, 0},    {"4294967296", true, false, 0, 0},
    };
    for (const Case &c : cases) {
        Thousandths t;
        ASSERT_EQ(parseThousandths(c.text, c.pad, &t), c.ok) << c.text;
        if (!c.ok) continue;
        EXPECT_EQ(t.integer, c.i) << c.text;
        EXPECT_EQ(t.thousandths, c.t) << c.text;
    }
    // The pair is stored as two 32-bit numbers, high byte first: 12 is 0000000c and 500 is
    // 000001f4.
    EXPECT_EQ(thousandthsPairBytes({12, 500}), hex("0000000c000001f4"));
    // The thousandths are filled with zeros to three digits; "25.5" would read as 500 thousandths.
    EXPECT_EQ(thousandthsText({25, 5}), "25.005");
}

TEST(EquipmentEncodings, CallTypeWord) {
    TextGrid g = EquipmentPageValues().sgConfig;
    g.setCell(2, 2, "1");   // Local
    g.setCell(11, 2, "1");  // Entrante
    g.setCell(3, 2, "x");   // not exactly "1"
    // Two ticked cells give a word with four bits set, 0, 4, 5 and 11, so the bits cannot be
    // matched one to one with the ticks.
    EXPECT_EQ(callTypeWord(g, 2), 0x0831);
    // A fresh grid makes sure the ticks come from the word. The "x" does not survive: its column
    // comes back as "0", and the word built from the shown grid is the same.
    TextGrid shown = EquipmentPageValues().sgConfig;
    showCallTypeWord(shown, 2, 0x0831);
    EXPECT_EQ(shown.cell(2, 2), "1");
    EXPECT_EQ(shown.cell(3, 2), "0");
    EXPECT_EQ(shown.cell(11, 2), "1");
    EXPECT_EQ(callTypeWord(shown, 2), 0x0831);
}

// Sets recognisable values on the pages and looks for their bytes at fixed offsets in the saved
// image. A change that moves a field, its width or its byte order fails here with the offset in
// the message.
TEST(EquipmentSave, FieldsAtTheirOffsets) {
    yarvo::test::TempEnv env;
    EquipmentPageValues v = defaultValues();
    // The speeds are stored as divisors: 4800 becomes 312, 0x0138, at offset 4, and 1200 becomes
    // 1250, 0x04e2, at offset 12 and again at 661.
    v.cbVelocidad1 = "4800";
    v.cbVelocidad = "1200";
    v.cbTipo1 = "MODEM EXTERNO";
    v.cbTipo = 1;
    // The key is filled with blanks on the left to five characters. In the phone below, the blank
    // between the digit groups becomes a zero byte.
    v.txtMaestra = "123";
    v.txtTelefono = "4555 1234";
    // All ten columns are cleared first, so the word at offset 883 depends on the two ticks alone
    // and equals the 0x0831 of the encoding test.
    for (int c = 2; c <= 11; ++c) v.sgConfig.setCell(c, 3, "0");
    v.sgConfig.setCell(2, 3, "1");
    v.sgConfig.setCell(11, 3, "1");
    v.cbIdioma = "ITALIANO";
    // The sign is not stored: -25.5 is written as 25 and 500, and only the returned text keeps the
    // minus. In the image the columns stand in the order 0, 2, 1.
    v.SGSaldo.setCell(2, 1, "-25.5");
    v.SGSaldo.setCell(1, 1, "3.25");
    v.SGSaldo.setCell(0, 1, "130.250");
    // The percentage is kept in hundredths, so 10.5 is 1050 or 0x041a, while txtM is kept in
    // thousandths, so 1.5 is 1500 or 0x05dc.
    v.txtPorciento = "10.5";
    v.txtM = "1.5";
    v.ckClave = true;  // bit 20 is never written
    v.sgTique.setCell(1, 2, "");
    // Zero attempts are stored as 0xff at offset 341, and that byte is shown as "0" again.
    v.cbIntentos = "0";
    v.cbFiscal = 1;
    // The time is stored in seconds: 3600 + 120 + 3 is 3723, or 0x0e8b.
    v.cbTiempo6 = "01:02:03";
    v.txtPunto = "12";
    v.ckDescripcionLlamada = v.ckTotalLlamada = v.ckDescriptionMinutos = v.ckTotalMinutos = false;
    v.ckDescriptionPulso = v.ckTotalPulso = v.ckTotales = v.ckMovimiento = false;
    // The image takes these cells in the order 0, 2, 4, 1, 3. The two costs are pairs with
    // thousandths; columns 1 and 3 are multiplied by 100, so 30 becomes 3000 or 0x0bb8 and 60
    // becomes 6000 or 0x1770.
    v.sgEntrante.setCell(0, 1, "10");
    v.sgEntrante.setCell(1, 1, "30");
    v.sgEntrante.setCell(2, 1, "1.5");
    v.sgEntrante.setCell(3, 1, "60");
    v.sgEntrante.setCell(4, 1, "2");

    const EncodeResult r = encodeEquipmentPages(v, 7);
    ASSERT_TRUE(r.ok) << r.message.toStdString();
    const QByteArray img = r.image;
    // Without re-dialer rows the image has its base length; a different length would make the
    // offsets below meaningless, so the test ends here.
    ASSERT_EQ(img.size(), 944);

    struct Field {
        int offset;
        QByteArray bytes;
    };
    const Field fields[] = {
        {0, hex("00000005")},
        {4, hex("01382c09c42c00")},
        {11, hex("0104e22c")},
        {15 + 2 * 40, QByteArray(40, '\0')},
        {296, QByteArray(1, char(0xCF & ~0x20))},
        {321, "  123"},
        {336, "00007"},
        {341, hex("ff00")},
        {363, QByteArray("4555\0"
                         "1234",
                         9) +
                  QByteArray(41, '\0')},
        {644, QByteArray(15, ' ') + QByteArray(1, '\0')},
        {660, hex("0104e22c")},
        {697, constantBlock()},
        {781, hex("0a") + thousandthsPairBytes({1, 500}) + thousandthsPairBytes({2, 0}) + hex("00000bb8 00001770")},
        {806, hex("21ff0000")},
        {810, hex("041a 000005dc")},
        {856, hex("00") + thousandthsPairBytes({130, 250}) + thousandthsPairBytes({25, 500}) +
                  thousandthsPairBytes({3, 250})},
        {881 + 2, hex("0831")},
        {897, hex("00000e8b 01 0a")},
        {919, QByteArray("12", 2) + QByteArray(8, '\0')},
        {932, hex("00ff") + "REDISCADOR"},
    };
    // Both sides are compared as hex text, which makes a failure show the bytes themselves.
    for (const Field &f : fields)
        EXPECT_EQ(img.mid(f.offset, f.bytes.size()).toHex(' '), f.bytes.toHex(' ')) << "offset " << f.offset;

    // The texts the save changes while it reads them.
    EXPECT_EQ(r.values.txtMaestra, "  123");
    EXPECT_EQ(r.values.SGSaldo.cell(2, 1), "-25.500");
    // The phone text comes back at the full width of its field, 49 characters; the 50th byte in
    // the image is the closing zero.
    EXPECT_EQ(r.values.txtTelefono.size(), 49);
}

TEST(EquipmentSave, CashCountAndLanguageCodes) {
    yarvo::test::TempEnv env;
    EquipmentPageValues v = defaultValues();
    v.cbIdioma = "CASTELLANO";
    // The cash-count bits are inverted: with every box ticked the byte at 807 is 0x00, and with
    // none it is 0xff.
    const QByteArray all = encodeOk(v);  // the defaults tick every cash-count box
    EXPECT_EQ(quint8(all[806]), 0x01);
    EXPECT_EQ(quint8(all[807]), 0x00);
    v.ckDescripcionLlamada = v.ckTotalLlamada = v.ckDescriptionMinutos = v.ckTotalMinutos = false;
    v.ckDescriptionPulso = v.ckTotalPulso = v.ckTotales = v.ckMovimiento = false;
    EXPECT_EQ(quint8(encodeOk(v)[807]), 0xFF);
}

// Most fields give up their last byte to a closing zero: a 40-byte ticket line keeps 39 characters
// and a 10-byte field keeps 9. The master key has no closing zero and uses all five bytes.
TEST(EquipmentSave, LongTextsAreCutToTheirFields) {
    yarvo::test::TempEnv env;
    EquipmentPageValues v = defaultValues();
    const QString longText(80, 'X');
    v.sgTique.setCell(1, 0, longText);
    v.txtSimbolo = longText;
    v.txtPunto = longText;
    v.txtImpuesto = longText;
    v.txtMaestra = "1234567";
    v.txtTelefono = QString(70, '9');
    v.txtTabla = longText;
    setRedialerRow(v, 1, "1", "1", QString(30, 'C'), QString(30, '9'), "", "1", "5");
    const QByteArray img = encodeOk(v);
    ASSERT_EQ(img.size(), 944 + 50);
    EXPECT_EQ(img.mid(15, 40), QByteArray(39, 'X') + QByteArray(1, '\0'));
    EXPECT_EQ(img.mid(318, 3), QByteArray("XX\0", 3));
    EXPECT_EQ(img.mid(321, 5), "12345");
    EXPECT_EQ(img.mid(363, 50), QByteArray(49, '9') + QByteArray(1, '\0'));
    EXPECT_EQ(img.mid(919, 10), QByteArray(9, 'X') + QByteArray(1, '\0'));
    // The marker still stands at its offset, so none of the overlong texts pushed the fields
    // behind it along.
    EXPECT_EQ(img.mid(934, 10), "REDISCADOR");
    EXPECT_EQ(img.mid(944 + 2, 20), QByteArray(19, '9') + QByteArray(1, '\0'));
    EXPECT_EQ(img.mid(944 + 24, 20), QByteArray(19, 'C') + QByteArray(1, '\0'));
}

// A row counts as used as soon as one of its cells holds text, and then its columns must be valid.
// The message names the line and the first column refused, and nothing is saved if any used row
// fails.
TEST(EquipmentSave, RedialerRowValidation) {
    yarvo::test::TempEnv env;
    struct Case {
        const char *name;
        QStringList row1;  // cabin, line, carrier, prefix, suffix, tone, delay
        QStringList row2;
        QString message;  // empty: saved
        int rows;
    };
    // The delay of 60 is the upper limit and must pass; the "delay 61" case is the first value
    // beyond it.
    const QStringList good = {"3", "1", "TELCO", "0800", "#", "1", "60"};
    const QStringList empty = {"", "", "", "", "", "", ""};
    const Case cases[] = {
        {"good row", good, empty, "", 1},
        {"two rows", good, good, "", 2},
        {"prefix only", {"", "", "", "12", "", "", ""}, empty, "ERROR Linea=1 Columna=Cabina 1..8", 0},
        {"cabin 9", {"9", "1", "T", "", "", "1", "0"}, empty, "ERROR Linea=1 Columna=Cabina 1..8", 0},
        {"carrier empty", {"3", "1", "", "", "", "1", "0"}, empty, "ERROR Linea=1 Columna=Carrier", 0},
        {"carrier blanks", {"3", "1", "   ", "", "", "1", "0"}, empty, "ERROR Linea=1 Columna=Carrier", 0},
        {"tone 2", {"3", "1", "T", "", "", "2", "0"}, empty, "ERROR Linea=1 Columna=VQM840 Espera Tono 1..0", 0},
        {"suffix x",
         {"3", "1", "T", "", "x", "1", "0"},
         empty,
         QString::fromUtf8("ERROR Linea=1 Columna=Agregar sufijo (\"*\" ó \"#\")"),
         0},
        {"line 3", {"3", "3", "T", "", "", "1", "0"}, empty, "ERROR Linea=1 Columna=Linea 1..2", 0},
        {"delay empty",
         {"3", "1", "T", "", "", "1", ""},
         empty,
         "ERROR Linea=1 Columna=VQM840 Retardo Sensor Voz 0..60 Segundos",
         0},
        {"delay 61",
         {"3", "1", "T", "", "", "1", "61"},
         empty,
         "ERROR Linea=1 Columna=VQM840 Retardo Sensor Voz 0..60 Segundos",
         0},
        {"bad second row",
         good,
         {"3", "1", "T", "", "", "1", "x"},
         "ERROR Linea=2 Columna=VQM840 Retardo Sensor Voz 0..60 Segundos",
         0},
        // A gap would end the rows and lose the ones below it: refused.
        {"gap", empty, good, "ERROR Linea=1 Columna=Cabina 1..8", 0},
    };
    for (const Case &c : cases) {
        EquipmentPageValues v = defaultValues();
        setRedialerRow(v, 1, c.row1[0], c.row1[1], c.row1[2], c.row1[3], c.row1[4], c.row1[5], c.row1[6]);
        setRedialerRow(v, 2, c.row2[0], c.row2[1], c.row2[2], c.row2[3], c.row2[4], c.row2[5], c.row2[6]);
        const EncodeResult r = encodeEquipmentPages(v, 7);
        EXPECT_EQ(r.message, c.message) << c.name;
        // Success and message go together: an empty message means saved, and a refusal must come
        // with its text.
        EXPECT_EQ(r.ok, c.message.isEmpty()) << c.name;
        if (r.ok) {
            EXPECT_EQ(r.image.size(), 944 + 50 * c.rows) << c.name;
        }
    }

    EquipmentPageValues v = defaultValues();
    setRedialerRow(v, 1, "3", "2", "TEL CO", "0 8*A", " #", "0", "7");
    const QByteArray row = encodeOk(v).mid(944, 50);
    EXPECT_EQ(row.toHex(' '), (hex("03 04") + QByteArray("08*A") + QByteArray(16, '\0') + "#" + hex("02") + "TELCO" +
                               QByteArray(15, '\0') + hex("07") + QByteArray(5, '\0'))
                                  .toHex(' '));
}

TEST(EquipmentSave, AllRowsAndEveryFaultyFieldIsNamed) {
    yarvo::test::TempEnv env;
    EquipmentPageValues v = defaultValues();
    // With 102 rows the sizes are 944 + 102 * 50 = 6044 as saved and 997 + 5100 = 6097 in the
    // current layout.
    for (int r = 1; r <= 102; ++r) setRedialerRow(v, r, "1", "2", "C", "", "", "0", "0");
    const QByteArray img = encodeOk(v);
    EXPECT_EQ(img.size(), 6044);
    EXPECT_EQ(normaliseImage(img, 7).image.size(), 6097);

    struct Case {
        // A plain function pointer is enough because the lambdas capture nothing. Each spoils a
        // single field of otherwise valid defaults, so the message has to name that field.
        void (*spoil)(EquipmentPageValues &);
        const char *message;
    };
    // Some of these sit just past a limit: 256 does not fit the single byte of its column, and
    // "1.234" has one decimal more than the hundredths the percentage is stored in.
    const Case cases[] = {
        {[](EquipmentPageValues &x) { x.txtDigito.clear(); }, "ERROR Campo=Cantidad de digitos"},
        {[](EquipmentPageValues &x) { x.cbVelocidad1.clear(); }, "ERROR Campo=Velocidad (Telesupervision)"},
        {[](EquipmentPageValues &x) { x.cbVelocidad = "0"; }, "ERROR Campo=Velocidad (Impresora)"},
        {[](EquipmentPageValues &x) { x.cbDecimal.clear(); }, "ERROR Campo=Decimales"},
        {[](EquipmentPageValues &x) { x.cbIdioma.clear(); }, "ERROR Campo=Idioma"},
        {[](EquipmentPageValues &x) { x.cbTipo = -1; }, "ERROR Campo=Tipo (Impresora)"},
        {[](EquipmentPageValues &x) { x.txtPorciento = "1.234"; }, "ERROR Campo=%"},
        {[](EquipmentPageValues &x) { x.sgEntrante.setCell(2, 1, ""); }, "ERROR Linea=1 Columna=Costo Inicial"},
        {[](EquipmentPageValues &x) { x.sgEntrante.setCell(0, 1, "256"); }, "ERROR Linea=1 Columna=T.Activación (Sg.)"},
        {[](EquipmentPageValues &x) { x.SGSaldo.setCell(1, 1, "abc"); }, "ERROR Campo=Credito Minimo"},
        {[](EquipmentPageValues &x) { x.cbTiempo6 = "25:00:00"; }, "ERROR Campo=Tiempo"},
    };
    for (const Case &c : cases) {
        EquipmentPageValues x = defaultValues();
        c.spoil(x);
        const EncodeResult r = encodeEquipmentPages(x, 7);
        EXPECT_FALSE(r.ok) << c.message;
        EXPECT_EQ(r.message, QString::fromUtf8(c.message));
    }
}

// An empty image must give a complete one in the current layout. The bytes are checked first and
// then the texts, so a failure tells whether the defaults or their display changed.
TEST(EquipmentShow, DefaultsOfAClientWithoutImage) {
    yarvo::test::TempEnv env;
    const NormalisedImage n = normaliseImage({}, 7);
    ASSERT_FALSE(n.damaged);
    EXPECT_EQ(n.image.size(), 997);
    EXPECT_TRUE(n.image.endsWith("REDISCADOR"));
    EXPECT_EQ(n.image.left(4), hex("00000006"));
    // The last five digits are the field at offset 336, the office number 7 filled with zeros.
    EXPECT_EQ(n.image.mid(321, 20), "468024680258739"
                                    "00007");
    EXPECT_EQ(n.image.mid(919, 10), QByteArray("1", 1) + QByteArray(9, '\0'));
    // These are the 55 bytes from offset 932 up to the marker, which begins at 987 and ends the
    // image.
    EXPECT_EQ(n.image.mid(932, 55), QByteArray(50, '\0') + hex("01 0101 00ff"));

    const EquipmentPageValues v = decodeImage(n.image, EquipmentPageValues());
    EXPECT_EQ(v.cbVelocidad1, "9600");
    EXPECT_EQ(v.cbVelocidad, "9600");
    EXPECT_EQ(v.cbTipo1, "PC");
    EXPECT_EQ(v.cbTipo, 0);
    EXPECT_EQ(v.cbNCabina, "8");
    EXPECT_EQ(v.txtDigito, "9");
    // The invoice number is filled with zeros to the width in txtDigito, here nine digits.
    EXPECT_EQ(v.txtFactura, "000000001");
    EXPECT_EQ(v.txtSimbolo, "$ ");
    EXPECT_EQ(v.txtPunto, "1");
    EXPECT_EQ(v.cbIdioma, "CASTELLANO");
    EXPECT_FALSE(v.CheckBox3);
    EXPECT_EQ(v.SGSaldo.cell(0, 1), "100000000.000");
    EXPECT_EQ(v.cbTiempo6, "00:04:00");
    EXPECT_EQ(v.cbIntentos, "3");
    // The tax name is set to the right in 19 characters, hence the 16 blanks before the three
    // letters.
    EXPECT_EQ(v.txtImpuesto, QString(16, ' ') + "IVA");
    EXPECT_EQ(v.sgTique.cell(1, 5), "--------Gracias por su visita--------- ");
    // Row 1 has all its columns ticked and is checked separately below; in the other eight rows
    // column 11 is off.
    for (int row = 2; row <= 9; ++row) {
        for (int c = 2; c <= 10; ++c) EXPECT_EQ(v.sgConfig.cell(c, row), "1");
        EXPECT_EQ(v.sgConfig.cell(11, row), "0");
    }
    for (int c = 2; c <= 11; ++c) EXPECT_EQ(v.sgConfig.cell(c, 1), "1");
    EXPECT_FALSE(visibilityFor(v).balanceGrid);
    EXPECT_FALSE(visibilityFor(v).passwordAndPhone);
}

// Writes bytes straight into a default image, including values the save tests do not produce, and
// checks the texts and visibility that follow from them.
TEST(EquipmentShow, DisplayRules) {
    yarvo::test::TempEnv env;
    QByteArray img = normaliseImage({}, 7).image;
    yarvo::equipment::putBe32At(img, 298, 4567);
    img[297] = 6;
    img[341] = char(0xFF);
    putBe16At(img, 810, 5);
    putBe32At(img, 812, 7);
    // The digits of each pair are swapped: 03 54 01 is read as 30 seconds, 45 minutes and 10
    // hours, 13 50 as day 31 and month 05, and 89 as year 98. The letters mark two pairs that the
    // display skips.
    img.replace(644, 16,
                QByteArray("0354011350"
                           "xx"
                           "89"
                           "yy",
                           16));
    img[11] = 0x01;   // MODEM EXTERNO, SERIE
    // This byte wins over the type set in the line above, so the page shows MODEM INTERNO although
    // offset 11 says external.
    img[342] = 0x01;  // internal modem
    img[902] = 0x0A;
    putBe16At(img, 4, 0);      // divisor 0: speed left as it was
    putBe16At(img, 12, 1251);  // below 1200: left as it was
    QByteArray row(50, '\0');
    row[0] = 2;
    row[1] = 6;
    row.replace(2, 3, "12#");
    row[22] = '*';
    row[23] = 2;
    row.replace(24, 7, "CARRIER");
    row[44] = 30;
    // In the current layout the rows follow the marker directly, so appending the row is enough.
    img += row;

    // A divisor without a matching speed leaves the earlier text alone. The two starting speeds
    // differ, so a mix-up between the two fields would show.
    EquipmentPageValues previous;
    previous.cbVelocidad1 = "2400";
    previous.cbVelocidad = "4800";
    EquipmentPageValues v = decodeImage(img, previous);
    EXPECT_EQ(v.txtFactura, "004567");
    EXPECT_EQ(v.cbIntentos, "0");
    EXPECT_EQ(v.txtPorciento, "0.05");
    EXPECT_EQ(v.txtM, "0.007");
    EXPECT_EQ(v.txtFechaArqueo, "31/05/98 10:45:30");
    EXPECT_EQ(v.cbTipo1, "MODEM INTERNO");
    EXPECT_EQ(v.cbTipo, 1);
    EXPECT_EQ(v.cbFiscal, 1);
    EXPECT_EQ(v.cbVelocidad1, "2400");
    EXPECT_EQ(v.cbVelocidad, "4800");
    EXPECT_EQ(v.SGRedsicador.cell(red::Cabin, 1), "2");
    EXPECT_EQ(v.SGRedsicador.cell(red::Line, 1), "2");
    // The carrier is filled with blanks to 19 characters, whereas the prefix ends at its first
    // zero byte.
    EXPECT_EQ(v.SGRedsicador.cell(red::Carrier, 1), "CARRIER" + QString(12, ' '));
    EXPECT_EQ(v.SGRedsicador.cell(red::Prefix, 1), "12#");
    EXPECT_EQ(v.SGRedsicador.cell(red::Suffix, 1), "*");
    EXPECT_EQ(v.SGRedsicador.cell(red::ToneWait, 1), "1");
    EXPECT_EQ(v.SGRedsicador.cell(red::VoiceDelay, 1), "30");
    const EquipmentVisibility vis = visibilityFor(v);
    EXPECT_FALSE(vis.printerSpeed);  // a fiscal printer hides the printer speed
    EXPECT_TRUE(vis.fiscal);
    EXPECT_TRUE(vis.fiscalListing);
    EXPECT_FALSE(vis.telesupSpeed);  // MODEM INTERNO

    img[297] = 3;
    // The digit count only adds leading zeros; a number longer than that is shown whole and not
    // cut.
    EXPECT_EQ(decodeImage(img, previous).txtFactura, "4567");

    // A re-dialer part that is not whole rows is not shown and stays in the file.
    QByteArray odd = normaliseImage({}, 7).image + QByteArray(75, '\x01');
    // The 75 bytes are one and a half rows. The old text in row 5 shows that decoding clears rows
    // left from the previous client, even when it shows none of the new ones.
    v.SGRedsicador.setCell(1, 5, "8");
    EXPECT_EQ(decodeImage(odd, v).SGRedsicador.cell(1, 5), "");
    EXPECT_EQ(decodeImage(odd, v).SGRedsicador.cell(1, 1), "");
    EXPECT_EQ(normaliseImage(odd, 7).image, odd);
}

TEST(EquipmentLayout, SavedImageMigratesOnceAndStays) {
    yarvo::test::TempEnv env;
    EquipmentPageValues v = defaultValues();
    setRedialerRow(v, 1, "1", "1", "A", "", "", "1", "0");
    setRedialerRow(v, 2, "2", "2", "B", "", "*", "0", "9");
    const QByteArray saved = encodeOk(v);
    ASSERT_EQ(saved.size(), 944 + 100);
    ASSERT_EQ(detectLayout(saved), Layout::V05);

    const QByteArray once = normaliseImage(saved, 7).image;
    EXPECT_EQ(once.size(), 997 + 100);
    EXPECT_EQ(once.left(4), hex("00000006"));
    EXPECT_EQ(once.mid(987, 10), "REDISCADOR");
    // The migration adds 53 bytes at offset 932, which moves the last two bytes and the marker
    // from 932 to 985. What stands before keeps its place apart from the layout number, and the
    // rows are carried over unchanged.
    EXPECT_EQ(once.mid(997), saved.mid(944));
    EXPECT_EQ(once.mid(932, 53), defaultControllerBlock());
    EXPECT_EQ(once.left(932).mid(4), saved.left(932).mid(4));
    EXPECT_EQ(normaliseImage(once, 7).image, once);  // idempotent
    EXPECT_EQ(migrateToCurrentLayout(saved), once);
    EXPECT_EQ(migrateToCurrentLayout(once), once);

    // Show, save again: the same bytes.
    const EquipmentPageValues shown = decodeImage(once, EquipmentPageValues());
    // A save writes the 00 05 layout even when the page was filled from a current image, so the
    // result equals the first save and not the migrated bytes.
    EXPECT_EQ(encodeOk(shown), saved);
}

// The marker is recognised by its offset and not by searching for the word, so the same word in a
// ticket line must neither shift the rows nor spoil the image.
TEST(EquipmentLayout, MarkerOnlyWhereTheLayoutsPutIt) {
    yarvo::test::TempEnv env;
    EquipmentPageValues v = defaultValues();
    v.sgTique.setCell(1, 0, "REDISCADOR GRATIS");  // a ticket line may hold the word
    const QByteArray saved = encodeOk(v);
    const NormalisedImage n = normaliseImage(saved, 7);
    ASSERT_FALSE(n.damaged);
    EXPECT_EQ(decodeImage(n.image, EquipmentPageValues()).sgTique.cell(1, 0).trimmed(), "REDISCADOR GRATIS");

    // The marker is overwritten while the ticket line still holds the word. Such an image counts
    // as damaged; only one that contains the word nowhere is rebuilt, as the next test shows.
    QByteArray broken = saved;
    broken.replace(934, 10, "XXXXXXXXXX");
    EXPECT_EQ(detectLayout(broken), Layout::Damaged);
    EXPECT_TRUE(normaliseImage(broken, 7).damaged);
    EXPECT_TRUE(normaliseImage(saved.left(900), 7).damaged);
    // The two functions report damage differently: normaliseImage sets a flag, while
    // migrateToCurrentLayout throws.
    EXPECT_THROW(migrateToCurrentLayout(broken), yarvo::YarvoError);
}

// An image with no "REDISCADOR" at all (older or shorter images, or one whose
// rows were cut off) is rebuilt: groups taken whole while enough bytes
// remain, defaults for the rest, the marker appended.
TEST(EquipmentLayout, ImageWithoutMarkerIsRebuilt) {
    yarvo::test::TempEnv env;
    // The three changed fields differ from the defaults, so the checks can tell bytes taken from
    // the image from bytes filled in.
    QByteArray current = normaliseImage({}, 7).image;
    current.replace(321, 5, "11111");                                     // master key
    current.replace(363, 7, "5551234");                                   // telesupervision phone
    current.replace(919, 10, QByteArray("42", 2) + QByteArray(8, '\0'));  // sale point
    ASSERT_EQ(normaliseImage(current, 7).image, current);

    EquipmentPageValues v = defaultValues();
    setRedialerRow(v, 1, "1", "1", "A", "", "", "1", "0");
    const QByteArray saved = encodeOk(v);  // layout 00 05 with one row
    const QByteArray savedShown = normaliseImage(saved, 7).image;

    // The older layout: its sale point stood as a number where the ticket
    // flags and invoice digits stand now.
    QByteArray older = current.left(600);
    older[296] = 0x01;
    older[297] = 0x2C;  // 300

    // In the first two cases the re-dialer row is lost with the marker, yet the fields before it
    // must survive. The four-byte head holds no fields at all, so the result is the plain default
    // image.
    const struct {
        const char *name;
        QByteArray read;
        QByteArray expected;
    } cases[] = {
        {"current layout, rows and marker cut", current.left(987), current.left(987) + "REDISCADOR"},
        {"saved layout, marker cut", saved.left(934), savedShown.left(987) + "REDISCADOR"},
        {"only the four-byte head", current.left(4), normaliseImage({}, 7).image},
    };
    for (const auto &c : cases) {
        const NormalisedImage n = normaliseImage(c.read, 7);
        EXPECT_FALSE(n.damaged) << c.name;
        EXPECT_EQ(n.image.toHex(), c.expected.toHex()) << c.name;
        EXPECT_EQ(normaliseImage(n.image, 7).image, n.image) << c.name << ": once rebuilt, it stays";
    }

    // Office 9 is passed on purpose: the image itself holds 00007, so 00009 can only come from the
    // argument.
    const NormalisedImage n = normaliseImage(older, 9);
    ASSERT_FALSE(n.damaged);
    const QByteArray &img = n.image;
    EXPECT_EQ(img.size(), 997);
    EXPECT_TRUE(img.endsWith("REDISCADOR"));
    EXPECT_EQ(img.left(4), hex("00000006"));
    EXPECT_EQ(img.mid(321, 5), "11111") << "taken: before the cut";
    EXPECT_EQ(img.mid(363, 7), "5551234");
    EXPECT_EQ(img.mid(336, 5), "00009") << "the office is the client's";
    EXPECT_EQ(img.mid(919, 10), QByteArray("300", 3) + QByteArray(7, '\0')) << "the old sale point migrates";
    // Once the old sale point 0x012c has been moved, its two bytes take the default flags and the
    // default count of nine digits.
    EXPECT_EQ(quint8(img[296]), 0xCF);
    EXPECT_EQ(quint8(img[297]), 0x09);
    // These four bytes were still present before the cut, but their group runs past offset 600 and
    // so is not taken in part.
    EXPECT_EQ(img.mid(596, 4), QByteArray(4, '\0')) << "the group cut short gets its default";
    EXPECT_EQ(quint8(img[696]), 0x01) << "defaults after the cut";
    EXPECT_EQ(img.mid(697, 84), constantBlock());
    EXPECT_EQ(img.mid(932, 55), QByteArray(50, '\0') + hex("01 0101 00ff"));
}
