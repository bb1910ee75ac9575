#pragma once
// The activity-log viewer: the entries of Log.dat in a period that pass the
// chosen kinds, client, user and text, as a text file or a worksheet.
#include <QWidget>

class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QToolButton;

class TFLog : public QWidget {
    Q_OBJECT
public:
    explicit TFLog(QWidget *parent = nullptr);
    ~TFLog() override;

    void FormShow();
    void FormClose();
    void sbListarClick();

    QDateEdit *DIni, *DFin;
    QTimeEdit *TIni, *TFin;
    QToolButton *sbCliente, *sbTablas, *sbListado, *sbSistema, *sbConfig, *sbTxt, *sbExcel;
    QLineEdit *txtCliente, *txtUsuario, *txtDescripcion;
    QPushButton *sbListar;

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void readSettings();
    QString saveName_ = QStringLiteral("List");
};
