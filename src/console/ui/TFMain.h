#pragma once
// The client console: toolbar, the three record pages, the record panel and
// the browse bar. Created after every login and destroyed at the next one.
#include "clients/ClientFolders.h"
#include "clients/ClientRecord.h"
#include "comm/FtpLink.h"
#include "comm/FtpService.h"
#include "console/settings/ClientSettingsPage.h"
#include "platform/FtpClient.h"

#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QAction;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class SettingsPage;
class EquipmentPages;

class TFMain : public QWidget {
    Q_OBJECT
public:
    explicit TFMain(QWidget *parent = nullptr);
    ~TFMain() override;

    // ---- The program's FTP work, which outlives this window ----
    yarvo::comm::FtpService &FtpWork;
    yarvo::FtpClient *IdFTP1;  // interactive transfers and publication
    yarvo::FtpClient *IdFTP2;  // the collection's listing and downloads
    yarvo::comm::FtpLink *Ftp;

    // ---- State read and written by the other parts of the console ----
    yarvo::ClientRecord CurrentClient;  // shown on the pages
    yarvo::ClientRecord ScanRecord;     // scans over client folders
    yarvo::ClientRecord ReportRecord;   // the traffic report's office list
    QString MainWindowMode;             // "Nuevo", "Editar", "ren", "borrar", "tabla", "trf_daw", "Cambio de usuario"
    QString OfficeBeforeEdit;
    QString BrowserUrl;                 // page the help window opens
    QString TrafficMode;                // "TRF" or "TRB"
    QString SelectedAcronym;
    int TableWindowCounter = 0;         // editor windows opened by the table commands
    QStringList Acronyms;               // the acronym lists' content (upper case)
    std::atomic<bool> &AbortRequested;  // the FTP work's abort flag
    bool ShowSerialSpeedSelector = false;  // "+P"/"+VP": the serial page's speed selector

    // ---- Routines ----
    void Limpiar();
    void mostrar();
    // Reads the shown client's record again from its folder and shows it:
    // for work that changed records on disk (the table update).
    void showCurrentAgain();
    void botones(int code);
    void SetClientFieldsReadOnly(bool readOnly);
    void LayoutMainForm();
    void ver_acronimo();
    // (Re)arms the collection timer from the options window's live values;
    // invalid minutes leave it off.
    void ArmCollectionTimer();

    // ---- Handlers ----
    void FormActivate();
    void FormShow();
    void FormKeyPress(QObject *target, QChar key, bool &discard);
    void SpeedButton1Click();  // first
    void SpeedButton2Click();  // last
    void SpeedButton3Click();  // previous
    void SpeedButton4Click();  // next
    void SpeedButton5Click();  // search
    void BNuevoClick();
    void BEditarClick();
    void bEliminarClick();
    void BOrdenClick();
    void BEmailClick();
    void SpeedButton12Click();  // phone dialer
    void TabSheet1Show();
    void TabSheet2Show();
    void TabSheet3Show();
    void PageControl1Change();
    void Timer2Timer();
    void Desconectar1Click();
    void Timer3Timer();                 // blinks the connection indicator
    // Toolbar and menus.
    void SpeedButton7Click();   // "Salir"
    void BChangeClick();        // "Usuario"
    void SpeedButton8Click();   // "Opciones"
    void SpeedButton9Click();   // "Listar"
    void SpeedButton11Click();  // "Tarifas"
    void SpeedButton10Click();  // "Ayuda"
    void Configuracin1Click();
    void CrearYarvotcp1Click();
    void Upgrades1Click();
    void RB1Click();
    void RF1Click();
    void DAW1Click();
    void Reportes1Click();
    void Crearacronimo1Click();
    void CrearAcrnimo1Click();
    void Renombraracrnimo1Click();
    void Borraracrnimo1Click();
    void Actualizar1Click();
    void Ver1Click();
    void ListBox2Click();
    void ListBox2Exit();
    void openTableCommand(const QString &kind);
    void ZIP2Click();
    void AB2Click();
    void BL2Click();
    void COS1Click();
    void YarvonetAyuda1Click();
    void Acercade1Click();
    void Actualizacin1Click();

