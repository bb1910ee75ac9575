// The equipment pages window, offscreen: typing through the key filters,
// save and show round trip, messages.
#include "console/equipment/EquipmentTestHelpers.h"

#include "clients/CarrierTable.h"
#include "console/equipment/EquipmentInputRules.h"
#include "console/ui/EquipmentPages.h"
#include "platform/ui/Dialogs.h"
#include "support/Controls.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace yarvo::equipment;
using yarvo::test::control;

namespace {
// Drives EquipmentPages with key events and direct edits against a temporary working folder, then
// checks controls, files and messages. showClient fills the controls from the client's folder, and
// save writes CONFIGURACION.NEW, which a later showClient reads back. DialogScript answers the
// dialogs, so a reply is queued before the click that asks. The redialer copy buffer is reached
// through a free function, not a window, so tests that fill it empty it again. The date below both
// names the carrier table file and goes to showClient; the two must agree.
const QDate kToday(2024, 3, 5);

// Takes the row counted from 1, as the error messages count it, so row 1 is item row 0. Cells
// beyond the list keep their text, and the items must already exist. Setting text this way
// bypasses the key filters, which lets a test enter values that could not be typed.
void setRow(QTableWidget *g, int row, const QStringList &cells) {
    for (int c = 0; c < cells.size(); ++c) g->item(row - 1, c)->setText(cells[c]);
}
}  // namespace

TEST(EquipmentPagesWindow, SaveAndShowRoundTrip) {
    yarvo::test::TempEnv env;
    yarvo::ui::DialogScript script;
    const QString folder = env.workingFolder() + "LOC07";
    // The checksum is added to the plain text first and the whole is then transformed for the
    // disk. This table supplies the one carrier name, ABC, expected in cbCarrier6 below.
    env.writeFile("work/LOC07/" + tblFileName(kToday),
                  unscrambleTbl(
                      withTblChecksum("W" + QByteArray(20, '.') + "6566673232323232323232323232323232323232")));

    EquipmentPages pages;
    pages.show();
    ASSERT_TRUE(pages.showClient(folder, 7, "2", kToday));
    // Only the carrier table was put in the folder, so showing the client is what creates this
    // file.
    EXPECT_EQ(env.readFile("work/LOC07/CONFIGURACION").size(), 997);
    EXPECT_EQ(control<QComboBox>(&pages, "cbTipo")->itemText(0), "INTERNA");
    EXPECT_EQ(control<QComboBox>(&pages, "cbNCabina")->currentText(), "8");
    EXPECT_EQ(control<QComboBox>(&pages, "cbCarrier6")->count(), 1);
    EXPECT_EQ(control<QComboBox>(&pages, "cbCarrier6")->currentText(), "ABC");
    EXPECT_EQ(control<QComboBox>(&pages, "cbCarriers")->count(), 2);
    EXPECT_FALSE(control<QTableWidget>(&pages, "SGSaldo")->isVisible());
    EXPECT_FALSE(control<QLineEdit>(&pages, "txtPassword")->isEnabled());  // "PC"

    control<QTabWidget>(&pages, "PageControl2")->setCurrentWidget(control<QWidget>(&pages, "TabSheet11"));
    control<QLineEdit>(&pages, "txtMaestra")->clear();
    // Key events pass through the field's filter one by one: the letter is dropped and the digits
    // around it stay, giving 123. setText would not exercise the filter.
    QTest::keyClicks(control<QLineEdit>(&pages, "txtMaestra"), "12a3");
    EXPECT_EQ(control<QLineEdit>(&pages, "txtMaestra")->text(), "123");
    control<QTabWidget>(&pages, "PageControl2")->setCurrentWidget(control<QWidget>(&pages, "TabSheet4"));
    control<QLineEdit>(&pages, "txtPorciento")->clear();
    // The third digit is refused, so 21 is what gets saved; the second window shows it as 21.00.
    QTest::keyClicks(control<QLineEdit>(&pages, "txtPorciento"), "215");
    EXPECT_EQ(control<QLineEdit>(&pages, "txtPorciento")->text(), "21");
    control<QComboBox>(&pages, "cbIdioma")->setCurrentText("ITALIANO");
    control<QComboBox>(&pages, "cbTipo1")->setCurrentText("MODEM EXTERNO");
    EXPECT_TRUE(control<QLineEdit>(&pages, "txtPassword")->isEnabled());
    // isHidden reports only the combo's own state, so the check holds whichever tab is in front.
    EXPECT_FALSE(control<QComboBox>(&pages, "cbVelocidad1")->isHidden());
    setRow(control<QTableWidget>(&pages, "SGRedsicador"), 1, {"2", "1", "ABC", "0800", "#", "1", "15"});

    ASSERT_TRUE(pages.save(env.workingFolder(), folder, 7, 0, yarvo::FtpLayout::UserFolder));
    // The save also refreshes the control: the three digits come back padded on the left to five
    // characters.
    EXPECT_EQ(control<QLineEdit>(&pages, "txtMaestra")->text(), "  123");
    // The saved image is 944 bytes plus 50 for the single redialer row. Showing it again rewrites
    // it in the 997-byte layout with the same row, hence 1047 bytes further down.
    EXPECT_EQ(env.readFile("work/LOC07/CONFIGURACION.NEW").size(), 944 + 50);
    EXPECT_TRUE(script.asked.empty());

    // A second window has none of the first one's control state, so what it shows must have come
    // through the files.
    EquipmentPages again;
    ASSERT_TRUE(again.showClient(folder, 7, "1", kToday));
    EXPECT_EQ(env.readFile("work/LOC07/CONFIGURACION.NEW").size(), 997 + 50);
    EXPECT_EQ(control<QComboBox>(&again, "cbTipo")->itemText(0), "PARALELA");
    EXPECT_EQ(control<QLineEdit>(&again, "txtMaestra")->text(), "  123");
    EXPECT_EQ(control<QLineEdit>(&again, "txtPorciento")->text(), "21.00");
    EXPECT_EQ(control<QComboBox>(&again, "cbIdioma")->currentText(), "ITALIANO");
    EXPECT_EQ(control<QComboBox>(&again, "cbTipo1")->currentText(), "MODEM EXTERNO");
    EXPECT_EQ(control<QTableWidget>(&again, "SGRedsicador")->item(0, 0)->text(), "2");
    // The carrier comes back filled to 19 characters, 3 letters and 16 spaces, while the number
    // beside it returns without padding.
    EXPECT_EQ(control<QTableWidget>(&again, "SGRedsicador")->item(0, 2)->text(), "ABC" + QString(16, ' '));
    EXPECT_EQ(control<QTableWidget>(&again, "SGRedsicador")->item(0, 3)->text(), "0800");
    // Saving from the larger layout must give the 994 bytes again, so repeated show and save
    // cycles do not make the file grow.
    ASSERT_TRUE(again.save(env.workingFolder(), folder, 7, 0, yarvo::FtpLayout::UserFolder));
    EXPECT_EQ(env.readFile("work/LOC07/CONFIGURACION.NEW").size(), 944 + 50);
}

