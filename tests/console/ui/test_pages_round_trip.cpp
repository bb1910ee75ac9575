// The client settings page and the equipment pages inside the main window,
// saved with nothing touched: every field of the client's files is set off
// its default (values longer than what may be typed included), shown, and
// saved through real "Editar" and "Grabar" clicks. The files come back byte
// for byte, apart from what every save renews, and Log.dat gets no entry.
#include "clients/ClientRecord.h"
#include "console/ConsoleRules.h"
#include "console/equipment/EquipmentCodec.h"
#include "console/equipment/EquipmentTestHelpers.h"
#include "console/ui/EquipmentPages.h"
#include "console/ui/MainWindowFixture.h"
#include "console/ui/SettingsPage.h"
#include "core/ActivityLog.h"
#include "core/ClientSettings.h"
#include "platform/Files.h"
#include "support/QtPrinters.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace yarvo;
using test::click;
using test::control;

namespace {

// What every save renews: the settings file's key word and the password
// scrambled with it (words 0 to 4), the record's modification date and user.
constexpr int kPasswordSlotBytes = 5 * 4;

QByteArray withoutRecordStamp(QByteArray record) {
    int count = 0;
    const ClientTextField *fields = clientTextFields(&count);
    for (int i = 0; i < count; ++i)
        if (fields[i].member == &ClientRecord::Modified || fields[i].member == &ClientRecord::User)
            record.replace(fields[i].offset, fields[i].capacity + 1, QByteArray(fields[i].capacity + 1, '\0'));
    return record;
}

// Where two files first differ; empty when they are equal.
std::string difference(const QByteArray &now, const QByteArray &was) {
    if (now == was) return {};
    qsizetype i = 0;
    while (i < now.size() && i < was.size() && now[i] == was[i]) ++i;
    return QStringLiteral("byte %1 differs (%2 bytes now, %3 before)")
        .arg(i)
        .arg(now.size())
        .arg(was.size())
        .toStdString();
}

void putWord(QByteArray &file, int index, qint32 value) {
    for (int b = 0; b < 4; ++b) file[index * 4 + b] = char(quint32(value) >> (8 * b));
}

struct RoundTrip : test::MainWindowFixture {
    // DATO.TCP with every field filled and the bytes behind its texts and its
    // reserved bytes not zero.
    void writeRecord(int office, const QString &kind, qint32 tableCode) const {
        ClientRecord r;
        for (int i = 0; i < kClientRecordSize; ++i) r.raw[i] = char(0x41 + i % 26);
        r.Office = officeText(office);
        r.Denomination = "Locutorio del Puerto";
        r.Contacts = "Ana=4555-1111*Luis=4555-2222*Eva=4555-3333*Juan=4555-4444*";
        r.Fax = "4555-9999";
        r.Email = "puerto@example.com";
        r.Address1 = "Av. del Puerto 123";
        r.Locality1 = "Rosario";
        r.Jurisdiction1 = "Santa Fe";
        r.Postcode1 = "S2000";
        r.Address2 = "Calle 9 456";
        r.Locality2 = "Funes";
        r.Jurisdiction2 = "Santa Fe";
        r.Postcode2 = "S2132";
        r.Comment = "Linea uno\r\nLinea dos\r\n";
        r.Reported = "01/02/2024";
        r.Modified = "05/03/2024";
        r.User = "OPERADOR";
        r.Acronym = "ACR";
        r.TableCode = tableCode;
        r.EquipmentKind = kind;
        writeClient(r, office);
    }
    // Telyarvo.TCP with every setting the page shows off its default, the
    // numbers past the edits' typing limits, and the words no page writes
    // (record counters, decimals, current balance, reserved words) not zero;
    // ANI.TXT with all thirty cabin lines.
    void writeSettings(int office) const {
        const QString text = QString::number(office);
        (void)SetClientSettings({{"password", "Clave7Segura2024"},
                                 {"inicio *.daw", "45000"},
                                 {"ultimo *.daw", "45100"},
                                 {"dias sin telesupervision", "1000000000"},
                                 {"dia que se fuerza telesupervision", "45200"},
                                 {"dia bloqueo equipo", "45300"},
                                 {"cantidad lineas bloqueadas", "2147483647"},
                                 {"Saldo", "-12345.678"},
                                 {"UpGrade", "1"},
                                 {"Synchronize", "1"},
                                 {"Cantidad_Reintento", "100"},
                                 {"Tiempo_Reintento", "1440"}},
                                text);
        const QString name = QStringLiteral("work/LOC%1/Telyarvo.TCP").arg(office, 2, 10, QLatin1Char('0'));
        QByteArray file = env.readFile(name);
        ASSERT_EQ(file.size(), kClientSettingsWords * 4);
        putWord(file, 11, 77);  // numero ultimo resumen
        putWord(file, 12, 88);  // numero ultimo registro *.trf
        putWord(file, 13, 2);   // M_intDecimal
        for (int w = 18; w <= 33; ++w) putWord(file, w, w * 1000 + 7);
        putWord(file, 34, 2);  // Saldo_actual: 2000000.500
        putWord(file, 35, 500);
        for (int w = 38; w < kClientSettingsWords; w += 37) putWord(file, w, -w);
        env.writeFile(name, file);

        QByteArray ani;
        for (int i = 1; i <= 30; ++i)
            ani += QStringLiteral("4%1-55%2\r\n").arg(i, 3, 10, QLatin1Char('0')).arg(i).toLatin1();
        env.writeFile(QStringLiteral("work/LOC%1/ANI.TXT").arg(office, 2, 10, QLatin1Char('0')), ani);
    }
    struct Files {
        QByteArray record, settings, phones, image;
    };
    Files files(int office) const {
        const QString folder = QStringLiteral("work/LOC%1/").arg(office, 2, 10, QLatin1Char('0'));
        const auto read = [&](const char *name) {
            return QFileInfo::exists(env.path(folder + name)) ? env.readFile(folder + name) : QByteArray();
        };
        return {read("DATO.TCP"), read("Telyarvo.TCP"), read("ANI.TXT"), read("CONFIGURACION.NEW")};
    }
    void expectSameFiles(const Files &before, const Files &after) const {
        EXPECT_EQ(difference(withoutRecordStamp(after.record), withoutRecordStamp(before.record)), "") << "DATO.TCP";
        EXPECT_EQ(difference(after.settings.mid(kPasswordSlotBytes), before.settings.mid(kPasswordSlotBytes)), "")
            << "Telyarvo.TCP from word 5";
        EXPECT_EQ(difference(after.phones, before.phones), "") << "ANI.TXT";
    }
    // "Editar" then "Grabar" on the page shown, touching nothing between.
    void editAndSave(TFMain *m, const char *tab) {
        control<QTabWidget>(m, "PageControl1")->setCurrentWidget(control<QWidget>(m, tab));
        QApplication::setActiveWindow(m);
        click(control<QPushButton>(m, "BEditar"));
        ASSERT_EQ(control<QPushButton>(m, "BNuevo")->text(), "Grabar");
        ASSERT_FALSE(control<QPushButton>(m, "BNuevo")->isHidden());
        click(control<QPushButton>(m, "BNuevo"));
        ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        ASSERT_TRUE(dialogs.texts().isEmpty()) << dialogs.texts().join('\n').toStdString();
        ASSERT_EQ(control<QPushButton>(m, "BEditar")->text(), "Editar") << "the save ended the edit";
    }
    std::vector<LogEntry> log() const {
        const QString p = work("Log.dat");
        return QFileInfo::exists(p) ? readLogEntries(p) : std::vector<LogEntry>{};
    }
};

}  // namespace

