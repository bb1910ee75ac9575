/*
 * Drives the rate table window as an operator would, clicking buttons, typing keys and triggering
 * menu actions on controls found by object name, then checks the grids, the files on disk and the
 * dialogs that came up. Tests run on a temporary working folder, and a dialog script supplies the
 * answers and records what was asked, so an answer is set before the action that brings up its
 * question. The row commands and the copy buffer go through editorState(), which lives outside the
 * windows. Tests built on EditorFixture therefore start from a cleared state, and they name the
 * active grid themselves before using a row command.
 */
#include <gtest/gtest.h>

#include "platform/Zip.h"
#include "platform/ui/Dialogs.h"
#include "ratetables/GridEditing.h"
#include "ratetables/RateTableFixture.h"
#include "ratetables/TableFiles.h"
#include "ratetables/ui/TfTablas.h"
#include "support/Controls.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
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

// Takes the object name from gridDef, so tests address grids by id. A grid that can't be found
// fails the test inside control() instead of returning null.
QTableWidget *grid(const QObject *w, GridId id) { return test::control<QTableWidget>(w, gridDef(id).name); }

// The bytes serve twice in the first test: as the table file the window reads, and as the content
// expected in the archive it saves later.
QByteArray validText() {
    TableSet s = validSet();
    SectionTexts sec;
    return buildTableText(s, sec, "/x.inc").text;
}

// The cell editor now open (closed editors linger until deleted later).
QLineEdit *openEditor(QTableWidget *g) {
    // Deferred deletes run first so that an editor closed a moment ago is gone before the search.
    // The visibility check below passes over editors that are hidden but still children of the
    // grid. Null means no cell is being edited.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QLineEdit *e : g->findChildren<QLineEdit *>())
        if (e->isVisible()) return e;
    return nullptr;
}

// Types keys into the focused cell the way an operator does: the first key
// opens the cell editor, the rest go to it.
void typeInto(QTableWidget *g, int row, int col, const QString &keys) {
    // The cell is chosen before the keys are sent, because the first key goes to the grid and
    // opens the editor on the current cell.
    g->setCurrentCell(row, col);
    g->setFocus();
    for (QChar ch : keys) {
        // The target is looked up again for each key: the grid gets the key while no editor is
        // open, and the editor gets it from then on. Keys must be Latin-1 characters, since
        // toLatin1() turns others into 0.
        QWidget *target = openEditor(g) ? static_cast<QWidget *>(openEditor(g)) : g;
        QTest::keyClick(target, ch.toLatin1());
    }
}

// Tab stores the text and also moves on, opening the editor of the next cell, which the paste step
// of the first test relies on. With no editor open nothing is sent.
void commitEditor(QTableWidget *g) {
    if (QLineEdit *e = openEditor(g)) QTest::keyClick(e, Qt::Key_Tab);
}

}  // namespace