TEST(EquipmentPagesWindow, FaultySaveAndFailedCarrierTableShowMessages) {
    yarvo::test::TempEnv env;
    yarvo::ui::DialogScript script;
    const QString folder = env.workingFolder() + "LOC07";
    // The folder has no carrier table. That is not a failure: showClient still succeeds, unlike
    // with the damaged table at the end of this test.
    QDir().mkpath(folder);
    EquipmentPages pages;
    ASSERT_TRUE(pages.showClient(folder, 7, "1", kToday));
    setRow(control<QTableWidget>(&pages, "SGRedsicador"), 1, {"3", "1", "", "", "", "1", "0"});
    EXPECT_FALSE(pages.save(env.workingFolder(), folder, 7, 0, yarvo::FtpLayout::UserFolder));
    ASSERT_EQ(script.asked.size(), 1u);
    EXPECT_EQ(script.asked[0].text, "ERROR Linea=1 Columna=Carrier");
    EXPECT_FALSE(QFileInfo::exists(folder + "/CONFIGURACION.NEW"));

    // The balance switch asks first; No leaves it as it was.
    pages.show();
    // isVisible is true only when the parents are visible too, so without this tab in front the
    // grid would count as invisible whatever the check box did.
    control<QTabWidget>(&pages, "PageControl2")->setCurrentWidget(control<QWidget>(&pages, "TabSheet4"));
    // The dialog opens and is answered inside click(), so the reply has to be waiting beforehand.
    script.answer(false);
    control<QCheckBox>(&pages, "CheckBox3")->click();
    EXPECT_FALSE(control<QCheckBox>(&pages, "CheckBox3")->isChecked());
    EXPECT_FALSE(control<QTableWidget>(&pages, "SGSaldo")->isVisible());
    script.answer(true);
    control<QCheckBox>(&pages, "CheckBox3")->click();
    EXPECT_TRUE(control<QCheckBox>(&pages, "CheckBox3")->isChecked());
    EXPECT_TRUE(control<QTableWidget>(&pages, "SGSaldo")->isVisible());
    EXPECT_EQ(control<QTableWidget>(&pages, "SGSaldo")->item(0, 0)->text(), "0.000");
    EXPECT_EQ(script.asked.back().text, "Esta realmente seguro de tabajar con saldo");

    QByteArray bad = withTblChecksum("nothing");
    // Changing a byte after the checksum was computed makes the two disagree; changing it before
    // would give a valid table.
    bad[0] = 'N';
    env.writeFile("work/LOC07/" + tblFileName(kToday), unscrambleTbl(bad));
    EXPECT_FALSE(pages.showClient(folder, 7, "1", kToday));
    EXPECT_EQ(script.asked.back().text, "Falla de Checksum.");
    // A failed show leaves the pages cleared, so values of the client shown earlier cannot be
    // mistaken for this one's.
    EXPECT_TRUE(control<QLineEdit>(&pages, "txtMaestra")->text().isEmpty());
    EXPECT_EQ(control<QComboBox>(&pages, "cbNCabina")->currentIndex(), -1);
}

