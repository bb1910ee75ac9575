#pragma once
// The client search window: one of sixteen record fields, a search text, and
// the clients that match; a double click shows the chosen client.
#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

class TFBusqueda : public QDialog {
    Q_OBJECT
public:
    explicit TFBusqueda(QWidget *parent = nullptr);
    ~TFBusqueda() override;

    // ---- Handlers ----
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();
    void ListBox1Click();
    void txtBusquedaKeyPress(QChar key, bool &discard);
    void BBuscarClick();
    void GBusquedaDblClick();

    // ---- Controls ----
    QListWidget *ListBox1;
    QLabel *Label2;
    QLineEdit *txtBusqueda;
    QPushButton *BBuscar;
    QTableWidget *GBusqueda;

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void emptyGrid();
};

extern TFBusqueda *FBusqueda;
// Creates the start-up instance FBusqueda (once).
TFBusqueda *createSearchWindow();