TEST(TfTablasWindow, LoadsEditsAndSavesThroughTheWindow) {
    test::TempEnv env;
    // The folder is upper case while the window is asked for "abc". The folder is thus found
    // whatever the case, and currentFolder() must give the spelling on disk.
    const QString abc = env.workingFolder() + "TABLAS/ABC";
    QDir().mkpath(abc);
    const QByteArray text = validText();
    writeTableFile(TableKind::Tab, text, abc, "01022024", env.workingFolder(), [](const QString &) { return true; });

    // Declared before the window, as is helpUrl, which the signal handler holds by reference.
    // Locals are destroyed in reverse order, so both outlive the window.
    yarvo::ui::DialogScript script;
    QString helpUrl;
    int counter = 0;
    TfTablas *w = ratetables::ui::openTableWindow(nullptr, counter, TableKind::Tab, QStringLiteral("abc"));
    std::unique_ptr<TfTablas> owner(w);
    QObject::connect(w, &TfTablas::helpRequested, [&](const QString &u) { helpUrl = u; });
    // The unique_ptr owns the window. Were the attribute left on, closing the window would delete
    // it and the pointer would delete it a second time.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    // The opening call raises the caller's counter, and the new value becomes the number in the
    // title.
    EXPECT_EQ(counter, 1);
    EXPECT_EQ(w->windowTitle(), "Tabla 1");
    EXPECT_EQ(w->currentFolder(), abc);
    QListWidget *files = test::control<QListWidget>(w, "FileListBox2");
    QPushButton *leer = test::control<QPushButton>(w, "BLeer");
    QPushButton *grabar = test::control<QPushButton>(w, "Bgrabar");
    QPushButton *cancelar = test::control<QPushButton>(w, "BCancelar");
    ASSERT_EQ(files->count(), 1);
    EXPECT_FALSE(w->editing());

    // LEER TABLA on the chosen file.
    files->setCurrentRow(0);
    QTest::mouseClick(leer, Qt::LeftButton);
    ASSERT_TRUE(w->editing()) << script.texts().join("|").toStdString();
    EXPECT_EQ(w->windowTitle(), "Tabla 1 [" + abc + "/01022024.tab]");
    QTableWidget *claves = grid(w, SGClaves);
    EXPECT_EQ(claves->rowCount(), 3);
    EXPECT_EQ(claves->item(0, 0)->text(), "0800#          ");
    EXPECT_EQ(claves->verticalHeaderItem(2)->text(), "3");
    EXPECT_EQ(grid(w, SGPrefijo)->item(1, 0)->text(), "351  ");

    // A new rate row: F4 on the rates grid, then typing through the key filter.
    QTableWidget *tarifa = grid(w, SGTarifa);
    w->activateWindow();
    tarifa->setFocus();
    editorState().ActiveGridName = "SGTarifa";  // focus events are unreliable without a window manager
    tarifa->setCurrentCell(0, 0);
    // The new row goes in at the current row, 0, and pushes the two existing rates down. That is
    // why the empty cell is looked for at the top and the last row number is 3.
    test::control<QAction>(w, "Agregarlnea1")->trigger();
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
    // Emptied first so that the five characters allowed are all available to the pasted text.
    openEditor(tarifa)->clear();
    QTest::keyClick(openEditor(tarifa), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(openEditor(tarifa)->text(), "12345");
    commitEditor(tarifa);

    // GRABAR refuses the incomplete row (sorted last, row 3) and offers the dump.
    test::control<QDateEdit>(w, "DateTimePicker1")->setDate(QDate(2024, 2, 3));
    // Set before the click, because the question comes up while the click is being handled. True
    // accepts the offer to write the dump.
    script.answer(true);
    QTest::mouseClick(grabar, Qt::LeftButton);
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].kind, yarvo::ui::DialogKind::YesNo);
    EXPECT_EQ(script.asked[0].text,
              "REGISTROS INCOMPLETOS EN TABLA DE TARIFAS\r\nRENGLON = 3\r\nDECEA GUARDALO IGUALMENTE COMO \r\n" + abc +
                  "/03022024.inc");
    EXPECT_TRUE(QFileInfo::exists(abc + "/03022024.inc"));
    // The row typed at index 0 now stands at index 2, so the check left the grid itself sorted.
    // The message counts from 1 and calls the same row 3.
    EXPECT_EQ(tarifa->item(2, 0)->text(), "999");
    // Writing the dump doesn't count as saving the table: the button changes to SALIR after the
    // successful save further down.
    EXPECT_EQ(cancelar->text(), "CANCELAR");

    // Remove the row again and save as a cost table.
    tarifa->setCurrentCell(2, 0);
    // Index 2 is where sorting put the incomplete row. The command removes the current row, so the
    // cell has to be chosen by its new place.
    test::control<QAction>(w, "Borrarlnea1")->trigger();
    EXPECT_EQ(tarifa->rowCount(), 2);
    test::control<QRadioButton>(w, "RadioButton1")->click();
    ASSERT_TRUE(test::control<QRadioButton>(w, "RadioButton1")->isChecked());
    QTest::mouseClick(grabar, Qt::LeftButton);
    ASSERT_EQ(script.asked.size(), 2u);
    EXPECT_EQ(script.asked[1].kind, yarvo::ui::DialogKind::Message);
    EXPECT_EQ(script.asked[1].text, QStringLiteral("¡¡SE HA CREADO CORRECTAMENTE ") + abc + "/03022024.COS !!");
    EXPECT_EQ(cancelar->text(), "SALIR");
    // Equality with the original text shows that adding a row, sorting and removing it again left
    // no trace in the saved table, and that cells go back to the file with their padding
    // unchanged.
    EXPECT_EQ(readZipEntry(abc + "/03022024.COS", "paramet.COS"), text);
    QProcess unzip;
    // A separate program tests the archive, so an error shared by the project's own zip writer and
    // reader would still show. The unzip command must be installed where the tests run.
    unzip.start("unzip", {"-t", abc + "/03022024.COS"});
    unzip.waitForFinished();
    EXPECT_EQ(unzip.exitCode(), 0);

    // The dump reads back into the window; CANCELAR empties every grid.
    w->setFolder(abc);
    test::control<QRadioButton>(w, "RadioButton3")->click();
    const QList<QListWidgetItem *> dump = files->findItems("03022024.inc", Qt::MatchExactly);
    ASSERT_EQ(dump.size(), 1);
    files->setCurrentItem(dump.first());
    // The dump is chosen before CANCELAR and stays chosen, as LEER TABLA is pressed next without
    // picking a file again.
    QTest::mouseClick(cancelar, Qt::LeftButton);
    EXPECT_FALSE(w->editing());
    QTest::mouseClick(leer, Qt::LeftButton);
    EXPECT_TRUE(w->editing());
    // Three rows come back although the window held two before: the dump was written while the
    // incomplete row was still in the grid.
    EXPECT_EQ(tarifa->rowCount(), 3);
    EXPECT_EQ(tarifa->item(2, 0)->text(), "999");

    test::control<QAction>(w, "Ayuda1")->trigger();
    EXPECT_TRUE(helpUrl.endsWith("Help/castellano.htm#TAB"));

    // A second table command numbers its window 2.
    std::unique_ptr<TfTablas> second(
        ratetables::ui::openTableWindow(nullptr, counter, TableKind::Cos, QStringLiteral("abc")));
    second->setAttribute(Qt::WA_DeleteOnClose, false);
    EXPECT_EQ(second->windowTitle(), "Tabla 2");
    EXPECT_EQ(test::control<QListWidget>(second, "FileListBox2")->count(), 2);  // 03022024.COS and the dump
}

