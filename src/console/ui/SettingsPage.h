#pragma once
// The client settings page ("Configuración", TabSheet2): shows and edits a
// client's Telyarvo.TCP and ANI.TXT. The main window embeds it below its
// header strip and calls its routines; the rules live in console/settings.
#include "console/settings/ClientSettingsPage.h"

#include <QDate>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>

class QCheckBox;
class QDateEdit;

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
signals:
    void changed();
private:
    QCheckBox *tick_;      // "box"
    QDateEdit *dateEdit_;  // "edit"
    int fromCode_ = 0;
};

class SettingsPage : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPage(QWidget *parent = nullptr);
    ~SettingsPage() override;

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

    // The acronym of the client's table set ("Acrónimo asignado", CBTabla)
    // and the acronyms it offers.
    QString acronym() const;
    void setAcronym(const QString &acronym);
    void setAcronymItems(const QStringList &acronyms);
    // "Tipo de tabla" (CBTipoTabla) as its item index: 0 "*.TAB", 1 "*.DAT", 2 "*.TBL".
    int tableKindIndex() const;
    // "Tipo de conexión" (CBConexion): "FTP" or "MODEM".
    QString connectionKind() const;
    // The table code the two choices make; previous when either has none.
    qint32 tableCode(qint32 previous) const;
    // Sets both choices from a record's table code (1..6; others change nothing).
    void showTableCode(qint32 code);
    // The FixedFolders layout has no acronym, table kind or connection to choose.
    void hideTableChoices();
    // Every field at once (Panel8), e.g. while the server's files are fetched.
    void setFieldsEnabled(bool enabled);

private:
    struct Form;
    std::unique_ptr<Form> ui_;

    void dtpInicioDawChange();
    void dtpUltimoDawChange();
    void dtpDiaQueSeFuerzaTelesupervisionChange();
    void dtpDiaBloqueoEquipoChange();
};
