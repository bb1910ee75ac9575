// The client settings page widget offscreen: load, edit, save with the audit box.
#include <gtest/gtest.h>

#include "console/ui/SettingsPage.h"
#include "core/ActivityLog.h"
#include "core/ClientSettings.h"
#include "core/ModificationLog.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/WordFile.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QTest>

using namespace yarvo;

namespace {
// The page takes this day as the present through page.today, so a forced date can be checked
// exactly: 05/03/24 in the log and its day number in the stored setting.
const QDate kToday(2024, 3, 5);

// Runs the page against a temporary working folder that holds clients 7 and 8. Members are built
// in declaration order and destroyed in reverse, so the page goes before the dialog script and the
// folder.
struct SettingsPageWidget : ::testing::Test {
    test::TempEnv env;
    ui::DialogScript script;
    SettingsPage page;
    void SetUp() override {
        QDir().mkpath(env.workingFolder() + "LOC07");
        QDir().mkpath(env.workingFolder() + "LOC08");
        setLogUserSource([] { return QStringLiteral("MAESTRA"); });
        // Replaces the page's clock; with the real one, the forced dates would differ on each day
        // the tests run.
        page.today = [] { return kToday; };
        test::control<QComboBox>(&page, "CBTipoTabla")->setCurrentIndex(2);
        // The two combo boxes together give the table code: with the type at index 2, connection 0
        // gives 6 and connection 1 gives 3.
        test::control<QComboBox>(&page, "CBConexion")->setCurrentIndex(0);  // FTP *.TBL: code 6
        test::control<QComboBox>(&page, "CBTabla")->addItem("ACR");
        page.show();
    }
    // The user source and the modification log live outside the fixture, so without this reset one
    // test's state would reach the next.
    void TearDown() override {
        setLogUserSource(nullptr);
        resetModificationLogForTests();
    }
    // Reads the stored setting, not the control, so a check sees what the save really wrote.
    QString get(const char *key, int office = 7) {
        QString v;
        GetClientSetting(QString::fromUtf8(key), office, v);
        return v;
    }
    // A missing Log.dat counts as an empty log, so a test can check the size even when nothing was
    // logged.
    std::vector<LogEntry> log() {
        const QString p = env.workingFolder() + "Log.dat";
        return QFile::exists(p) ? readLogEntries(p) : std::vector<LogEntry>{};
    }
    // Clicks near the left edge, at half height, because a QCheckBox reacts on its indicator and
    // label; the centre of a wide box can miss both.
    static void tick(TickDatePicker *p) {
        QCheckBox *box = test::control<QCheckBox>(p, "box");
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    }
};
}  // namespace