namespace {

// A table command's window on acronym "abc" of a fresh working folder, kept
// by the test rather than deleted on close.
struct EditorFixture {
    // Order matters here: members are initialised from top to bottom, and abc is built from env.
    // Windows opened by a test are declared after the fixture and so are destroyed before the
    // folder and the script.
    test::TempEnv env;
    QString abc = env.workingFolder() + "TABLAS/abc";
    yarvo::ui::DialogScript script;
    int counter = 0;
    // Read at each open(), so a test can change it between windows or while one is open.
    QString acronym = "abc";

    EditorFixture() {
        QDir().mkpath(abc);
        // Without this reset, the active grid name and the copied rows of an earlier test would
        // carry over into the next one.
        editorState() = EditorState{};
    }

    std::unique_ptr<TfTablas> open(TableKind kind) {
        std::unique_ptr<TfTablas> w(ratetables::ui::openTableWindow(nullptr, counter, kind, acronym));
        w->setAttribute(Qt::WA_DeleteOnClose, false);
        return w;
    }
    void writeTable(const QString &dateName) {
        writeTableFile(TableKind::Tab, validText(), abc, dateName, env.workingFolder(),
                       [](const QString &) { return true; });
    }
    // Chooses a file in the list and presses LEER TABLA.
    static void read(TfTablas *w, const QString &name) {
        QListWidget *files = test::control<QListWidget>(w, "FileListBox2");
        const QList<QListWidgetItem *> items = files->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << name.toStdString();
        files->setCurrentItem(items.first());
        QTest::mouseClick(test::control<QPushButton>(w, "BLeer"), Qt::LeftButton);
    }
};

// A cell without an item reads as empty text, because a null QString compares equal to "". Tests
// can't tell the two apart through this function.
QStringList column(QTableWidget *g, int col) {
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r) out << (g->item(r, col) ? g->item(r, col)->text() : QString());
    return out;
}