TEST(PagesRoundTrip, SettingsPageSavedUntouchedKeepsEveryFile) {
    RoundTrip c;
    c.writeRecord(5, "0", 6);  // FTP *.TBL
    c.writeSettings(5);
    c.env.writeFile("work/TABLAS/ACR/LOCAL.TBL", "t");
    const RoundTrip::Files before = c.files(5);

    TFMain *m = c.openWindow();
    ASSERT_EQ(control<QLineEdit>(m, "txtCliente")->text(), "0005");
    SettingsPage *p = control<SettingsPage>(m, "SettingsPage");
    EXPECT_EQ(control<QLabel>(p, "LMontoRestante")->text(), "2000000.500");
    EXPECT_EQ(control<QLineEdit>(p, "EdtReintentos")->text(), "100") << "shown whole, past its typing limit";

    c.editAndSave(m, "TabSheet2");
    const RoundTrip::Files after = c.files(5);
    c.expectSameFiles(before, after);
    EXPECT_EQ(test::setting("password", 5), "Clave7Segura2024");
    EXPECT_TRUE(c.log().empty()) << "nothing changed, nothing logged";
    EXPECT_TRUE(QFileInfo::exists(c.work("LOC05/Upload"))) << "the save was published as it stands";
}

TEST(PagesRoundTrip, EquipmentPagesSavedUntouchedKeepEveryFile) {
    using namespace equipment;
    RoundTrip c;
    c.writeRecord(7, "1", 3);  // KTR-730, MODEM *.TBL
    c.writeSettings(7);

    // The controller's image: every field the pages show off its default,
    // the tax percentage, MII/MB and digit count longer than may be typed.
    EquipmentPageValues v = equipment::testing::defaultValues(7);
    v.cbVelocidad1 = "2400";
    v.cbTipo1 = "MODEM INTERNO";
    v.cbTipo = 1;  // SERIE
    v.cbVelocidad = "4800";
    v.cbFiscal = 1;
    for (int row = 0; row < kTicketLineCount; ++row)
        v.sgTique.setCell(1, row, QStringLiteral("Linea %1 del ticket").arg(row + 1).leftJustified(39, '.'));
    v.cbNCabina = "5";
    for (bool EquipmentPageValues::*b :
         {&EquipmentPageValues::ckTipo,         &EquipmentPageValues::ckTelefono,
          &EquipmentPageValues::ckLugar,        &EquipmentPageValues::ckPulsos,
          &EquipmentPageValues::ckFichas,       &EquipmentPageValues::ckDuracion,
          &EquipmentPageValues::ckHora,         &EquipmentPageValues::ckDescripcionLlamada,
          &EquipmentPageValues::ckTotalLlamada, &EquipmentPageValues::ckDescriptionMinutos,
          &EquipmentPageValues::ckTotalMinutos, &EquipmentPageValues::ckDescriptionPulso,
          &EquipmentPageValues::ckTotalPulso,   &EquipmentPageValues::ckTotales,
          &EquipmentPageValues::ckMovimiento,   &EquipmentPageValues::ckTimer,
          &EquipmentPageValues::ckArqueo,       &EquipmentPageValues::ckConsulta,
          &EquipmentPageValues::ckListados,     &EquipmentPageValues::ckCaja,
          &EquipmentPageValues::ckImpresora,    &EquipmentPageValues::ckListado})
        v.*b = true;
    v.txtDigito = "12";
    v.txtFactura = "4567";
    for (int cabin = 1; cabin <= 8; ++cabin) {
        v.sgConfig.setCell(1, cabin + 1, cabin % 2 ? "1" : "0");
        for (int col = 2; col <= 11; ++col) v.sgConfig.setCell(col, cabin + 1, (col + cabin) % 3 ? "1" : "0");
    }
    for (int col = 2; col <= 11; ++col) v.sgConfig.setCell(col, 1, col % 2 ? "1" : "0");
    v.cbDecimal = "0.000";
    v.txtSimbolo = "U$";
    v.txtMaestra = "13579";
    v.txtPassword = "24680";
    v.txtOperador = "11223";
    v.cbIntentos = "17";
    v.txtTabla = "TABLA.TBL";
    v.txtChecksum = "305419896";
    v.txtTelefono = "011 4555 1234,56789012345678901234567890123456789";
    v.txtFecha = "31/12/23";
    v.cbSinTele = "200";
    v.txtArqueo = "812";
    v.txtConsulta = "913";
    v.cbTrafico = "Si";
    const QStringList incoming = {"255", "1234567", "4000000000.999", "7654321", "0.005"};
    for (int col = 0; col < 5; ++col) v.sgEntrante.setCell(col, 1, incoming[col]);
    v.cbIdioma = "FRANCES";
    v.txtPorciento = "123.45";
    v.txtM = "1234.567";
    v.txtImpuesto = "Impuesto Municipal1";
    v.txtImpuestoInterno = "Impuesto Interno 19";
    v.CheckBox3 = true;
    v.SGSaldo.setCell(0, 1, "1234.567");
    v.SGSaldo.setCell(1, 1, "50.000");
    v.SGSaldo.setCell(2, 1, "-25.500");
    v.cbTiempo6 = "01:02:03";
    v.txtPunto = "123456789";
    equipment::testing::setRedialerRow(v, 1, "3", "2", "CARRIER19LETRASXXYZ", "0123456789ABCD*#PQR", "#", "1", "60");
    equipment::testing::setRedialerRow(v, 2, "8", "1", "OTRO", "9", "*", "0", "0");
    equipment::testing::setRedialerRow(v, 3, "1", "1", "TERCERO", "", "", "1", "15");
    const EncodeResult encoded = encodeEquipmentPages(v, 7);
    ASSERT_TRUE(encoded.ok) << encoded.message.toStdString();
    QByteArray image = normaliseImage(encoded.image, 7).image;
    ASSERT_EQ(image.size(), kRows06 + 3 * kRowSize);
    image[off::TicketFlags] = char(0xFF);  // the hidden "Clave" bit too
    c.env.writeFile("work/LOC07/CONFIGURACION", image);
    const RoundTrip::Files before = c.files(7);

    TFMain *m = c.openWindow();
    ASSERT_EQ(control<QLineEdit>(m, "txtCliente")->text(), "0007");
    EquipmentPages *e = control<EquipmentPages>(m, "EquipmentPages");
    EXPECT_EQ(c.env.readFile("work/LOC07/CONFIGURACION"), image) << "an image in the current layout is not rewritten";
    EXPECT_TRUE(e->values() == decodeImage(image, clearedPages())) << "every control shows what the image holds";
    EXPECT_EQ(control<QLineEdit>(e, "txtPorciento")->text(), "123.45");
    EXPECT_EQ(control<QLineEdit>(e, "txtM")->text(), "1234.567");

    c.editAndSave(m, "TabSheet3");
    const RoundTrip::Files after = c.files(7);
    c.expectSameFiles(before, after);
    QByteArray expected = image;
    expected[off::TicketFlags] = char(0xDF);  // a prepared image never carries bit 20
    EXPECT_EQ(difference(after.image, expected), "")
        << "CONFIGURACION.NEW, in the current layout since the show that ends the save";
    EXPECT_EQ(difference(c.env.readFile("work/LOC07/CONFIGURACION"), image), "");
    EXPECT_TRUE(c.log().empty()) << "nothing changed, nothing logged";
}

