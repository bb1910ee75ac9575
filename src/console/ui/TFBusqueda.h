#pragma once
// The client search window: one of sixteen record fields, a search text, and
// the clients that match; a double click shows the chosen client.
#include <QDialog>
#include <QPointer>
#include <memory>

class TFMain;

class TFBusqueda : public QDialog {
    Q_OBJECT
public:
    explicit TFBusqueda(QWidget *parent = nullptr);
    ~TFBusqueda() override;

    // The main window the search serves: disabled while the window shows,
    // shown the chosen client (TFMain::setSearchWindow sets it).
    void setMainWindow(TFMain *main);

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Form;
    std::unique_ptr<Form> ui_;

    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormClose();
    void txtBusquedaKeyPress(QChar key, bool &discard);
    void BBuscarClick();
    void ListBox1Click();
    void GBusquedaDblClick();
    void emptyGrid();

    QPointer<TFMain> main_;
};
