#pragma once
// The alarm reports window: clients without traffic for some days, with a low
// balance or with a balance change pending; their history and the main window.
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

class TFReportes : public QWidget {
    Q_OBJECT
public:
    explicit TFReportes(QWidget *parent = nullptr);
    ~TFReportes() override;

    int AlarmListKind = 0;

    void FormShow();
    void FormClose();
    void Button1Click();
    void ComboBox1Change();
    void ToolButton1Click();  // save
    void ToolButton2Click();  // print
    void ToolButton3Click();  // listing
    void ToolButton4Click();  // "Historial"
    void StringGrid1DblClick();

    // Grid cell; row 0 holds the titles.
    QString cell(int row, int column) const;
    QStringList listingLines();  // pads the grid's cells as they are written
    // Shown when the print program cannot be started; the grid stays as it was.
    static const QString kPrintFailed;

    QToolButton *ToolButton1, *ToolButton2, *ToolButton3, *ToolButton4;
    QComboBox *ComboBox1;
    QLineEdit *txtDias;
    QPushButton *Button1;
    QTableWidget *StringGrid1;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void setCell(int row, int column, const QString &text);
    QList<QStringList> gridCells() const;
    void setGridCells(const QList<QStringList> &cells);
    void showHistory(const QString &title, const QStringList &rows);
};