QStringList rowNumbers(QTableWidget *g) {
    QStringList out;
    for (int r = 0; r < g->rowCount(); ++r)
        out << (g->verticalHeaderItem(r) ? g->verticalHeaderItem(r)->text() : QString());
    return out;
}

// Fills column 0 and leaves other columns as they are. The row count is set first because setItem
// needs an existing row. The table owns the new items and deletes those they replace.
void fillColumn(QTableWidget *g, const QStringList &cells) {
    g->setRowCount(int(cells.size()));
    for (int r = 0; r < cells.size(); ++r) {
        g->setItem(r, 0, new QTableWidgetItem(cells[r]));
        g->setVerticalHeaderItem(r, new QTableWidgetItem(QString::number(r + 1)));
    }
}

}  // namespace

TEST(TfTablasWindow, FunctionKeysActWhateverModifierIsHeld) {
    EditorFixture f;
    auto w = f.open(TableKind::Tab);
    QTableWidget *cel = grid(w.get(), SGCelular);
    editorState().ActiveGridName = "SGCelular";
    const Qt::KeyboardModifiers modifiers[] = {Qt::NoModifier,
                                               Qt::ShiftModifier,
                                               Qt::ControlModifier,
                                               Qt::AltModifier,
                                               Qt::ShiftModifier | Qt::ControlModifier,
                                               Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier};
    for (Qt::KeyboardModifiers m : modifiers) {
        // The modifier's numeric value is added to each failure message, to tell which pass
        // failed; Shift, for example, shows as 33554432.
        const std::string mod = std::to_string(int(m));
        fillColumn(cel, {"15"});
        cel->setCurrentCell(0, 0);
        QTest::keyClick(cel, Qt::Key_F4, m);  // "Agregar línea"
        EXPECT_EQ(column(cel, 0), (QStringList{"", "15"})) << mod;
        EXPECT_EQ(rowNumbers(cel), (QStringList{"1", "2"})) << mod;
        cel->setCurrentCell(0, 0);
        QTest::keyClick(cel, Qt::Key_F5, m);  // "Borrar línea"
        EXPECT_EQ(column(cel, 0), QStringList{"15"}) << mod;
        cel->setCurrentCell(0, 0);
        // Set to zero so that the count of 1 below can come only from this pass's F2, not from the
        // copy made in the pass before.
        editorState().rowBuffer.count = 0;
        QTest::keyClick(cel, Qt::Key_F2, m);  // "Copiar"
        EXPECT_EQ(editorState().rowBuffer.count, 1) << mod;
        if (QLineEdit *e = openEditor(cel)) QTest::keyClick(e, Qt::Key_Escape);  // F2 went on to the grid
        // Starts again from one known row, so the paste result is exactly two rows whatever the F2
        // editor left in the cell.
        fillColumn(cel, {"15"});
        cel->setCurrentCell(0, 0);
        QTest::keyClick(cel, Qt::Key_F3, m);  // "Pegar"
        EXPECT_EQ(column(cel, 0), (QStringList{"15", "15"})) << mod;
    }
}

