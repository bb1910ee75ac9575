/*
 * Drives the table window as an operator would, through clicks, keys and the clipboard, and checks
 * grids, dialogs and files together. One long test goes from loading a table through editing, a
 * refused save, a grid dump and a proper save to reading the dump back, with each stage building
 * on the files and rows left by the one before. The other test runs the acronym commands. Dialogs
 * are answered from a script whose answers are queued before the action that asks, and which
 * records what was asked.
 */
#include <gtest/gtest.h>

#include "RateTableFixture.h"
#include "platform/Zip.h"
#include "platform/ui/Dialogs.h"
#include "ratetables/GridEditing.h"
#include "ratetables/TableFiles.h"
#include "ratetables/ui/TfTablas.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>

using namespace yarvo;
using namespace yarvo::ratetables;
using namespace yarvo::ratetables::fixture;
using yarvo::ratetables::ui::TfTablas;

namespace {

QByteArray validText() {
    TableSet s = validSet();
    SectionTexts sec;
    return buildTableText(s, sec, "/x.inc").text;
}

// The cell editor now open (closed editors linger until deleted later).
QLineEdit *openEditor(QTableWidget *g) {
    // Editors closed earlier await deferred deletion. Processing those events first keeps the
    // search from meeting a stale one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QLineEdit *e : g->findChildren<QLineEdit *>())
        if (e->isVisible()) return e;
    return nullptr;
}

// Types keys into the focused cell the way an operator does: the first key
// opens the cell editor, the rest go to it.
void typeInto(QTableWidget *g, int row, int col, const QString &keys) {
    g->setCurrentCell(row, col);
    g->setFocus();
    for (QChar ch : keys) {
        // The target is looked up again for each key, because the first key goes to the grid and
        // makes the editor appear that must receive the rest.
        QWidget *target = openEditor(g) ? static_cast<QWidget *>(openEditor(g)) : g;
        QTest::keyClick(target, ch.toLatin1());
    }
}

void commitEditor(QTableWidget *g) {
    // Tab commits the text and moves on to the next cell, where an editor opens again; the paste
    // step below relies on that. Without an open editor nothing is sent.
    if (QLineEdit *e = openEditor(g)) QTest::keyClick(e, Qt::Key_Tab);
}

}  // namespace