TEST(EquipmentPagesWindow, RedialerRowCommandsByKey) {
    yarvo::test::TempEnv env;
    yarvo::ui::DialogScript script;
    EquipmentPages pages;
    pages.show();
    QTableWidget *grid = control<QTableWidget>(&pages, "SGRedsicador");
    control<QTabWidget>(&pages, "PageControl2")->setCurrentWidget(control<QWidget>(&pages, "TabSheet8"));
    setRow(grid, 1, {"1", "1", "A", "", "", "1", "0"});
    setRow(grid, 2, {"2", "2", "B", "", "", "0", "0"});
    grid->setCurrentCell(0, 0);
    // F4 opens an empty row at the current one and pushes the rest down: 1, 2 becomes empty, 1, 2.
    // F5 then removes the current row and restores the order.
    QTest::keyClick(grid, Qt::Key_F4);
    EXPECT_EQ(grid->item(0, 0)->text(), "");
    EXPECT_EQ(grid->item(1, 0)->text(), "1");
    QTest::keyClick(grid, Qt::Key_F5);
    EXPECT_EQ(grid->item(0, 0)->text(), "1");
    EXPECT_EQ(grid->item(1, 0)->text(), "2");
    grid->setRangeSelected(QTableWidgetSelectionRange(0, 0, 1, 6), true);
    // F2 copies the selected rows, here two, and F3 pastes them from the current row on.
    QTest::keyClick(grid, Qt::Key_F2);
    EXPECT_EQ(redialerRowBuffer().count, 2);
    grid->setCurrentCell(101, 0, QItemSelectionModel::ClearAndSelect);
    QTest::keyClick(grid, Qt::Key_F3);
    EXPECT_EQ(grid->item(101, 0)->text(), "1");
    // F1 empties the buffer. It outlives the window, and the colour test below expects a new
    // window to start out black.
    QTest::keyClick(grid, Qt::Key_F1);
    EXPECT_EQ(redialerRowBuffer().count, 0);

    // Cells are typed through their column's filter.
    struct Case {
        int col;
        const char *keys;
        const char *result;
    };
    // In column 6 the 1 that would make 61 is refused; column 3 accepts digits, * and # and turns
    // the letter into a capital; column 0 refuses 0 and 9 and takes the 8.
    for (const Case c : {Case{6, "61", "6"}, Case{3, "9*#a", "9*#A"}, Case{0, "098", "8"}}) {
        QTableWidgetItem *item = grid->item(4, c.col);
        item->setText(QString());
        grid->setCurrentItem(item);
        grid->editItem(item);
        QLineEdit *editor = nullptr;
        // An editor closed in an earlier pass may still be a child of the viewport until Qt
        // deletes it, so the visible one is picked.
        for (QLineEdit *e : grid->viewport()->findChildren<QLineEdit *>())
            if (e->isVisible()) editor = e;
        ASSERT_NE(editor, nullptr);
        QTest::keyClicks(editor, c.keys);
        QTest::keyClick(editor, Qt::Key_Return);
        // Qt's item delegate commits the text through a queued call after Return; without this the
        // item could still hold its old text.
        QCoreApplication::processEvents();
        EXPECT_EQ(item->text(), c.result) << c.col;
    }
}