TEST_F(SettingsPageWidget, EditAndSaveFromThePage) {
    // Stored for office "7" and loaded below as "0007": both spellings reach the same client.
    SetClientSetting("Saldo", "10", "7");
    SetClientSetting("Tiempo_Reintento", "15", "7");
    page.LoadClientSettings("0007", "Pantalla");
    EXPECT_EQ(test::control<QLineEdit>(&page, "edtPassword")->text(), "90817");
    EXPECT_EQ(test::control<QLineEdit>(&page, "edtDecimal")->text(), "10.000");
    EXPECT_EQ(test::control<QLineEdit>(&page, "EdtT_Reintentos")->text(), "15");
    EXPECT_EQ(test::control<QLabel>(&page, "LMontoRestante")->text(), "0.000");
    EXPECT_FALSE(test::control<TickDatePicker>(&page, "dtpInicioDaw")->isTicked());
    EXPECT_EQ(page.BeforeSnapshot.tableCode, 6);
    // Takes the state that the save will later compare with, so it has to come before the edits.
    page.TakeBeforeSnapshot();
    EXPECT_EQ(page.BeforeSnapshot.acronym, "ACR");

    // Ticking one DAW box ticks the other; the forced day jumps to today.
    tick(test::control<TickDatePicker>(&page, "dtpInicioDaw"));
    EXPECT_TRUE(test::control<TickDatePicker>(&page, "dtpUltimoDaw")->isTicked());
    tick(test::control<TickDatePicker>(&page, "dtpDiaQueSeFuerzaTelesupervision"));
    EXPECT_EQ(test::control<TickDatePicker>(&page, "dtpDiaQueSeFuerzaTelesupervision")->date(), kToday);
    // Picking 1 April does not hold: the picker goes back to 5 March, the page's today.
    test::control<QDateEdit>(test::control<TickDatePicker>(&page, "dtpDiaQueSeFuerzaTelesupervision"), "edit")
        ->setDate(QDate(2024, 4, 1));  // as if picked
    EXPECT_EQ(test::control<TickDatePicker>(&page, "dtpDiaQueSeFuerzaTelesupervision")->date(), kToday);

    // Sent as key strokes, so the text passes the edit's own input handling, which setText would
    // skip.
    test::control<QLineEdit>(&page, "edtDecimal")->clear();
    QTest::keyClicks(test::control<QLineEdit>(&page, "edtDecimal"), "12.5");
    test::control<QTableWidget>(&page, "GridTelefonos")->item(2, 1)->setText("555-1234");
    test::control<QComboBox>(&page, "CBConexion")->setCurrentIndex(1);  // MODEM *.TBL
    // The answer must be waiting before the save, which asks for the audit text while it runs.
    script.answer(QStringLiteral("ABC"));
    page.SaveClientSettings("0007");

    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].caption, "Ingrese Auditoria:");
    const auto entries = log();
    QStringList texts;
    for (const auto &e : entries) texts << e.text;
    // Five entries come from one audit question, and the answer [ABC] is attached to the last. The
    // forced day gives two entries, one for its date and one for its tick. 30/12/99 is the year
    // 1899 in two digits, and the amount appears as typed, 12.5.
    EXPECT_EQ(texts, QStringList({"Modificación tipo de tabla = FTP *.TBL => MODEM *.TBL",
                                  "Modificación Inicio/Fin Daw = No => Si",
                                  "Modificación Día que se fuerza telesupervisión = 30/12/99 => 05/03/24",
                                  "Modificación Día que se fuerza telesupervisión = No => Si",
                                  "Modificación Monto = 10.000 => 12.5 [ABC]"}));
    // The DAW pickers still show 30/12/1899: a ticked date before 1982 is saved as today.
    EXPECT_EQ(get("inicio *.daw"), QString::number(dateToDayNumber(kToday)));
    EXPECT_EQ(get("dia que se fuerza telesupervision"), QString::number(dateToDayNumber(kToday)));
    // Stored with three decimals: the typed 12.5 becomes 12.500, although the log keeps 12.5.
    EXPECT_EQ(get("Saldo"), "12.500");
    EXPECT_EQ(readTextLines(env.workingFolder() + "LOC07/ANI.TXT").value(2), "555-1234");
    EXPECT_EQ(page.AfterSnapshot.tableCode, 3);
}

TEST_F(SettingsPageWidget, EquipmentSaveCountsCodeThreeAndConversionErrorStopsEverything) {
    page.LoadClientSettings("7", "Pantalla");
    page.TakeBeforeSnapshot();
    // An empty text cannot be converted to a number. The save must throw before it writes, so
    // neither the log nor the phone file may exist afterwards.
    test::control<QLineEdit>(&page, "edtDiasSinTelesupervision")->setText("");
    EXPECT_THROW(page.SaveClientSettings("0007", true, "ACR"), YarvoError);
    EXPECT_FALSE(QFile::exists(env.workingFolder() + "Log.dat"));
    EXPECT_FALSE(QFile::exists(env.workingFolder() + "LOC07/ANI.TXT"));

    test::control<QLineEdit>(&page, "edtDiasSinTelesupervision")->setText("0");
    page.SaveClientSettings("0007", true, "ACR");
    ASSERT_EQ(log().size(), 1u);
    // The combo boxes were not touched and still stand for code 6. The entry arises because a save
    // with the equipment arguments counts the table as code 3.
    EXPECT_EQ(log()[0].text, "Modificación tipo de tabla = FTP *.TBL => MODEM *.TBL");
}

