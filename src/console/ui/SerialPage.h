#pragma once
// The serial page "Conexión serial" of the equipment pages: the supervision
// call with the controller of the client shown. The page reads its controls
// and hands every step to the call; it works for the main window it lies in.
#include "comm/serial/SerialCall.h"

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class EquipmentPages;
class TFMain;

class SerialPage : public QWidget, public yarvo::serial::SerialCallHost {
    Q_OBJECT
public:
    explicit SerialPage(QWidget *parent = nullptr);
    ~SerialPage() override;

    // The watchdog's handler; tests fire it when they choose.
    void Timer5Timer();
    // The main window showed a client: the call log and counts belong to the
    // client they were made for, so another client's page starts empty.
    void ClientShown();

    yarvo::serial::SerialCall &call() { return *call_; }
    QString panelText(int panel) const;
    // The pauses at the end of a call (1000 ms); tests shorten them.
    std::function<void(int)> waitHook;

protected:
    void showEvent(QShowEvent *e) override;

protected:
    // SerialCallHost
    QString portText() const override;
    QString speedText() const override;
    QString clientNumberText() const override;
    QString equipmentClientNumberText() const override;
    bool accumulateTraffic() const override;
    bool receiveTables() const override;
    void logLine(const QString &line, bool red) override;
    void showError(const QString &text) override;
    void setPanel(int panel, const QString &text) override;
    void setStepTimer(bool on) override;
    void startWatchdog(int intervalMs) override;
    void restartWatchdog() override;
    void stopWatchdog() override;
    void lockWindow() override;
    void restoreWindow() override;
    void showClient() override;
    void resaveClient() override;
    void pause(int ms, std::function<void()> then) override;

private:
    struct Form;
    std::unique_ptr<Form> ui_;

    void Button1Click();  // "Conectar"
    void Timer4Timer();   // one call step
    void MM1Change();     // keeps the end of the log in view
    void showSpeedSelector();
    void setOtherTabsShown(bool shown);
    EquipmentPages *equipmentPages() const;
    TFMain *mainWindow() const;  // the main window the page lies in
    int shownOffice() const;     // -1 when no client is shown

    // The window as "Conectar" found it.
    struct WindowState {
        bool taken = false;
        std::vector<std::pair<QPointer<QWidget>, bool>> enabled;
    };
    WindowState takeWindowState() const;

    std::unique_ptr<yarvo::serial::SerialCall> call_;
    WindowState before_;
    int logOffice_ = -1;  // the client the call log was written for
};