TEST(TfTablasWindow, LoadsEditsAndSavesThroughTheWindow) {
    test::TempEnv env;
    const QString abc = env.workingFolder() + "TABLAS/ABC";
    QDir().mkpath(abc);
    const QByteArray text = validText();
    writeTableFile(TableKind::Tab, text, abc, "01022024", env.workingFolder(), [](const QString &) { return true; });

    yarvo::ui::DialogScript script;
    QString helpUrl;
    // Must be installed before a window opens: the first hook supplies the acronym, the second
    // receives the help address. The acronym "abc" leads to the folder ABC, so letter case does
    // not matter.
    ratetables::ui::setTableWindowHooks({[] { return QStringLiteral("abc"); }, [&](const QString &u) { helpUrl = u; }});
    int counter = 0;
    TfTablas *w = ratetables::ui::openTableWindow(nullptr, counter, TableKind::Tab);
    std::unique_ptr<TfTablas> owner(w);
    // The unique_ptr owns the window; if it also deleted itself on closing, it would be destroyed
    // twice.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(w->windowTitle(), "Tabla 1");
    EXPECT_EQ(w->currentFolder(), abc);
    ASSERT_EQ(w->FileListBox2->count(), 1);
    EXPECT_FALSE(w->editing());

    // LEER TABLA on the chosen file.
    w->FileListBox2->setCurrentRow(0);
    QTest::mouseClick(w->BLeer, Qt::LeftButton);
    ASSERT_TRUE(w->editing()) << script.texts().join("|").toStdString();
    EXPECT_EQ(w->windowTitle(), "Tabla 1 [" + abc + "/01022024.tab]");
    QTableWidget *claves = w->grid(SGClaves);
    // The widget holds data rows only: the title row and the number column of the underlying grid
    // appear as headers. Widget row 2 is therefore numbered "3", and cell texts keep their padding
    // blanks.
    EXPECT_EQ(claves->rowCount(), 3);
    EXPECT_EQ(claves->item(0, 0)->text(), "0800#          ");
    EXPECT_EQ(claves->verticalHeaderItem(2)->text(), "3");
    EXPECT_EQ(w->grid(SGPrefijo)->item(1, 0)->text(), "351  ");

    // A new rate row: F4 on the rates grid, then typing through the key filter.
    QTableWidget *tarifa = w->grid(SGTarifa);
    w->activateWindow();
    tarifa->setFocus();
    editorState().ActiveGridName = "SGTarifa";  // focus events are unreliable without a window manager
    tarifa->setCurrentCell(0, 0);
    // The row is inserted at the current position, so the empty one becomes row 0, the existing
    // two move down and the numbers are renewed.
    w->Agregarlnea1Click();
    ASSERT_EQ(tarifa->rowCount(), 3);
    EXPECT_EQ(tarifa->item(0, 0)->text(), "");
    EXPECT_EQ(tarifa->verticalHeaderItem(2)->text(), "3");
    typeInto(tarifa, 0, 0, "9#C99");  // "#" and "C" refused, the fourth digit too
    ASSERT_NE(openEditor(tarifa), nullptr);
    EXPECT_EQ(openEditor(tarifa)->text(), "999");
    commitEditor(tarifa);
    EXPECT_EQ(tarifa->item(0, 0)->text(), "999");

    // Pasting into a cell passes the same filter.
    QApplication::clipboard()->setText("1%2C34567");
    ASSERT_NE(openEditor(tarifa), nullptr);  // Tab moved the editor to the next cell
    EXPECT_EQ(tarifa->currentColumn(), 1);
    openEditor(tarifa)->clear();
    QTest::keyClick(openEditor(tarifa), Qt::Key_V, Qt::ControlModifier);
    // The filter drops "%" and "C", leaving 1234567, and the cell's limit of five characters cuts
    // that to 12345.
    EXPECT_EQ(openEditor(tarifa)->text(), "12345");
    commitEditor(tarifa);

    // GRABAR refuses the incomplete row (sorted last, row 3) and offers the dump.
    w->DateTimePicker1->setDate(QDate(2024, 2, 3));
    // Queued before the click, since the click runs the whole save, question included, before it
    // returns.
    script.answer(true);
    QTest::mouseClick(w->Bgrabar, Qt::LeftButton);
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].kind, yarvo::ui::DialogKind::YesNo);
    // The row number counts from 1 after sorting: 999 was typed in row 0 and ends in row 2, hence
    // 3. The path is in upper case just in the question; the file keeps its real spelling.
    EXPECT_EQ(script.asked[0].text, "REGISTROS INCOMPLETOS EN TABLA DE TARIFAS\r\nRENGLON = 3\r\nDECEA GUARDALO IGUALMENTE COMO \r\n" +
                                        (abc + "/03022024.inc").toUpper());
    EXPECT_TRUE(QFileInfo::exists(abc + "/03022024.inc"));
    EXPECT_EQ(tarifa->item(2, 0)->text(), "999");
    // Writing the dump does not count as a save, so the button still offers to cancel. It changes
    // to SALIR after the real save below.
    EXPECT_EQ(w->BCancelar->text(), "CANCELAR");

    // Remove the row again and save as a cost table.
    tarifa->setCurrentCell(2, 0);
    // With the incomplete row gone the set is back to what was loaded, which is why the saved
    // entry can be compared with the original text.
    w->Borrarlnea1Click();
    EXPECT_EQ(tarifa->rowCount(), 2);
    w->RadioButton1->click();
    ASSERT_TRUE(w->RadioButton1->isChecked());
    QTest::mouseClick(w->Bgrabar, Qt::LeftButton);
    ASSERT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(script.asked[1].kind, yarvo::ui::DialogKind::Message);
    EXPECT_EQ(script.asked[1].text, QStringLiteral("¡¡SE HA CREADO CORRECTAMENTE ") + abc + "/03022024.COS !!");
    EXPECT_EQ(w->BCancelar->text(), "SALIR");
    EXPECT_EQ(readZipEntry(abc + "/03022024.COS", "paramet.COS"), text);
    QProcess unzip;
    unzip.start("unzip", {"-t", abc + "/03022024.COS"});
    unzip.waitForFinished();
    EXPECT_EQ(unzip.exitCode(), 0);

    // The dump reads back into the window; CANCELAR empties every grid.
    w->setFolder(abc);
    // This kind's mask takes in *.inc besides *.dat, so the dump appears in the list.
    w->RadioButton3->click();
    const QList<QListWidgetItem *> dump = w->FileListBox2->findItems("03022024.inc", Qt::MatchExactly);
    ASSERT_EQ(dump.size(), 1);
    w->FileListBox2->setCurrentItem(dump.first());
    QTest::mouseClick(w->BCancelar, Qt::LeftButton);
    EXPECT_FALSE(w->editing());
    QTest::mouseClick(w->BLeer, Qt::LeftButton);
    EXPECT_TRUE(w->editing());
    // The dump was written while the incomplete row was still there, so three rows come back
    // although the saved table has two.
    EXPECT_EQ(tarifa->rowCount(), 3);
    EXPECT_EQ(tarifa->item(2, 0)->text(), "999");

    w->Ayuda1Click();
    EXPECT_TRUE(helpUrl.endsWith("Help/castellano.htm#TAB"));

    // A second table command numbers its window 2.
    std::unique_ptr<TfTablas> second(ratetables::ui::openTableWindow(nullptr, counter, TableKind::Cos));
    second->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(second->windowTitle(), "Tabla 2");
    EXPECT_EQ(second->FileListBox2->count(), 2);  // 03022024.COS and the dump
    // The help hook holds a reference to a local string, so the hooks must be cleared before this
    // test returns.
    ratetables::ui::setTableWindowHooks({});
}