TEST(TfTablasWindow, F1InTheKeyGridAloneEmptiesTheRowBuffer) {
    EditorFixture f;
    auto w = f.open(TableKind::Tab);
    QTableWidget *cel = grid(w.get(), SGCelular);
    fillColumn(cel, {"11", "12"});
    editorState().ActiveGridName = "SGCelular";
    cel->setCurrentCell(0, 0);
    test::control<QAction>(w, "Copiar1")->trigger();
    ASSERT_EQ(editorState().rowBuffer.count, 1);

    // These grids come first, while a row is still in the buffer. After SGClaves has emptied it, a
    // count of 0 would prove nothing about them.
    for (GridId id : {SGCelular, SGTarifa, SGServicios, SGPrefijo}) {
        QTest::keyClick(grid(w.get(), id), Qt::Key_F1);
        EXPECT_EQ(editorState().rowBuffer.count, 1) << gridDef(id).name;
    }
    QTest::keyClick(grid(w.get(), SGClaves), Qt::Key_F1);
    EXPECT_EQ(editorState().rowBuffer.count, 0);
    cel->setCurrentCell(0, 0);
    test::control<QAction>(w, "Pegar1")->trigger();  // nothing left to paste
    EXPECT_EQ(column(cel, 0), (QStringList{"11", "12"}));
}

TEST(TfTablasWindow, DraggedRowsAreNumberedInTheirNewOrder) {
    EditorFixture f;
    auto w = f.open(TableKind::Tab);
    QTableWidget *cel = grid(w.get(), SGCelular);
    fillColumn(cel, {"11", "12", "13", "14", "15"});
    // moveSection changes just the display order: logical row 4 appears at place 0 while the items
    // keep their rows. The window has to turn that into a real move of the cells, which column()
    // then sees, as it reads by logical row.
    cel->verticalHeader()->moveSection(4, 0);  // row 5 dragged to the top
    EXPECT_EQ(column(cel, 0), (QStringList{"15", "11", "12", "13", "14"}));
    EXPECT_EQ(rowNumbers(cel), (QStringList{"1", "2", "3", "4", "5"}));
    // Display order and logical order must agree again after the drag. Otherwise code that goes
    // through the rows by index, as saving or copying does, would meet an order the operator
    // doesn't see.
    for (int v = 0; v < 5; ++v) EXPECT_EQ(cel->verticalHeader()->logicalIndex(v), v);
}

TEST(TfTablasWindow, ReadingAgainReplacesTheCaptionPathAndCancelEmptiesEveryGrid) {
    EditorFixture f;
    f.writeTable("01022024");
    f.writeTable("02022024");
    auto w = f.open(TableKind::Tab);
    w->setWindowTitle("Tabla 1");
    EditorFixture::read(w.get(), "01022024.tab");
    ASSERT_TRUE(w->editing()) << f.script.texts().join("|").toStdString();
    EXPECT_EQ(w->windowTitle(), "Tabla 1 [" + f.abc + "/01022024.tab]");
    // Read without cancelling first, so the title already has a path in brackets. The new path
    // must take its place, not be added after it.
    EditorFixture::read(w.get(), "02022024.tab");
    EXPECT_EQ(w->windowTitle(), "Tabla 1 [" + f.abc + "/02022024.tab]");
    for (int i = 0; i < GridCount; ++i) ASSERT_GE(grid(w.get(), GridId(i))->rowCount(), 1);
    ASSERT_EQ(grid(w.get(), SGClaves)->rowCount(), 3);

    QTest::mouseClick(test::control<QPushButton>(w, "BCancelar"), Qt::LeftButton);
    EXPECT_FALSE(w->editing());
    // An emptied grid keeps one row of blank cells and its column titles, so there is still a row
    // to type in. SGClaves shows the change best, going from three rows to one.
    for (int i = 0; i < GridCount; ++i) {
        const GridId id = GridId(i);
        QTableWidget *g = grid(w.get(), id);
        ASSERT_EQ(g->rowCount(), 1) << gridDef(id).name;
        for (int c = 0; c < g->columnCount(); ++c) EXPECT_EQ(column(g, c), QStringList{""}) << gridDef(id).name;
        EXPECT_EQ(g->horizontalHeaderItem(0)->text(), gridDef(id).titles.first()) << gridDef(id).name;
        if (id != SGPfnn) {
            EXPECT_EQ(rowNumbers(g), QStringList{"1"}) << gridDef(id).name;
        }
    }
}

