#pragma once
// The main window's two FTP clients as the rest of the program sees them:
// connecting by the installation's layout (ConnectFtp), the connection
// monitor (progress, connection indicator, protocol log FTP.LOG) and
// "Desconectar". The window installs its controls as callbacks.
#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

#include "comm/FtpAccount.h"
#include "platform/FtpClient.h"

class QFile;

namespace yarvo::comm {

inline const QString kModeBajarSubir = QStringLiteral("bajar_subir");    // IdFTP1
inline const QString kModeListarBajar = QStringLiteral("listar_bajar");  // IdFTP2
inline const QString kFtpLogFile = QStringLiteral("FTP.LOG");

// Whether each client ever started a transfer (0: IdFTP1, 1: IdFTP2). Set
// once, never cleared while the program runs; outlives the main window.
bool transferStarted(int client);
void setTransferStarted(int client);
void resetTransferStartedForTests();

// The blinking connection indicator: two images at the same place and the
// timer that swaps them.
struct ConnectionIndicator {
    bool timerOn = false;
    bool aVisible = false;
    bool bVisible = false;
    void start() { timerOn = true; }
    void stopAndHide() {
        timerOn = false;
        aVisible = false;
        bVisible = false;
    }
    void blink() {
        if (aVisible) {
            aVisible = false;
            bVisible = true;
        } else {
            aVisible = true;
            bVisible = false;
        }
    }
};

// What the main window and the options window give the FTP work. Left empty:
// noConnection reads the options' live "Sin conexión", account is
// resolveFtpAccount(), dialUp is standardDialUpStep(); the window callbacks
// do nothing.
struct FtpHooks {
    std::function<bool()> noConnection;   // "Sin conexión" chosen, read at use
    std::function<FtpAccount()> account;  // the account, read at use
    // The dial-up step, run before a connect: false when nothing may be
    // connected (dial-up chosen without an entry). Throws on a failed dial.
    std::function<bool()> dialUp;
    std::function<void(const QString &)> memo;       // TFMain.MemoFtp
    std::function<void(const QString &)> debugList;  // TFConfiguracion.DebugListBox (append, select)
    std::function<void(qint64)> progressMaximum;     // ProgressBar1
    std::function<void(qint64)> progressPosition;
    std::function<void(const ConnectionIndicator &)> indicatorChanged;  // Timer3 and images a, b
    std::function<void()> afterDesconectar;                             // enable Panel4, leave edit mode
    std::function<void(const QString &)> message;                       // plain message box
    std::function<void(const QString &)> information;                   // information dialog
    // True while nobody waits on the work to answer a box (the timer's work):
    // its boxes become lines in the memo and FTP.LOG. Empty: someone does.
    std::function<bool()> unattended;
    std::function<QDateTime()> now;          // clock of the protocol log
    std::function<QString()> workingFolder;  // ends with "/"; session's by default
};

class FtpLink {
public:
    FtpLink(FtpClient &ftp1, FtpClient &ftp2, FtpHooks hooks);
    ~FtpLink();
    FtpLink(const FtpLink &) = delete;
    FtpLink &operator=(const FtpLink &) = delete;

    FtpClient &client(int index) { return index == 0 ? ftp1_ : ftp2_; }
    FtpClient &ftp1() { return ftp1_; }
    FtpClient &ftp2() { return ftp2_; }
    FtpHooks &hooks() { return hooks_; }
    // Installs the link's own handlers on both clients' events again.
    void rewire() {
        wire(0);
        wire(1);
    }

    // Makes sure the client of mode ("bajar_subir": IdFTP1, "listar_bajar":
    // IdFTP2) is connected, logged in, at its root folder and that the
    // layout's folders exist. Does nothing under "Sin conexión" or while
    // IdFTP1 is connected. Only a failed dial-up raises; every FTP failure
    // leaves the client as it is, without a word.
    void ConnectFtp(const QString &mode);
    // Logs the client (0: IdFTP1, 1: IdFTP2) in again after a failure in the
    // middle of a run, whatever the other client's state; same set-up and
    // guards ("Sin conexión", dial-up) as ConnectFtp.
    void reconnect(int index);
    // A line for the memo that also goes to the protocol log of the working
    // folder (why a step was left undone). Never throws: a line the log
    // cannot take stays in the memo.
    void note(const QString &line);