TEST(TfTablasWindow, AcronymCommands) {
    test::TempEnv env;
    QDir().mkpath(env.root() + "share");
    // Keeps the trash inside the temporary folder while the delete command runs.
    qputenv("XDG_DATA_HOME", (env.root() + "share").toUtf8());
    yarvo::ui::DialogScript script;
    int refreshed = 0;
    const auto ver = [&] { ++refreshed; };

    script.answer(QString("nuevo"));
    ratetables::ui::crearAcronimo(nullptr);
    EXPECT_TRUE(QFileInfo(env.workingFolder() + "TABLAS/nuevo").isDir());
    // Differs from the existing folder just in letter case, so creation must be refused.
    script.answer(QString("NUEVO"));
    ratetables::ui::crearAcronimo(nullptr);
    EXPECT_EQ(script.texts().last(), QStringLiteral("no se pudo crear el acrónimo NUEVO"));
    EXPECT_EQ(script.asked[0].caption, "Ingrese nuevo acronimo:");

    // A null value stands for a cancelled input dialog, as opposed to a typed text.
    script.answer(QVariant());  // cancelled: nothing renamed, lists not read again
    ratetables::ui::renombrarAcronimo(nullptr, "NUEVO", ver);
    EXPECT_EQ(refreshed, 0);
    script.answer(QString("otro"));
    ratetables::ui::renombrarAcronimo(nullptr, "NUEVO", ver);
    EXPECT_TRUE(QFileInfo(env.workingFolder() + "TABLAS/otro").isDir());
    EXPECT_EQ(refreshed, 1);

    script.answer(false);
    ratetables::ui::borrarAcronimo(nullptr, "OTRO", ver);
    EXPECT_EQ(script.texts().last(), QStringLiteral("Esta realmente seguro de eliminar el acrónimo OTRO"));
    EXPECT_TRUE(QFileInfo(env.workingFolder() + "TABLAS/otro").isDir());
    script.answer(true);
    ratetables::ui::borrarAcronimo(nullptr, "OTRO", ver);
    EXPECT_FALSE(QFileInfo::exists(env.workingFolder() + "TABLAS/otro"));
    // One refresh came from the rename and two from the delete commands, so deletion refreshes the
    // lists even when the operator declines, unlike a cancelled rename.
    EXPECT_EQ(refreshed, 3);
    qunsetenv("XDG_DATA_HOME");
}
