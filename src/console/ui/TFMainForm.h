#pragma once
// The main window's controls, private to the TFMain*.cpp files. Each
// control's objectName is the name the program's design gives it (tests find
// controls by it); the member names say what each control is.
#include "console/ConsoleRules.h"
#include "console/ui/TFMain.h"

#include <array>
#include <optional>

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QToolButton;
class QWidget;
class SettingsPage;
class EquipmentPages;

struct TFMain::Form {
    // Toolbar ("ToolBar1") and its menus.
    QWidget *toolbar = nullptr;
    QToolButton *exitButton = nullptr;     // "SpeedButton7": "Salir"
    QToolButton *userButton = nullptr;     // "BChange": "Usuario"
    QToolButton *optionsButton = nullptr;  // "SpeedButton8": "Opciones"
    QToolButton *listButton = nullptr;     // "SpeedButton9": "Listar"
    QToolButton *tablesButton = nullptr;   // "SpeedButton11": "Tarifas"
    QToolButton *helpButton = nullptr;     // "SpeedButton10": "Ayuda"
    QMenu *optionsMenu = nullptr, *listMenu = nullptr, *tablesMenu = nullptr, *helpMenu = nullptr;
    QMenu *tableMenu = nullptr, *acronymMenu = nullptr, *tableKindMenu = nullptr;
    QAction *settingsAction = nullptr, *exportFtpAction = nullptr, *upgradesAction = nullptr;
    QAction *trbAction = nullptr, *trfAction = nullptr, *dawAction = nullptr, *reportsAction = nullptr;
    QAction *acronymAction = nullptr, *createAcronymAction = nullptr, *renameAcronymAction = nullptr,
            *deleteAcronymAction = nullptr;
    QAction *tableAction = nullptr, *updateTablesAction = nullptr, *viewTablesAction = nullptr;
    QAction *datAction = nullptr, *tabAction = nullptr, *tblAction = nullptr, *cosAction = nullptr;
    QAction *helpPageAction = nullptr, *aboutAction = nullptr, *updatePageAction = nullptr;

    // The three pages ("PageControl1").
    QTabWidget *pages = nullptr;
    QWidget *generalPage = nullptr;   // "TabSheet1"
    QWidget *settingsTab = nullptr;   // "TabSheet2"
    QWidget *equipmentTab = nullptr;  // "TabSheet3"
    // The strip over each page: general page, client settings "1", equipment "2".
    struct HeaderStrip {
        QWidget *strip = nullptr;
        QLineEdit *office = nullptr, *reported = nullptr, *denomination = nullptr, *modified = nullptr;
        std::array<QLabel *, 4> labels{};
    };
    std::array<HeaderStrip, 3> headers;
    // Empty areas below the strips that the settings page and the equipment pages fill.
    QWidget *settingsBody = nullptr, *equipmentBody = nullptr;
    SettingsPage *settingsPage = nullptr;      // "SettingsPage1"
    EquipmentPages *equipmentPages = nullptr;  // "EquipmentPages1"

    // The general page.
    struct Address {
        QGroupBox *group = nullptr;
        QLineEdit *street = nullptr, *locality = nullptr, *jurisdiction = nullptr, *postcode = nullptr;
    };
    Address mainAddress, otherAddress;  // "GroupPrincipal", "GroupAlternativa"
    QLineEdit *fax = nullptr, *email = nullptr;
    QToolButton *dialButton = nullptr;   // "SpeedButton12"
    QPushButton *emailButton = nullptr;  // "BEmail"
    QComboBox *equipmentKind = nullptr;  // "cbEquipo"
    QGroupBox *contactsGroup = nullptr, *commentsGroup = nullptr;
    QTableWidget *contacts = nullptr;    // "GTelefonos"
    QPlainTextEdit *comments = nullptr;  // "MComentarios"
    // The record's contacts and comment as shown, beside the texts they came
    // from: a "Grabar" that left them as shown writes back the texts as read
    // (the grid and the memo cannot show every stored form: an empty
    // contacts text, a lone CR, a no-break space).
    struct Shown {
        QString stored;
        yarvo::ContactRows rows;
        QString memo;
    };
    std::optional<Shown> contactsShown, commentShown;

    // The record panel ("Panel4").
    QWidget *recordPanel = nullptr;
    QLabel *picture = nullptr;                // "ImagePanel4"
    QPushButton *newSaveButton = nullptr;     // "BNuevo": "Nuevo" / "Grabar"
    QPushButton *editCancelButton = nullptr;  // "BEditar": "Editar" / "Cancelar"
    QPushButton *deleteButton = nullptr;      // "bEliminar"
    QPushButton *replicateButton = nullptr;   // "BOrden": "Replicar"

    // The bottom bar: browsing ("Panel10") and the FTP work's status.
    QWidget *browseBar = nullptr;
    QToolButton *firstButton = nullptr, *previousButton = nullptr, *searchButton = nullptr, *nextButton = nullptr,
                *lastButton = nullptr;  // "SpeedButton1", "3", "5", "4", "2"
    QPlainTextEdit *ftpMemo = nullptr;  // "MemoFtp"
    QGroupBox *progressGroup = nullptr;
    QProgressBar *progress = nullptr;       // "ProgressBar1"
    QLabel *connectionIndicator = nullptr;  // "ImageConexion"
    QMenu *connectionMenu = nullptr;
    QAction *disconnectAction = nullptr;  // "Desconectar1"

    QListWidget *acronymList = nullptr;  // "ListBox2"
    QTimer *collectionTimer = nullptr;   // "Timer2"
    QTimer *blinkTimer = nullptr;        // "Timer3": the connection indicator

    QLineEdit *officeField() const { return headers[0].office; }  // "txtCliente"
    // The general page's fields an edit opens for typing.
    std::array<QLineEdit *, 12> typedFields() const {
        return {headers[0].office,
                headers[0].denomination,
                mainAddress.street,
                mainAddress.locality,
                mainAddress.jurisdiction,
                mainAddress.postcode,
                otherAddress.street,
                otherAddress.locality,
                otherAddress.jurisdiction,
                otherAddress.postcode,
                fax,
                email};
    }
};
