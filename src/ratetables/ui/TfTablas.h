#pragma once
// The rate-table editor window: eight grids, the folder and file lists, the
// kind buttons, "LEER TABLA" and "GRABAR". Rules live in the logic modules;
// handlers read the controls, call them and show the result.
#include "ratetables/RateTableText.h"
#include "ratetables/TableFiles.h"

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

class QKeyEvent;
class QTableWidget;

namespace yarvo::ratetables::ui {

class TfTablas : public QWidget {
    Q_OBJECT
public:
    // startAcronym: the acronym whose folder every activation comes back to
    // (none: the TABLAS folder).
    explicit TfTablas(QWidget *owner = nullptr, const QString &startAcronym = QString());
    ~TfTablas() override;

    QString currentFolder() const { return folder_; }
    void setFolder(const QString &folder);  // the folder list's folder
    TableKind kind() const;
    // Chooses the file kind as its radio button does.
    void chooseKind(TableKind kind);
    bool editing() const;

    // Each activation: today's date, the titles, and the folder list back on
    // the start folder (the acronym chosen in the main window at the first).
    void FormActivate();

signals:
    // "Ayuda": the help window is wanted at url.
    void helpRequested(const QString &url);

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct Form;
    std::unique_ptr<Form> ui_;

    // Handlers.
    void FormShow();
    void BLeerClick();
    void BgrabarClick();
    void BCancelarClick();
    void RadioButton1Click();
    void RadioButton2Click();
    void RadioButton3Click();
    void Agregarlnea1Click();
    void Borrarlnea1Click();
    void Copiar1Click();
    void Pegar1Click();
    void Ayuda1Click();
    void Save_StringGrid(const QString &fileName);

    QTableWidget *grid(GridId id) const;
    void titulo();
    void enumerar();
    void blanquear();
    void gridsToModel();
    void modelToGrids();
    void setEditingState(bool editing);
    void readFileList();
    void unpackWaitingPackage(const QString &packageName);
    void FormKeyDown(QKeyEvent *k);
    QTableWidget *activeGrid(GridId *id) const;
    void rowMoved(GridId id);

    TableSet model_;
    QString folder_;
    QString mask_ = QStringLiteral("*.zip;*.dat");
    QString StartAcronym;
    bool syncing_ = false;
    // The key press last seen by FormKeyDown and its first receiver.
    const QEvent *previewedKey_ = nullptr;
    int previewedCode_ = 0;
    quint64 previewedTime_ = 0;
    QPointer<QWidget> previewedAt_;
};

// The table commands of the main window ("*.TAB", "*.DAT", "*.COS"): counter
// + 1, a new editor window owned by owner, captioned "Tabla " + counter,
// shown on the folder of the acronym selected in the main window
// (startAcronym) with the kind chosen.
TfTablas *openTableWindow(QWidget *owner, int &TableWindowCounter, TableKind kind,
                          const QString &startAcronym = QString());

// Acronym commands. verAcronimo is the main window's list refresh, called
// where the lists are to be read again.
void crearAcronimo(QWidget *parent);
void borrarAcronimo(QWidget *parent, const QString &chosen, const std::function<void()> &verAcronimo);
void renombrarAcronimo(QWidget *parent, const QString &chosen, const std::function<void()> &verAcronimo);

}  // namespace yarvo::ratetables::ui
