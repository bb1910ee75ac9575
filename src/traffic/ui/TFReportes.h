#pragma once
// The alarm reports window: clients without traffic for some days, with a low
// balance or with a balance change pending; their history and the main window.
#include <QWidget>
#include <memory>

namespace yarvo::ui {
class MainWindowLink;
}

class TFReportes : public QWidget {
    Q_OBJECT
public:
    explicit TFReportes(QWidget *parent = nullptr);
    ~TFReportes() override;

    // The link to the current main window, disabled while this window shows.
    void setMainWindowLink(const yarvo::ui::MainWindowLink *link) { link_ = link; }

    // Grid cell; row 0 holds the titles.
    QString cell(int row, int column) const;
    // Shown when the print program cannot be started; the grid stays as it was.
    static const QString kPrintFailed;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    struct Form;
    std::unique_ptr<Form> ui_;

    void FormShow();
    void FormClose();
    void Button1Click();
    void ComboBox1Change();
    void ToolButton1Click();  // save
    void ToolButton2Click();  // print
    void ToolButton3Click();  // listing
    void ToolButton4Click();  // "Historial"
    void StringGrid1DblClick();

    QStringList listingLines();  // pads the grid's cells as they are written
    void setCell(int row, int column, const QString &text);
    QList<QStringList> gridCells() const;
    void setGridCells(const QList<QStringList> &cells);
    void showHistory(const QString &title, const QStringList &rows);

    int AlarmListKind = 0;  // the rule chosen in the drop-down list, in its order
    const yarvo::ui::MainWindowLink *link_ = nullptr;
};
