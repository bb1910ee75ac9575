#pragma once
// The equipment configuration pages of a KTR-730 or TESSARIN client: the
// inner page control PageControl2 of the main window's third page. The
// window only moves texts between its controls and the equipment logic.
#include "console/equipment/EquipmentPageValues.h"
#include "core/Installation.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class EquipmentPages : public QWidget {
    Q_OBJECT
public:
    explicit EquipmentPages(QWidget *parent = nullptr);
    ~EquipmentPages() override;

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

    // The acronym of the client's table set ("Acrónimo", cbAcronimo) and
    // the acronyms it offers.
    QString acronym() const;
    void setAcronym(const QString &acronym);
    void setAcronymItems(const QStringList &acronyms);

    // "Acumula trafico" is "Si": a serial call keeps the traffic it reads.
    bool accumulatesTraffic() const;
    // During a serial call only "Conexión serial" may be reached: the other
    // pages hidden (false) or shown again (true). holdForSerialCall notes
    // the pages as they are, releaseAfterSerialCall puts them back exactly so.
    void setOtherPagesShown(bool shown);
    void holdForSerialCall();
    void releaseAfterSerialCall();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Form;
    std::unique_ptr<Form> ui_;
    struct HeldState;
    std::unique_ptr<HeldState> held_;

    void buildGeneral();
    void buildTicket();
    void buildCabins();
    void buildTelesup();
    void buildRedialer();
    void buildPrinter();
    void buildSecurity();
    void applyVisibility();
    void updateRedialerColour();

    // ---- Handlers ----
    void cbTipoChange();
    void cbTipo1Change();
    void cbFiscalChange();
    void CheckBox3MouseUp();
    void SGRedsicadorKey(int key);
    void SGRedsicadorSelectCell(int col, int row);
    void cbCarriersChange(int index);
    void TabSheet8Exit();

    int previousPage_ = 0;
    bool filling_ = false;
    // The redialer table's text colour as last set: navy while rows wait to be pasted.
    enum class RedialerColour { Unset, Black, Navy };
    RedialerColour redialerColour_ = RedialerColour::Unset;
};