TEST(TfTablasWindow, DumpWithoutRowsStillGivesAnEditableRow) {
    EditorFixture f;
    TableSet s = validSet();
    // At a count of 1 the set has no data row for these two grids. The window must still show one
    // blank, numbered row for each, or there would be no cell to edit.
    s[SGClaves].setRowCount(1);
    s[SGCelular].setRowCount(1);
    writeGridDump(f.abc + "/03022024.inc", s);
    auto w = f.open(TableKind::Tab);
    EditorFixture::read(w.get(), "03022024.inc");
    ASSERT_TRUE(w->editing());
    for (GridId id : {SGClaves, SGCelular}) {
        EXPECT_EQ(grid(w.get(), id)->rowCount(), 1) << gridDef(id).name;
        EXPECT_EQ(rowNumbers(grid(w.get(), id)), QStringList{"1"}) << gridDef(id).name;
    }
    editorState().ActiveGridName = "SGCelular";
    grid(w.get(), SGCelular)->setCurrentCell(0, 0);
    test::control<QAction>(w, "Agregarlnea1")->trigger();
    EXPECT_EQ(grid(w.get(), SGCelular)->rowCount(), 2);
    QTest::mouseClick(test::control<QPushButton>(w, "Bgrabar"), Qt::LeftButton);
    ASSERT_EQ(f.script.asked.size(), 1u);
    // The added row and the blank one it joined are both incomplete, and the report names the
    // first, counted from 1.
    EXPECT_TRUE(f.script.asked[0].text.startsWith("REGISTROS INCOMPLETOS EN TABLA DE CELULARES\r\nRENGLON = 1\r\n"))
        << f.script.asked[0].text.toStdString();
}

TEST(TfTablasWindow, EveryActivationBringsBackTodayAndTheStartFolder) {
    EditorFixture f;
    QDir().mkpath(f.env.workingFolder() + "TABLAS/xyz");
    auto w = f.open(TableKind::Tab);
    f.acronym = "xyz";  // a later choice in the main window does not move an open window
    // A second window is needed to take the activation away, so that coming back to the first one
    // is a real activation event.
    QWidget other;
    other.show();
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));

    QDateEdit *date = test::control<QDateEdit>(w, "DateTimePicker1");
    date->setDate(QDate(2001, 1, 1));
    // Folder and date are both moved off their starting values, so that the return to them can be
    // seen.
    w->setFolder(f.env.workingFolder());
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(date->date(), QDate(2001, 1, 1));  // nothing changes while it is inactive
    // The day is read before and after the activation because midnight may pass in between; either
    // date is then right.
    const QDate before = QDate::currentDate();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    const QDate after = QDate::currentDate();
    EXPECT_TRUE(date->date() == before || date->date() == after);
    // The folder is that of "abc", although the acronym was changed to "xyz" and the folder to the
    // working folder: the window keeps the one it was opened with.
    EXPECT_EQ(w->currentFolder(), f.abc);
}

