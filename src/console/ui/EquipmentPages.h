#pragma once
// The equipment configuration pages of a KTR-730 or TESSARIN client: the
// inner page control PageControl2 of the main window's third page. The
// window only moves texts between its controls and the equipment logic.
#include "console/equipment/EquipmentPageValues.h"
#include "core/Installation.h"

#include <QDate>
#include <QString>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QAction;
class QTabWidget;
class QTableWidget;
class QTimeEdit;
class SerialPage;

class EquipmentPages : public QWidget {
    Q_OBJECT
public:
    explicit EquipmentPages(QWidget *parent = nullptr);

    // Steps of `mostrar` for these pages: the carrier lists, then the pages
    // from the client's configuration image (rewritten in the current layout
    // when it needs it). False when a message ended the show (carrier table
    // that fails its check: the pages are cleared). Throws FileError.
    bool showClient(const QString &clientFolder, int office, const QString &equipmentKind,
                    const QDate &today = QDate::currentDate());
    // The save of the pages: CONFIGURACION.NEW, then (UserFolder) the table
    // set of cbAcronimo and the firmware images. False, with the message
    // shown, when a field or cell is faulty: nothing was deleted or written.
    bool save(const QString &workingFolder, const QString &clientFolder, int office, int tableKindIndex,
              yarvo::FtpLayout layout);
    // Group boxes disabled while browsing.
    void setReadOnly(bool readOnly);
    void hideCarrierPicker();
    void clearPages();

    yarvo::equipment::EquipmentPageValues values() const;
    void setValues(const yarvo::equipment::EquipmentPageValues &v);

    // ---- Handlers ----
    void cbTipoChange();
    void cbTipo1Change();
    void cbFiscalChange();
    void CheckBox3MouseUp();
    void SGRedsicadorKey(int key);
    void SGRedsicadorSelectCell(int col, int row);
    void cbCarriersChange(int index);
    void TabSheet8Exit();

    // ---- Controls ----
    QTabWidget *PageControl2;
    QWidget *TabSheet4, *TabSheet5, *TabSheet6, *TabSheet7, *TabSheet8, *TabSheet10, *TabSheet11;
    QWidget *TabSheet9;  // "Conexión serial": the serial link
    SerialPage *SerialPage1 = nullptr;
    QGroupBox *GroupBox4, *GroupBox5, *GroupBox6, *GroupBox7, *GroupBox8, *GroupBox9, *GroupBox10, *GroupBox11,
        *GroupBox12, *GroupBox13, *GroupBox14, *GroupBox15, *GroupBox16, *GroupBox17;
    // "General"
    QComboBox *cbNCabina, *cbDecimal, *cbIdioma, *cbTrafico;
    QLineEdit *txtSimbolo, *txtPorciento, *txtM, *txtImpuesto, *txtImpuestoInterno, *txtPunto;
    QCheckBox *CheckBox3;
    QTableWidget *SGSaldo;
    // "Ticket"
    QTableWidget *sgTique;
    QCheckBox *ckTipo, *ckTelefono, *ckClave, *ckLugar, *ckPulsos, *ckFichas, *ckDuracion, *ckHora;
    QLineEdit *txtDigito, *txtFactura, *txtArqueo, *txtConsulta, *txtFechaArqueo;
    QCheckBox *ckDescripcionLlamada, *ckTotalLlamada, *ckDescriptionMinutos, *ckTotalMinutos, *ckDescriptionPulso,
        *ckTotalPulso, *ckTotales, *ckMovimiento;
    // "Configuracion de cabinas"
    QTableWidget *sgConfig, *sgEntrante;
    // "Telesupervision"
    QComboBox *cbTipo1, *cbVelocidad1, *cbIntentos, *cbSinTele, *cbAcronimo;
    QLabel *lbVelocidad1;
    QLineEdit *txtPassword, *txtTelefono, *txtFecha, *txtTabla, *txtChecksum;
    // "Rediscador"
    QTimeEdit *cbTiempo6;
    QComboBox *cbCarrier6, *cbCarriers;
    QTableWidget *SGRedsicador;
    QMenu *PUM1;
    QAction *MemoriaBorrar1, *MemoriaGuardar1, *MemoriaLeer1, *RenglonInsertar, *RenglonBorrar;
    // "Impresora"
    QComboBox *cbTipo, *cbVelocidad, *cbFiscal;
    QLabel *lbVelocidad, *lbFiscal;
    // "Seguridad"
    QLineEdit *txtMaestra, *txtOperador;
    QCheckBox *ckTimer, *ckArqueo, *ckConsulta, *ckListados, *ckCaja, *ckImpresora, *ckListado;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildGeneral();
    void buildTicket();
    void buildCabins();
    void buildTelesup();
    void buildRedialer();
    void buildPrinter();
    void buildSecurity();
    void applyVisibility();
    void updateRedialerColour();

    int previousPage_ = 0;
    bool filling_ = false;
};
