#pragma once
// The client console: toolbar, the three record pages, the record panel and
// the browse bar. Created after every login and destroyed at the next one.
#include "clients/ClientFolders.h"
#include "clients/ClientRecord.h"
#include "comm/FtpLink.h"
#include "comm/FtpService.h"
#include "console/Replication.h"
#include "console/settings/ClientSettingsPage.h"
#include "core/ui/MainWindowApi.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <memory>

class QMenu;
class QToolButton;
class TFBrowser;
class TFConfiguracion;
class TFBusqueda;
class TFReplicar;
namespace yarvo::ui {
class MainWindowServices;
}

class TFMain : public QWidget, public yarvo::ui::MainWindowApi {
    Q_OBJECT
public:
    // options: the program's options window, which this window reloads,
    // opens ("Opciones"), follows (the collection timer) and feeds the FTP
    // log lines; none: no options window. Not owned.
    explicit TFMain(TFConfiguracion *options = nullptr, QWidget *parent = nullptr);
    ~TFMain() override;

    // Whether a client record is being edited, and on which page. Changed in
    // one place (setEditState), which tells it with editStateChanged.
    enum class EditState { Browsing, EditingGeneral, EditingSettings, EditingEquipment };
    // The operation in progress ("MainWindowMode"): a new or an edited
    // client, what a pick in the acronym list does, a change of user.
    enum class Operation { None, NewClient, EditClient, RenameAcronym, DeleteAcronym, AcronymTables, ChangeOfUser };

    // The work and windows of the other subsystems that the menus, the
    // timer and the client pages use (the program entry sets them; none: the
    // commands have no effect). Not owned.
    void setServices(yarvo::ui::MainWindowServices *services) { services_ = services; }
    // The program's search window ("Buscar") and replication window
    // ("Replicar"), which then serve this window. Not owned; none: the
    // buttons open nothing.
    void setSearchWindow(TFBusqueda *w);
    void setReplicationWindow(TFReplicar *w);
    // The program's help window ("Ayuda"), which then opens this window's
    // BrowserUrl. Not owned; none: the command opens nothing.
    void setHelpWindow(TFBrowser *w);
    // A newer main window took over (a change of user): this one, about to
    // go, leaves it the user of the logs and the options' collection timer.
    void supersede() { superseded_ = true; }

    // ---- What the other windows ask of the main window ----
    EditState editState() const { return editState_; }
    bool isEditing() const { return editState_ != EditState::Browsing; }
    Operation operation() const { return operation_; }
    void setOperation(Operation op) { operation_ = op; }
    // The client shown on the pages, and the office number as its field shows it.
    const yarvo::ClientRecord &currentClient() const { return CurrentClient; }
    QString currentOffice() const override;
    QString shownClientOffice() const override { return CurrentClient.Office; }
    QString officeBeforeEdit() const { return OfficeBeforeEdit; }
    // Shows the given client on every page.
    void showClient(const yarvo::ClientRecord &record);
    void showClientInFolder(const QString &folder) override;
    // Shows the current client again, as it stands in memory (mostrar).
    void refreshClient();
    // Reads the shown client's record again from its folder and shows it:
    // for work that changed records on disk (the table update).
    void showCurrentAgain() override;
    // The acronym lists filled again from the library (ver_acronimo).
    void refreshAcronyms() override;
    QString selectedAcronym() const override { return SelectedAcronym; }
    // The page the help window opens.
    QString browserUrl() const { return BrowserUrl; }
    void setBrowserUrl(const QString &url) { BrowserUrl = url; }
    // The rate-table editor windows opened so far: each new one takes the next number.
    int &tableWindowCounter() { return TableWindowCounter; }
    // The FTP work's abort flag, which publication obeys.
    bool abortRequested() const { return AbortRequested; }
    // The settings page as shown, for a replication to other clients.
    yarvo::ReplicationRequest replicationRequest() const;
    // Hides the acronym list (a table command took it).
    void hideAcronymList() override;
    // (Re)arms the collection timer from the options window's live values;
    // invalid minutes leave it off.
    void ArmCollectionTimer();
    // The collection timer: one run stops it, its end starts it again.
    int collectionInterval() const override;
    void setCollectionTimerRunning(bool on) override;
    void dropOneOffCollection() override;

    // A serial call holds the window: the call's client must not change and
    // no other page may be reached. holdForSerialCall notes the window as it
    // is, releaseAfterSerialCall puts it back exactly so.
    void holdForSerialCall();
    void releaseAfterSerialCall();
    // The pages other than the equipment pages, and the record panel.
    void setOtherPagesShown(bool shown);
    // The equipment pages' office field.
    QString equipmentOffice() const;
    // The call's new firmware: the client's record is edited and saved again.
    void resaveClient();