TEST_F(SettingsPageWidget, MemoriaFillsOnlyTheSnapshotAndMissingFolderChangesNothing) {
    SetClientSetting("dias sin telesupervision", "9", "8");
    page.LoadClientSettings("0007", "Pantalla");
    // An unsaved mark in the grid: a load that refilled the screen would wipe it out.
    test::control<QTableWidget>(&page, "GridTelefonos")->item(0, 1)->setText("kept");
    page.LoadClientSettings("8", "Memoria");
    // The 9 of client 8 reaches the snapshot, while the edit goes on showing the 0 of client 7.
    EXPECT_EQ(page.BeforeSnapshot.daysWithoutTelesupervision, 9);
    EXPECT_EQ(page.BeforeSnapshot.tableCode, 6);
    EXPECT_EQ(test::control<QLineEdit>(&page, "edtDiasSinTelesupervision")->text(), "0");
    EXPECT_EQ(test::control<QTableWidget>(&page, "GridTelefonos")->item(0, 1)->text(), "kept");

    page.LoadClientSettings("0042", "Pantalla");  // no such client folder
    EXPECT_EQ(test::control<QTableWidget>(&page, "GridTelefonos")->item(0, 1)->text(), "kept");
    // An office that is not a number throws, unlike a numeric one without a folder, which is
    // passed over.
    EXPECT_THROW(page.LoadClientSettings("x1", "Pantalla"), YarvoError);

    // Read-only takes two forms: line edits stay enabled but refuse typing, while the date pickers
    // are disabled.
    page.SetFieldsReadOnly(true);
    EXPECT_TRUE(test::control<QLineEdit>(&page, "edtDecimal")->isReadOnly());
    EXPECT_FALSE(test::control<TickDatePicker>(&page, "dtpInicioDaw")->isEnabled());
    page.SetFieldsReadOnly(false);
    EXPECT_TRUE(test::control<QTableWidget>(&page, "GridTelefonos")->isEnabled());
}

// Numbers the field software or a replication stored past what the edits let
// the operator type: shown and compared whole, typed within the limits.
TEST_F(SettingsPageWidget, ValuesPastTheTypingLimitsStayWholeAndAreLoggedWhole) {
    (void)SetClientSettings({{"dias sin telesupervision", "1000000000"},
                             {"cantidad lineas bloqueadas", "-2147483648"},
                             {"Cantidad_Reintento", "100"},
                             {"Tiempo_Reintento", "1440"}},
                            "7");
    page.LoadClientSettings("0007", "Pantalla");
    page.TakeBeforeSnapshot();
    QLineEdit *days = test::control<QLineEdit>(&page, "edtDiasSinTelesupervision");
    QLineEdit *lines = test::control<QLineEdit>(&page, "edtCantidadLineasBloqueadas");
    QLineEdit *retries = test::control<QLineEdit>(&page, "EdtReintentos");
    QLineEdit *minutes = test::control<QLineEdit>(&page, "EdtT_Reintentos");
    EXPECT_EQ(days->text(), "1000000000");
    EXPECT_EQ(lines->text(), "-2147483648");
    EXPECT_EQ(retries->text(), "100");
    EXPECT_EQ(minutes->text(), "1440");

    // Such a value can be shortened, never lengthened; typed anew it obeys the limit.
    retries->setFocus();
    // Puts the cursor after the last digit, so the 7 would make 1007 if it were accepted.
    QTest::keyClick(retries, Qt::Key_End);
    QTest::keyClicks(retries, "7");
    EXPECT_EQ(retries->text(), "100");
    QTest::keyClick(retries, Qt::Key_Backspace);
    QTest::keyClicks(retries, "7");
    // Backspace leaves 10, which already fills the two places, so the second 7 is refused as well.
    EXPECT_EQ(retries->text(), "10");
    struct Typed {
        QLineEdit *edit;
        const char *keys;
        const char *result;
    };
    for (const Typed &t : {Typed{minutes, "98765", "987"}, Typed{days, "12345678901", "123456789"}}) {
        t.edit->setFocus();
        // With everything selected the first key replaces the old value, and from then on the
        // normal limit holds: 98765 stops at 987 and 12345678901 at nine digits.
        t.edit->selectAll();
        QTest::keyClicks(t.edit, t.keys);
        EXPECT_EQ(t.edit->text(), t.result) << t.edit->objectName().toStdString();
    }

    page.SaveClientSettings("0007");
    // The retries went from 100 to 10 and the minutes from 1440 to 987, but of the three changes
    // just the days leave an entry.
    ASSERT_EQ(log().size(), 1u);
    EXPECT_EQ(log()[0].text, "Modificación Días sin telesupervisión = 1000000000 => 123456789");
    EXPECT_EQ(get("cantidad lineas bloqueadas"), "-2147483648");
    EXPECT_EQ(get("Cantidad_Reintento"), "10");
    EXPECT_EQ(get("Tiempo_Reintento"), "987");

    // The next client's value within the limit brings the limit back.
    page.LoadClientSettings("0007", "Pantalla");
    // The saved 987 and 123456789 fit again, so the reload sets the limits to 3 and 9 digits.
    EXPECT_EQ(minutes->maxLength(), 3);
    EXPECT_EQ(days->maxLength(), 9);
}