// The general page saved with nothing touched: every field at what the
// record holds at most, past the typing limit where the record holds more
// (Postcode1: 50 characters, 20 typed), the contacts cut at 200 characters
// inside a phone and a name holding "=", the comment cut at 255 inside a
// line. The record comes back byte for byte; an edited field keeps its
// typing limit.
TEST(PagesRoundTrip, GeneralPageSavedUntouchedKeepsTheRecord) {
    RoundTrip c;
    c.writeRecord(7, "0", 6);  // FTP *.TBL
    c.env.writeFile("work/TABLAS/ACR/LOCAL.TBL", "t");
    ClientRecord r = readClientRecord(c.work("LOC07"));
    const auto full = [](const QString &start, int capacity) {
        return start.leftJustified(capacity, QLatin1Char(char('0' + capacity % 10)));
    };
    r.Denomination = full("Locutorio del Puerto ", 50);
    r.Contacts = formatContacts({std::make_pair(QString("Ana=recepcion"), QString("4555-1111")),
                                 std::make_pair(full("Luis ", 45), QString("4555-2222")),
                                 std::make_pair(full("Eva ", 45), QString("4555-3333")),
                                 std::make_pair(full("Juan ", 40), QString("011-4555-4444-5555-6666"))});
    ASSERT_EQ(r.Contacts.size(), 200);
    ASSERT_FALSE(r.Contacts.endsWith('*')) << "cut inside the last phone";
    r.Fax = full("4555-9999/", 20);
    r.Email = full("puerto@", 50);
    r.Address1 = full("Av. del Puerto 123 ", 50);
    r.Locality1 = full("Rosario ", 50);
    r.Jurisdiction1 = full("Santa Fe ", 50);
    r.Postcode1 = full("S2000 ", 50);
    r.Address2 = full("Calle 9 456 ", 50);
    r.Locality2 = full("Funes ", 50);
    r.Jurisdiction2 = full("Santa Fe ", 50);
    r.Postcode2 = full("S2132 ", 20);
    QString memo;
    for (int line = 1; line <= 5; ++line) memo += full(QString("Linea %1 ").arg(line), 60) + '\n';
    r.Comment = commentFromMemo(memo);
    ASSERT_EQ(r.Comment.size(), 255);
    ASSERT_FALSE(r.Comment.endsWith("\r\n")) << "cut inside the fifth line";
    r.Reported = full("Reportado ", 12);
    c.writeClient(r, 7);
    const QByteArray before = c.files(7).record;

    TFMain *m = c.openWindow();
    ASSERT_EQ(control<QLineEdit>(m, "txtCliente")->text(), "0007");
    QLineEdit *postcode1 = control<QLineEdit>(m, "txtCP1");
    EXPECT_EQ(postcode1->text(), r.Postcode1) << "shown whole, past its typing limit of 20";

    c.editAndSave(m, "TabSheet1");
    EXPECT_EQ(difference(withoutRecordStamp(c.files(7).record), withoutRecordStamp(before)), "") << "DATO.TCP";
    const ClientRecord saved = readClientRecord(c.work("LOC07"));
    EXPECT_EQ(saved.Postcode1, r.Postcode1);
    EXPECT_EQ(saved.Contacts, r.Contacts);
    EXPECT_EQ(saved.Comment, r.Comment);

    // Edited, a field takes what its limit allows: the long postcode can be
    // shortened, not lengthened; typed anew it takes 20 characters.
    QApplication::setActiveWindow(m);
    click(control<QPushButton>(m, "BEditar"));
    ASSERT_EQ(control<QPushButton>(m, "BNuevo")->text(), "Grabar");
    postcode1->setFocus();
    QTest::keyClick(postcode1, Qt::Key_End);
    QTest::keyClicks(postcode1, "9");
    EXPECT_EQ(postcode1->text(), r.Postcode1);
    QTest::keyClick(postcode1, Qt::Key_Backspace);
    QTest::keyClicks(postcode1, "9");
    EXPECT_EQ(postcode1->text(), r.Postcode1.left(49));
    test::retype(control<QLineEdit>(m, "txtCP2"), "B1900ABC-0123456789-XYZ");
    test::retype(control<QLineEdit>(m, "txtDireccion1"), full("Otra calle ", 60));
    click(control<QPushButton>(m, "BNuevo"));
    ASSERT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
    const ClientRecord edited = readClientRecord(c.work("LOC07"));
    EXPECT_EQ(edited.Postcode1, r.Postcode1.left(49));
    EXPECT_EQ(edited.Postcode2, "B1900ABC-0123456789-");
    EXPECT_EQ(edited.Address1, full("Otra calle ", 60).left(50));
    EXPECT_EQ(edited.Locality1, r.Locality1) << "the untouched fields stay";
    EXPECT_EQ(edited.Contacts, r.Contacts);
    EXPECT_EQ(edited.Comment, r.Comment);

    // "Nuevo" empties the page: the postcode takes 20 typed characters again.
    click(control<QPushButton>(m, "BNuevo"));
    ASSERT_EQ(control<QPushButton>(m, "BNuevo")->text(), "Grabar");
    EXPECT_TRUE(postcode1->text().isEmpty());
    postcode1->setFocus();
    QTest::keyClicks(postcode1, QString(25, '5'));
    EXPECT_EQ(postcode1->text(), QString(20, '5'));
}

