#pragma once
// What the windows of the subsystems ask of the main window, without seeing
// it: the login window, the communication work and the reports reach the
// main window through this. The main window implements it.
#include <QString>

class QWidget;

namespace yarvo::ui {

class MainWindowApi {
public:
    // The main window itself: the parent of boxes and the window others keep
    // above.
    virtual QWidget *asWidget() = 0;

    // ---- The change of user (the login window) ----
    // Whether the window waits for a change of user ("Usuario"), and setting it so.
    virtual bool isChangingUser() const = 0;
    virtual void beginChangeOfUser() = 0;
    // Runs "Desconectar" (drops both FTP connections).
    virtual void disconnectFtp() = 0;

    // ---- The client shown ----
    // The office number as its field shows it, and the office field of the
    // client record shown (four digits).
    virtual QString currentOffice() const = 0;
    virtual QString shownClientOffice() const = 0;
    // Shows the client whose record lies in the given folder.
    virtual void showClientInFolder(const QString &folder) = 0;
    // Reads the shown client's record again from its folder and shows it.
    virtual void showCurrentAgain() = 0;

    // ---- The acronym list ----
    // The acronym lists filled again from the library.
    virtual void refreshAcronyms() = 0;
    virtual QString selectedAcronym() const = 0;
    // Hides the acronym list (a table command took it).
    virtual void hideAcronymList() = 0;

    // ---- The collection timer: one run stops it, its end starts it again ----
    virtual int collectionInterval() const = 0;
    virtual void setCollectionTimerRunning(bool on) = 0;
    // A one-off run ("Comprobar archivos ahora") that was refused: the timer
    // goes back to the options' period, off until the run under way ends.
    virtual void dropOneOffCollection() = 0;

protected:
    ~MainWindowApi() = default;
};

}  // namespace yarvo::ui