TEST(TfTablasWindow, OnlyTheDatKindAndTheShowUnpackAWaitingPackage) {
    EditorFixture f;
    {
        ZipWriter z(f.abc + "/tarifas.zip", f.abc);
        z.addData("05052025.dat", toDat(validText()));
        z.commit();
    }
    // "*.TAB" and "*.COS" leave it waiting.
    for (TableKind kind : {TableKind::Tab, TableKind::Cos}) {
        auto w = f.open(kind);
        EXPECT_TRUE(QFileInfo::exists(f.abc + "/tarifas.zip"));
        EXPECT_FALSE(QFileInfo::exists(f.abc + "/05052025.dat"));
    }
    // "*.DAT" unpacks it into the acronym's folder and lists the table.
    auto w = f.open(TableKind::Tab);
    test::control<QRadioButton>(w, "RadioButton3")->click();
    EXPECT_FALSE(QFileInfo::exists(f.abc + "/tarifas.zip"));
    EXPECT_EQ(f.env.readFile("work/TABLAS/abc/05052025.dat"), toDat(validText()));
    EXPECT_EQ(test::control<QListWidget>(w, "FileListBox2")->findItems("05052025.dat", Qt::MatchExactly).size(), 1);
    EXPECT_TRUE(f.script.asked.empty()) << f.script.texts().join("|").toStdString();

    // A package that cannot be unpacked whole stays, and the failed entry is named.
    QDir().mkpath(f.abc + "/06062025.dat");
    {
        // The name is in another case than the first package's, and both must be recognised.
        ZipWriter z(f.abc + "/TARIFAS.zip", f.abc);
        z.addData("06062025.dat", "x");
        z.addData("07072025.dat", toDat(validText()));
        z.commit();
    }
    // Here opening the window with the "*.DAT" kind is enough, with no click on the radio button.
    auto dat = f.open(TableKind::Dat);
    EXPECT_TRUE(QFileInfo::exists(f.abc + "/TARIFAS.zip"));
    EXPECT_TRUE(QFileInfo(f.abc + "/07072025.dat").isFile());
    ASSERT_EQ(f.script.asked.size(), 1u);
    EXPECT_EQ(f.script.asked[0].kind, yarvo::ui::DialogKind::Warning);
    EXPECT_TRUE(f.script.asked[0].text.contains("06062025.dat")) << f.script.asked[0].text.toStdString();

    // Showing a window unpacks "TARIFAS.ZIP" of the folder it opens on: the working folder.
    {
        ZipWriter z(f.env.workingFolder() + "TARIFAS.ZIP", f.env.workingFolder());
        z.addData("08082025.dat", "y");
        z.commit();
    }
    // The "*.COS" kind is used on purpose: above it left the acronym's package waiting, so what
    // unpacks this one is the showing of the window, not the kind.
    auto shown = f.open(TableKind::Cos);
    EXPECT_FALSE(QFileInfo::exists(f.env.workingFolder() + "TARIFAS.ZIP"));
    EXPECT_EQ(f.env.readFile("work/08082025.dat"), QByteArray("y"));
}

TEST(TfTablasWindow, AcronymCommands) {
    test::TempEnv env;
    QDir().mkpath(env.root() + "share");
    // XDG_DATA_HOME is the base of the user's data folders, the trash among them. Pointing it into
    // the temporary folder keeps the commands away from the real ones.
    qputenv("XDG_DATA_HOME", (env.root() + "share").toUtf8());
    yarvo::ui::DialogScript script;
    int refreshed = 0;
    const auto ver = [&] { ++refreshed; };

    script.answer(QString("nuevo"));
    ratetables::ui::crearAcronimo(nullptr);
    EXPECT_TRUE(QFileInfo(env.workingFolder() + "TABLAS/nuevo").isDir());
    // Differs from the existing "nuevo" in case alone and must be refused, even on a file system
    // that would allow both folders.
    script.answer(QString("NUEVO"));
    ratetables::ui::crearAcronimo(nullptr);
    EXPECT_EQ(script.texts().last(), QStringLiteral("no se pudo crear el acrónimo NUEVO"));
    EXPECT_EQ(script.asked[0].caption, "Ingrese nuevo acronimo:");

    script.answer(QVariant());  // cancelled: nothing renamed, lists not read again
    ratetables::ui::renombrarAcronimo(nullptr, "NUEVO", ver);
    EXPECT_EQ(refreshed, 0);
    script.answer(QString("otro"));
    // "NUEVO" must find the folder "nuevo" on disk, so the old name is matched whatever its case.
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
    // The rename brought the count to 1 and the two delete calls add 2, so the lists are read
    // again even after a refused delete, unlike after a cancelled rename.
    EXPECT_EQ(refreshed, 3);
    // Environment variables belong to the whole process, so this one is removed before other tests
    // run.
    qunsetenv("XDG_DATA_HOME");
}