    // ---- Controls ----
    // Toolbar.
    QWidget *ToolBar1;
    QToolButton *SpeedButton7, *BChange, *SpeedButton8, *SpeedButton9, *SpeedButton11, *SpeedButton10;
    QMenu *PopupOpciones, *PopupListar, *PopupTarifas, *PopupAyuda, *PopupTabla, *PopupAcronimo, *PopupTipoTabla;
    QAction *Configuracin1, *CrearYarvotcp1, *Upgrades1;
    QAction *RB1, *RF1, *DAW1, *Reportes1;
    QAction *Crearacronimo1, *CrearAcrnimo1, *Renombraracrnimo1, *Borraracrnimo1, *Tabla1, *Actualizar1, *Ver1;
    QAction *ZIP2, *AB2, *BL2, *COS1;
    QAction *YarvonetAyuda1, *Acercade1, *Actualizacin1;
    // Pages.
    QTabWidget *PageControl1;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3;
    // Header strips (general page, client settings "1", equipment "2").
    QLineEdit *txtCliente, *txtReporte, *txtDenominacion, *txtModificado;
    QLineEdit *txtCliente1, *txtReporte1, *txtDenominacion1, *txtModificado1;
    QLineEdit *txtCliente2, *txtReporte2, *txtDenominacion2, *txtModificado2;
    // Empty areas below the header strips that the client settings page and
    // the equipment pages fill.
    QWidget *TabSheet2Body, *TabSheet3Body;
    // The client settings page (TabSheet2) and the equipment pages (TabSheet3).
    SettingsPage *SettingsPage1 = nullptr;
    EquipmentPages *EquipmentPages1 = nullptr;
    // General page.
    QGroupBox *GroupPrincipal, *GroupAlternativa, *GroupContactos, *GroupComentarios;
    QLineEdit *txtDireccion1, *txtLocalidad1, *txtJuridiccion1, *txtCP1;
    QLineEdit *txtDireccion2, *txtLocalidad2, *txtJuridiccion2, *txtCP2;
    QLineEdit *txtFax, *txtEmail;
    QToolButton *SpeedButton12;
    QPushButton *BEmail;
    QComboBox *cbEquipo;
    QTableWidget *GTelefonos;
    QPlainTextEdit *MComentarios;
    // Record panel.
    QWidget *Panel4;
    QLabel *ImagePanel4;
    QPushButton *BNuevo, *BEditar, *bEliminar, *BOrden;
    // Bottom bar.
    QWidget *Panel10;
    QToolButton *SpeedButton1, *SpeedButton3, *SpeedButton5, *SpeedButton4, *SpeedButton2;
    QPlainTextEdit *MemoFtp;
    QGroupBox *GroupProgress;
    QProgressBar *ProgressBar1;
    QLabel *ImageConexion;
    QMenu *PopupConexion;
    QAction *Desconectar1;
    // Acronym list.
    QListWidget *ListBox2;
    // Collection timer.
    QTimer *Timer2;
    QTimer *Timer3;

signals:
    // After mostrar has filled the general page and the header strips: the
    // client settings page and the equipment pages show CurrentClient.
    void clientShown();
    // SetClientFieldsReadOnly: the other pages follow.
    void clientFieldsReadOnlyChanged(bool readOnly);

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildToolbar();
    void buildPages();
    QWidget *buildHeaderStrip(QWidget *page, const QString &suffix, std::array<QLineEdit *, 4> &fields);
    void buildGeneralPage();
    void buildRecordPanel();
    void buildBottomBar();
    void installFtpHooks();
    void showIndicator();
    void layoutHeaderStrip(QWidget *strip);
    void popupUnder(QToolButton *button, QMenu *menu);
    void browse(yarvo::BrowseStep step);
    void setTabShown(QWidget *page, bool shown);
    bool tabShown(QWidget *page) const;
    bool settingsPageActive() const;
    // The client pages (TFMain_pages.cpp).
    void buildClientPages();
    void showClientPages();
    void fillAcronymCombos();
    void hideFixedFolderControls();
    bool beginPagesEdit(QWidget *page);
    void openPagesForEdit(int office, bool saveRefused);
    // The end of a client edit: what its FTP work brings is dropped.
    void endEditFtpWork();
    // The office the FTP work must leave alone: the client in edit.
    void syncOfficeInEdit();
    void finishSettingsSave(yarvo::ServerFetch serverTables);
    void saveSettingsPage();
    void saveEquipmentPages();
    // The record of pages 2 and 3: the general page's fields with the given
    // acronym and table code, written as DATO.TCP, then the client shown again.
    void rewriteClientRecord(const QString &acronym, qint32 tableCode);
    yarvo::ClientRecord recordFromGeneralPage() const;
    // The general page's save and its renumbering on the server (TFMain_client.cpp).
    void saveGeneralPage();
    void renameOnServer(const QString &oldOffice, const QString &newOffice);
    void deleteOnServer(const QString &office);

    std::array<QWidget *, 3> headerStrips_{};
    std::array<std::array<QLineEdit *, 4>, 3> headerFields_{};
    std::array<std::array<QLabel *, 4>, 3> headerLabels_{};
    int programmaticPageChange_ = 0;
    bool shown_ = false;
    qint64 progressScale_ = 1;
    // The connection indicator as the FTP work last set it; Timer3 blinks it.
    yarvo::comm::ConnectionIndicator indicator_;
    // "Nuevo" or "Editar" as the general page's edit began: the collection
    // run may change MainWindowMode while the operator types.
    QString generalEditMode_;
    // Each edit's number, and the FTP request of its package fetch (0: none).
    quint64 editSerial_ = 0;
    quint64 editFetch_ = 0;
};

extern TFMain *FMain;