// The redialer table is navy while copied rows wait to be pasted, black
// otherwise. Showing another client with the buffer as it was leaves the
// table's style alone: a new style sheet re-polishes the table and its
// headers, which was most of the cost of each "next".
TEST(EquipmentPagesWindow, RedialerColourFollowsTheCopyBufferAndIsSetOnlyWhenItChanges) {
    yarvo::test::TempEnv env;
    yarvo::ui::DialogScript script;
    EquipmentPages pages;
    pages.show();
    QTableWidget *grid = control<QTableWidget>(&pages, "SGRedsicador");
    // Counts style changes on the watched table and returns false, so the events still reach it.
    struct StyleChanges : QObject {
        int count = 0;
        bool eventFilter(QObject *, QEvent *e) override {
            if (e->type() == QEvent::StyleChange) ++count;
            return false;
        }
    } restyled;
    // Installed after the window is built and shown, so the styling done at start-up is not
    // counted.
    grid->installEventFilter(&restyled);
    // Clears the pages and fills them again, the two steps at which a needless restyle could
    // happen.
    const auto showTwice = [&] {
        pages.clearPages();
        pages.setValues(yarvo::equipment::testing::defaultValues(7));
    };

    EXPECT_TRUE(grid->styleSheet().contains("black")) << grid->styleSheet().toStdString();
    showTwice();
    EXPECT_EQ(restyled.count, 0) << "same colour: no new style";

    control<QTabWidget>(&pages, "PageControl2")->setCurrentWidget(control<QWidget>(&pages, "TabSheet8"));
    setRow(grid, 1, {"1", "1", "A", "", "", "1", "0"});
    grid->setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 6), true);
    grid->setCurrentCell(0, 0);
    QTest::keyClick(grid, Qt::Key_F2);
    ASSERT_EQ(redialerRowBuffer().count, 1);
    EXPECT_TRUE(grid->styleSheet().contains("navy")) << grid->styleSheet().toStdString();
    EXPECT_GT(restyled.count, 0);

    // Starting again from zero separates the change to navy from the refill that follows, which
    // must add none.
    restyled.count = 0;
    showTwice();
    EXPECT_TRUE(grid->styleSheet().contains("navy")) << "the buffer still holds rows";
    EXPECT_EQ(restyled.count, 0);

    QTest::keyClick(grid, Qt::Key_F1);
    ASSERT_EQ(redialerRowBuffer().count, 0);
    EXPECT_TRUE(grid->styleSheet().contains("black")) << grid->styleSheet().toStdString();
    EXPECT_GT(restyled.count, 0);
}

// The controller keys are shown masked, like the equipment password of the
// settings page, to every operator who browses a client.
TEST(EquipmentPagesWindow, ControllerKeysAreMasked) {
    yarvo::test::TempEnv env;
    yarvo::ui::DialogScript script;
    QDir().mkpath(env.workingFolder() + "LOC07");
    EquipmentPages pages;
    pages.show();
    ASSERT_TRUE(pages.showClient(env.workingFolder() + "LOC07", 7, "1", kToday));
    for (QLineEdit *e : {control<QLineEdit>(&pages, "txtMaestra"), control<QLineEdit>(&pages, "txtOperador"),
                         control<QLineEdit>(&pages, "txtPassword")}) {
        EXPECT_EQ(e->echoMode(), QLineEdit::Password) << e->objectName().toStdString();
        // A field of five characters is required first, because an empty one would pass the check
        // for visible digits without proving anything.
        ASSERT_EQ(e->text().size(), 5) << e->objectName().toStdString();
        // displayText is what the field draws and text is what it holds; masking must change only
        // the first.
        EXPECT_NE(e->displayText(), e->text()) << e->objectName().toStdString();
        EXPECT_FALSE(e->displayText().contains(QRegularExpression("[0-9]"))) << e->objectName().toStdString();
    }
    EXPECT_EQ(control<QLineEdit>(&pages, "txtMaestra")->text(), "46802") << "the value itself is kept for the save";
}
