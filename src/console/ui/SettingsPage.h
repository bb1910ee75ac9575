#pragma once
// The client settings page ("Configuración", TabSheet2): shows and edits a
// client's Telyarvo.TCP and ANI.TXT. The main window embeds it below its
// header strip and calls its routines; the rules live in console/settings.
#include "console/settings/ClientSettingsPage.h"

#include <QDate>
#include <QWidget>
#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QTableWidget;

// A date picker with a tick box. changed() is emitted for the operator's
// changes only, never when code sets the date or the tick.
class TickDatePicker : public QWidget {
    Q_OBJECT
public:
    explicit TickDatePicker(QWidget *parent = nullptr);
    QDate date() const;
    void setDate(const QDate &d);
    bool isTicked() const;
    void setTicked(bool on);
    QCheckBox *box;
    QDateEdit *edit;
signals:
    void changed();
private:
    int fromCode_ = 0;
};

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget *parent = nullptr);

    // ---- Routines ----
    // office: an office number as text. target "Pantalla" fills the page,
    // "Memoria" the before-snapshot. A missing client folder changes nothing;
    // an office that is not a number throws.
    void LoadClientSettings(const QString &office, const QString &target);
    // Saves the page for office (the main window's office field). From the
    // equipment pages the acronym is theirs and the table code counts as 3.
    // Throws on a conversion or file error (nothing logged then).
    void SaveClientSettings(const QString &office, bool fromEquipmentPages = false,
                            const QString &equipmentAcronym = QString());
    // "Editar": the before-snapshot read from the page (acronym from CBTabla,
    // table code as the last load set it).
    void TakeBeforeSnapshot();
    // Browsing (true) or editing (false).
    void SetFieldsReadOnly(bool readOnly);

    yarvo::SettingsPageValues pageValues() const;
    void setPageValues(const yarvo::SettingsPageValues &v);

    yarvo::SettingsSnapshot BeforeSnapshot;
    yarvo::SettingsSnapshot AfterSnapshot;
    // What the edit's fetch of the client's package left for the save; set
    // when an edit begins.
    yarvo::EditFetch PackageAtEdit = yarvo::EditFetch::MayPublish;
    // Today's date for the pickers and the save; tests replace it.
    std::function<QDate()> today = [] { return QDate::currentDate(); };

    // ---- Handlers ----
    void dtpInicioDawChange();
    void dtpUltimoDawChange();
    void dtpDiaQueSeFuerzaTelesupervisionChange();
    void dtpDiaBloqueoEquipoChange();

    // ---- Controls ----
    QWidget *Panel8;
    QLineEdit *edtPassword;
    TickDatePicker *dtpInicioDaw, *dtpUltimoDaw, *dtpDiaQueSeFuerzaTelesupervision, *dtpDiaBloqueoEquipo;
    QLineEdit *edtDiasSinTelesupervision, *edtCantidadLineasBloqueadas, *edtDecimal;
    QLabel *LMontoRestante;
    QCheckBox *UPgrade, *cbSincronizar;
    QLineEdit *EdtReintentos, *EdtT_Reintentos;
    QTableWidget *GridTelefonos;
    QLabel *lblAcronimo, *lblTipoTabla, *lblTipoConexion;  // the FixedFolders layout hides the last two
    QComboBox *CBTabla, *CBTipoTabla, *CBConexion;
};