    // "Desconectar": sets AbortRequested, aborts a running transfer, quits
    // and closes both clients, hides the indicator, then afterDesconectar.
    void Desconectar();
    // The FTP part of "Salir": the same without the window's after-step.
    void closeForExit();

    // The FTP account now (the hook's or the installation's).
    FtpAccount account() const;
    bool noConnection() const { return hooks_.noConnection(); }
    void memo(const QString &line) const;
    // A box for the operator; for work nobody waits on, or work being
    // stopped, a line in the memo and FTP.LOG instead.
    void showMessage(const QString &text);
    void showInformation(const QString &text);
    // A failure told once: a line in the memo and FTP.LOG and, while an
    // operator waits on the work, a box with the same text.
    void report(const QString &text);
    QString workingFolder() const;

    // State shared with the publication and the collection.
    QString FtpRootFolder[2] = {QStringLiteral("/"), QStringLiteral("/")};
    std::atomic<bool> AbortRequested{false};  // set from the window thread
    qint64 LastRemoteSize = 0;
    // A publication in progress (they never run inside one another).
    bool publishing = false;

    bool protocolLogOn() const { return logOn_; }

    // While a batch is open, the protocol log's lines gather in memory and
    // reach FTP.LOG a batch at a time: at flushLog(), when enough has
    // gathered, when the connections close and when the batch ends. Work
    // that deletes on the server calls flushLog() first, so no server file is
    // gone while the lines of its download are still only in memory.
    class LogBatch {
    public:
        explicit LogBatch(FtpLink &link) : link_(link) { ++link_.logBatches_; }
        ~LogBatch() {
            if (--link_.logBatches_ == 0) link_.flushLog();
        }
        LogBatch(const LogBatch &) = delete;
        LogBatch &operator=(const LogBatch &) = delete;

    private:
        FtpLink &link_;
    };
    // Hands the gathered lines to the system in one write, flushed as a line
    // written alone is: they outlive a crash of the program from then on,
    // and a sync of the file system puts them on disk. False when they could
    // not be written; they are dropped either way, as a line the log cannot
    // take is.
    bool flushLog();
    const ConnectionIndicator &indicator() const { return indicator_; }

private:
    void wire(int index);
    void onConnected();
    void onDisconnected();
    void onProtocolLine(const QString &event);
    void login(int index);
    void setIndicator(bool on);
    void quitClient(int index);
    // Nobody to answer a box: the timer's work, or work being stopped (what
    // it says of its failure is no news to the operator who stopped it).
    bool unattended() const { return AbortRequested || (hooks_.unattended && hooks_.unattended()); }

    FtpClient &ftp1_;
    FtpClient &ftp2_;
    FtpHooks hooks_;
    bool logOn_ = false;
    QString logPath_;
    std::unique_ptr<QFile> logFile_;  // FTP.LOG, held open while the log is on
    int logBatches_ = 0;              // LogBatch scopes open
    QByteArray pendingLog_;           // lines of the open batch not yet written
    // The protocol log's time text, made once per second of the clock.
    qint64 stampSecond_ = -1;
    QString stampText_;
    ConnectionIndicator indicator_;
};

// Changes IdFTPn (client 0 or 1) to root + "carpeta" + sub; when refused, to
// root + "carpeta" without its last character + "/" + sub. Then the status
// line "change directory " + "carpeta" + sub. Throws when both are refused.
void changeToUserSubfolder(FtpLink &link, int client, const FtpAccount &account, const QString &sub);
// The tables folder of the layout: "dirtablas" (FixedFolders) or "carpeta" +
// "tablas" (UserFolder), with its status line.
void changeToTablesFolder(FtpLink &link, int client, const FtpAccount &account);

}  // namespace yarvo::comm