    // ---- Handlers that others run: the error handler's "Desconectar" and
    // one collection run (the collection timer's) ----
    void Desconectar1Click();
    void Timer2Timer();

    // ---- The rest of what the windows of the subsystems ask ----
    QWidget *asWidget() override { return this; }
    bool isChangingUser() const override { return operation_ == Operation::ChangeOfUser; }
    void beginChangeOfUser() override { setOperation(Operation::ChangeOfUser); }
    void disconnectFtp() override { Desconectar1Click(); }

signals:
    // After mostrar has filled the general page and the header strips: the
    // client settings page and the equipment pages show CurrentClient.
    void clientShown();
    // SetClientFieldsReadOnly: the other pages follow.
    void clientFieldsReadOnlyChanged(bool readOnly);
    // The edit state changed; editStarted and editEnded follow it.
    void editStateChanged(TFMain::EditState state);
    void editStarted();
    void editEnded();
    // "Usuario": the window waits, disabled, for the login window (which
    // src/app connects).
    void changeOfUserRequested();

protected:
    void closeEvent(QCloseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void changeEvent(QEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Form;
    std::unique_ptr<Form> ui_;

    // ---- The program's FTP work, which outlives this window ----
    yarvo::comm::FtpService &FtpWork;
    yarvo::comm::FtpLink *Ftp;
    std::atomic<bool> &AbortRequested;  // the FTP work's abort flag
    yarvo::ui::MainWindowServices *services_ = nullptr;
    QPointer<TFConfiguracion> optionsWindow_;
    bool superseded_ = false;
    QPointer<TFBrowser> helpWindow_;
    QPointer<TFBusqueda> searchWindow_;
    QPointer<TFReplicar> replicationWindow_;

    // ---- State ----
    yarvo::ClientRecord CurrentClient;  // shown on the pages
    QString OfficeBeforeEdit;
    QString BrowserUrl;  // page the help window opens
    QString SelectedAcronym;
    int TableWindowCounter = 0;            // editor windows opened by the table commands
    QStringList Acronyms;                  // the acronym lists' content (upper case)
    bool ShowSerialSpeedSelector = false;  // "+P"/"+VP": the serial page's speed selector
    EditState editState_ = EditState::Browsing;
    Operation operation_ = Operation::None;
    // The operation as the general page's edit began: the collection run
    // may start other work while the operator types.
    Operation generalEditMode_ = Operation::None;
    // What a serial call found when it took hold of the window.
    struct HeldState;
    std::unique_ptr<HeldState> held_;

    // ---- Routines ----
    void Limpiar();
    void mostrar();
    void botones(int code);
    void setEditState(EditState state);
    void SetClientFieldsReadOnly(bool readOnly);
    void LayoutMainForm();
    void ver_acronimo();

    // ---- Handlers ----
    void FormActivate();
    void FormShow();
    void BChangeClick();  // "Usuario"
    void YarvonetAyuda1Click();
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
    void Timer3Timer();  // blinks the connection indicator
    // Toolbar and menus.
    void SpeedButton7Click();   // "Salir"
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
    void Acercade1Click();
    void Actualizacin1Click();

    void buildToolbar();
    void buildPages();
    QWidget *buildHeaderStrip(QWidget *page, int index);
    void buildGeneralPage();
    void buildRecordPanel();
    void buildBottomBar();
    void installFtpHooks();
    void followOptionsWindow();
    void applyCollectionTimer(bool on, int intervalMs);
    void showIndicator();
    void layoutHeaderStrip(QWidget *strip);
    void popupUnder(QToolButton *button, QMenu *menu);
    void browse(yarvo::BrowseStep step);
    void setTabShown(QWidget *page, bool shown);
    bool tabShown(QWidget *page) const;
    bool settingsPageActive() const;
    // The record buttons each page offers while browsing, and those that save
    // or cancel an edit.
    void showRecordButtons(bool nuevo, bool eliminar, bool orden);
    void showSaveCancelButtons();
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

    int programmaticPageChange_ = 0;
    bool shown_ = false;
    qint64 progressScale_ = 1;
    // The connection indicator as the FTP work last set it; Timer3 blinks it.
    yarvo::comm::ConnectionIndicator indicator_;
    // Each edit's number, and the FTP request of its package fetch (0: none).
    quint64 editSerial_ = 0;
    quint64 editFetch_ = 0;
};
