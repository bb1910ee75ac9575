#pragma once
// The upgrade package windows: the upgrade window TFZip, shown modally from
// the main window's "Upgrades", and its add-file dialog TFAZip. The program
// creates both at start-up (UpgradeWindows) and keeps them until the end.
#include <QDialog>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>

namespace yarvo::comm {
class FtpLink;
}

class TFAZip;

class TFZip : public QDialog {
    Q_OBJECT
public:
    // addWindow: the add-file dialog this window opens ("Agregar", "Generar").
    explicit TFZip(TFAZip *addWindow, QWidget *parent = nullptr);
    ~TFZip() override;

    // Runs the publication that follows the close: as FTP work of the
    // program by default.
    std::function<void(std::function<void(yarvo::comm::FtpLink &)>)> runFtp;

    // 1: existing packages, 2: files staged for a new package.
    int zipListMode() const { return ZipListMode; }
    QStringList stagedItems() const;
    void addStagedItem(const QString &item);

    // The close: manifest written or compared, the set published when changed.
    // False when an error kept the window open.
    bool FormClose();

protected:
    void showEvent(QShowEvent *e) override;
    // Every close (button, Escape, close()) passes here.
    void reject() override;

private:
    struct Form;
    std::unique_ptr<Form> ui_;

    void FormShow();
    void SpeedButton1Click();  // "Agregar"
    void SpeedButton2Click();  // "Quitar"
    void SpeedButton3Click();  // "Generar"

    QPointer<TFAZip> addWindow_;
    int ZipListMode = 1;
};

class TFAZip : public QDialog {
    Q_OBJECT
public:
    explicit TFAZip(QWidget *parent = nullptr);
    ~TFAZip() override;

    // Shows the dialog: short (the target folder line only) or full (date and clients).
    void showShort();
    void showFull();
    // The upgrade window the dialog stages into and is shown over.
    void setUpgradeWindow(TFZip *w) { upgradeWindow_ = w; }

protected:
    void showEvent(QShowEvent *e) override;

private:
    struct Form;
    std::unique_ptr<Form> ui_;

    void FormShow();
    void SpeedButton1Click();  // "Archivo"
    void SpeedButton2Click();  // untick every client
    void SpeedButton3Click();  // tick every client
    void SpeedButton4Click();  // "Aceptar"
    void SpeedButton5Click();  // "Cancelar"

    QPointer<TFZip> upgradeWindow_;
};

namespace yarvo::comm::ui {

// The program's pair of upgrade windows, deleted with this object.
class UpgradeWindows {
public:
    UpgradeWindows() = default;
    UpgradeWindows(const UpgradeWindows &) = delete;
    UpgradeWindows &operator=(const UpgradeWindows &) = delete;
    ~UpgradeWindows();

    // Creates what is missing: the add-file dialog before the upgrade window.
    TFZip *create();
    TFZip *upgradeWindow() const { return upgradeWindow_; }
    TFAZip *addWindow() const { return addWindow_; }

private:
    QPointer<TFAZip> addWindow_;
    QPointer<TFZip> upgradeWindow_;
};

// "Crear FTP.TCP": the account values are read first (a missing user file
// is raised before the dialog), then the save dialog, the overwrite question,
// the file and, once it is written, the log entry. clientField: the office
// for the log entry.
void exportFtpSettingsCommand(QWidget *parent, const QString &clientField);

}  // namespace yarvo::comm::ui
