#pragma once
// The traffic report window: period, call types, dialled-number prefix,
// output settings and the offices of a TRF or TRB report run.
#include <QWidget>
#include <array>
#include <memory>

#include "traffic/CallTypes.h"
#include "traffic/TrafficReportRun.h"

class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;
class QTimeEdit;
class QToolButton;

class TFTrafico1 : public QWidget {
    Q_OBJECT
public:
    // mode: "TRF" or "TRB", fixed for the life of the window.
    explicit TFTrafico1(const QString &mode, QWidget *parent = nullptr);
    ~TFTrafico1() override;

    const QString &trafficMode() const { return mode_; }
    bool ReportStopRequested = false;

    // ---- Routines and handlers ----
    void FormCreate();
    void FormShow();
    void mostrar_lista();
    void tilde_grilla(bool tick);
    void SpeedButton1Click() { tilde_grilla(true); }
    void SpeedButton2Click() { tilde_grilla(false); }
    void sbTraficoClick() { mostrar_lista(); }
    void btnConfigurarClick();
    void callTypeClick(int column);
    void btnListarClick();
    void btnListarTRBClick();
    void StringGridClientesMouseUp(int row, int column);

    // The window's choices as a run takes them.
    yarvo::ReportCriteria criteria() const;
    // Office grid: grid row 0 is the header; rows from 1 are offices.
    QString officeCell(int row, int column) const;
    int officeRowCount() const;  // header included

    // ---- Controls ----
    QGroupBox *GroupBox1, *GB1, *GB2, *GroupBox2, *GroupBox3;
    QDateEdit *DIni, *DFin;
    QTimeEdit *TIni, *TFin;
    QLabel *lblTelefono;
    QLineEdit *txtTelefono, *txtSeparador;
    std::array<QToolButton *, yarvo::kCallTypeCount> callTypeButtons{};  // by filter column
    QToolButton *sbLocal, *sbRegional, *sbDDN, *sbDDI, *sbGratuita, *sbLocalCelular, *sbRegionalCelular, *sbDDNCelular,
        *sbDDICelular;
    QPushButton *btnConfigurar;
    QComboBox *cbSalida, *cbTipo;
    QToolButton *sbTrafico, *SpeedButton1, *SpeedButton2;
    QTableWidget *StringGridClientes;
    QPushButton *btnListar, *btnListarTRB;
    QStatusBar *StatusBar1;
    QLabel *statusPanels[3];

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applySettings(const yarvo::ReportCriteria &c);
    void setOfficeCell(int row, int column, const QString &text);
    void run(QPushButton *button);
    QString mode_;
    bool running_ = false;
    bool releaseAfterRun_ = false;
    yarvo::TrafficReportUnit *unit_ = nullptr;
    QString saveName_ = QStringLiteral("List");
};