// Stored contacts and comments that the grid and the memo cannot show as
// they are (an empty contacts text, a lone CR or LF, a no-break space, no
// final CR LF) come back as read from a "Grabar" that left them as shown;
// a comment the operator changed is saved in the memo's form.
TEST(PagesRoundTrip, GeneralPageKeepsContactsAndCommentsItCannotShowAsStored) {
    const struct {
        const char *contacts;
        QString comment;
    } cases[] = {
        {"", QStringLiteral("una linea\r\n")},
        {"Ana=1*", QStringLiteral("primera\rsegunda\r\n")},
        {"=*=*=*=*", QStringLiteral("primera\nsegunda")},
        {"Ana=1*Luis=2*", QStringLiteral("con\u00A0espacio duro\r\n")},
    };
    for (const auto &k : cases) {
        RoundTrip c;
        c.writeRecord(7, "0", 6);
        c.env.writeFile("work/TABLAS/ACR/LOCAL.TBL", "t");
        ClientRecord r = readClientRecord(c.work("LOC07"));
        r.Contacts = QString::fromLatin1(k.contacts);
        r.Comment = k.comment;
        c.writeClient(r, 7);
        const QByteArray before = c.files(7).record;
        TFMain *m = c.openWindow();
        c.editAndSave(m, "TabSheet1");
        EXPECT_EQ(difference(withoutRecordStamp(c.files(7).record), withoutRecordStamp(before)), "")
            << k.contacts << " / " << k.comment.toStdString();

        QApplication::setActiveWindow(m);
        click(control<QPushButton>(m, "BEditar"));
        QPlainTextEdit *memo = control<QPlainTextEdit>(m, "MComentarios");
        memo->setPlainText(memo->toPlainText() + "\notra");
        click(control<QPushButton>(m, "BNuevo"));
        ASSERT_TRUE(c.errors.isEmpty()) << c.errors.join('\n').toStdString();
        EXPECT_EQ(readClientRecord(c.work("LOC07")).Comment, commentFromMemo(memo->toPlainText()));
    }
}
