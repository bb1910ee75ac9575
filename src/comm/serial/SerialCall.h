#pragma once
// The supervision call with a dedicated controller, driven by steps: the
// window runs step() every 100 ms and watchdogFired() when no byte arrived
// during the watchdog's interval. The controller leads, this side answers.
#include "comm/serial/CallScript.h"

#include <QByteArray>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <functional>

namespace yarvo::serial {

enum class CallState {
    AwaitLogin = 0,
    LoggedIn = 1,
    AwaitCommand = 2,
    SendingFile = 3,
    ClockSent = 4,
    ReceivingFile = 5
};

inline constexpr int kWatchdogConnect = 5000;
inline constexpr int kWatchdogTransfer = 20000;
inline constexpr int kWatchdogAfterTransfer = 30000;
inline constexpr int kStepInterval = 100;
inline constexpr int kMaxErrors = 9;      // the tenth error in a row ends the call
inline constexpr int kSmallestFrame = 4;  // 01 02 L and the checksum, no payload

// What the call needs of its window. Controls are read at the moment of use.
class SerialCallHost {
public:
    virtual ~SerialCallHost() = default;
    virtual QString portText() const = 0;                   // CBCom
    virtual QString speedText() const = 0;                  // cbSeteo
    virtual QString clientNumberText() const = 0;           // txtCliente
    virtual QString equipmentClientNumberText() const = 0;  // txtCliente2
    virtual bool accumulateTraffic() const = 0;             // "Acumula trafico" shows "Si"
    virtual bool receiveTables() const = 0;                 // CheckBox1

    virtual void logLine(const QString &line, bool red) = 0;  // the call log, time stamp included
    virtual void showError(const QString &text) = 0;          // message box "Error: " + text
    virtual void setPanel(int panel, const QString &text) = 0;

    virtual void setStepTimer(bool on) = 0;
    virtual void startWatchdog(int intervalMs) = 0;  // off, interval, on
    virtual void restartWatchdog() = 0;              // off and on, interval unchanged
    virtual void stopWatchdog() = 0;

    // Takes note of the window as it stands, then leaves only the serial page usable.
    virtual void lockWindow() = 0;
    // Puts the window back exactly as lockWindow found it (pages, record
    // buttons, edit mode, navigation), whatever ran in between.
    virtual void restoreWindow() = 0;
    virtual void showClient() = 0;  // mostrar
    // Shows the client again and saves it from the equipment pages ("Editar",
    // then the save), so that CONFIGURACION.NEW is written anew.
    virtual void resaveClient() = 0;
    // Runs then after ms milliseconds, from the window's event loop (the
    // call never waits inside a nested loop).
    virtual void pause(int ms, std::function<void()> then) = 0;
};

class SerialCall {
public:
    explicit SerialCall(SerialCallHost &host);

    // Clock of the time stamps, the clock frame and the stored names.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    bool Inicializar();  // false when the port could not be opened
    void Conectar();     // "Conectar"
    // One call step. A file or number error ends the call at once (cancel
    // sequence, red log lines) and is then thrown on.
    void step();
    void watchdogFired();  // no byte during the watchdog's interval
    // From "Conectar" to the call's end; every end closes the port and stops
    // both timers, so nothing is read or answered until the next "Conectar".
    bool active() const { return active_; }

    // The merge of the prepared configuration image with the received one.
    void cargar_nueva_configuracion();

    CallState state() const { return state_; }
    int errorCount() const { return errorCount_; }
    int port() const { return port_; }
    QByteArray controllerId() const { return controllerId_; }
    QString pendingFirmwareFile() const { return pendingFirmware_; }
    static QString trafficExtension();
    static void resetTrafficExtension();  // tests
    bool stepRunning() const { return inStep_; }

private:
    void log(const QString &text, bool red = false);
    void send(const QByteArray &bytes);
    QString callFolder();
    void stepAwaitLogin();
    void stepAwaitCommand();
    void onCommand();
    void startReceiving(const QString &name);
    void loadOutgoing();
    bool stepSending();  // false when the step ended here
    void stepReceiving();
    void sendBlockInFlight();
    void endSuccess();
    void endLoginRefused();
    void finishCall();
    void resetCallVariables();
    void clearReceiveBuffer();
    void failFrame();
    void endTimeOut();
    void endTooManyErrors();
    void endWithError(const QString &message);  // an error raised by a step
    void refuseName(const QString &name);
    void showCounts();
    bool verbose() const;

    SerialCallHost &host_;
    int port_ = 1;
    CallState state_ = CallState::AwaitLogin;
    QByteArray receiveBuffer_;
    int errorCount_ = 0;
    int frameLength_ = 0;
    QByteArray lastPayload_;
    QByteArray outgoing_;
    bool outgoingLoaded_ = false;
    bool anythingSent_ = false;  // a block or the end mark of this file went out
    QByteArray incoming_;
    QString incomingName_;
    int lastGoodBlock_ = -1;
    quint8 blockNumber_ = 1;
    QByteArray controllerId_;
    QString pendingFirmware_;
    QString folder_;
    QString clientText_;
    QSet<QString> namesToSend_, namesToReceive_;
    int packetsReceived_ = 0, packetsSent_ = 0, errorsShown_ = 0;
    bool active_ = false;
    bool loggedIn_ = false;  // a login was accepted in this call
    bool inStep_ = false;
    bool timeoutPending_ = false;
    bool callEnded_ = false;  // an end of the call ran inside this step
};

QString ComTimestamp(const QDateTime &now);

}  // namespace yarvo::serial
