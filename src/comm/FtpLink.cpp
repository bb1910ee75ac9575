#include "comm/FtpLink.h"

#include <QDir>
#include <QFile>

#include <ctime>
#include <utility>

#include "comm/DialUpStep.h"
#include "core/DialSettings.h"
#include "core/Session.h"
#include "platform/Cp1252.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"

namespace yarvo::comm {

namespace {
bool g_transferStarted[2] = {false, false};
// The most a log batch gathers before it is written.
constexpr qsizetype kLogBatchBytes = 64 * 1024;
}  // namespace

bool transferStarted(int client) { return g_transferStarted[client == 0 ? 0 : 1]; }
void setTransferStarted(int client) { g_transferStarted[client == 0 ? 0 : 1] = true; }
void resetTransferStartedForTests() { g_transferStarted[0] = g_transferStarted[1] = false; }

FtpLink::FtpLink(FtpClient &ftp1, FtpClient &ftp2, FtpHooks hooks)
    : ftp1_(ftp1), ftp2_(ftp2), hooks_(std::move(hooks)) {
    if (!hooks_.noConnection) hooks_.noConnection = [] { return noConnectionChosen(); };
    if (!hooks_.account) hooks_.account = [] { return resolveFtpAccount(); };
    if (!hooks_.dialUp) hooks_.dialUp = [this] { return standardDialUpStep([this] { return AbortRequested.load(); }); };
    wire(0);
    wire(1);
}

FtpLink::~FtpLink() {
    flushLog();
    ftp1_.events() = FtpEvents{};
    ftp2_.events() = FtpEvents{};
}

void FtpLink::wire(int index) {
    FtpEvents &e = client(index).events();
    e.workBegin = [this, index](qint64 announced) {
        setTransferStarted(index);
        // Only IdFTP1 sets the bar's maximum; IdFTP2 keeps the last one.
        if (index == 0 && hooks_.progressMaximum) hooks_.progressMaximum(announced > 0 ? announced : LastRemoteSize);
    };
    e.work = [this](qint64 bytes) {
        if (hooks_.progressPosition) hooks_.progressPosition(bytes);
    };
    e.workEnd = [this] {
        LastRemoteSize = 0;
        if (hooks_.progressPosition) hooks_.progressPosition(0);
    };
    if (index == 0) e.status = [this](const QString &text) { memo(text); };
    e.connected = [this] { onConnected(); };
    e.disconnected = [this] { onDisconnected(); };
    e.protocolLine = [this](const QString &event) { onProtocolLine(event); };
}

void FtpLink::setIndicator(bool on) {
    if (on)
        indicator_.start();
    else
        indicator_.stopAndHide();
    if (hooks_.indicatorChanged) hooks_.indicatorChanged(indicator_);
}

void FtpLink::onConnected() {
    setIndicator(true);
    // The log follows the collection's client: a connection of IdFTP1 alone
    // is not logged.
    if (ftp1_.isConnected()) return;
    const QString path = resolveNoCase(workingFolder(), kFtpLogFile);
    auto f = std::make_unique<QFile>(path);
    if (!f->open(QIODevice::WriteOnly | QIODevice::Append))
        throw FileError(QStringLiteral("No se puede abrir el archivo \"%1\". %2").arg(path, f->errorString()));
    // Lines gathered for the file open so far go there first.
    flushLog();
    logFile_ = std::move(f);
    logPath_ = path;
    logOn_ = true;
}

void FtpLink::onDisconnected() {
    if (ftp1_.isConnected() || ftp2_.isConnected()) return;
    setIndicator(false);
    flushLog();
    logOn_ = false;
    logFile_.reset();
}

bool FtpLink::flushLog() {
    if (pendingLog_.isEmpty()) return true;
    const QByteArray lines = std::exchange(pendingLog_, {});
    if (!logFile_) return false;
    return logFile_->write(lines) == lines.size() && logFile_->flush();
}

void FtpLink::onProtocolLine(const QString &event) {
    if (!logOn_) return;
    QString stamp;
    if (hooks_.now) {
        stamp = hooks_.now().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    } else {
        // Formatting local time looks at the time zone file each time: a
        // dozen lines per transfer share the text of their second.
        const qint64 second = std::time(nullptr);
        if (second != stampSecond_) {
            stampText_ = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
            stampSecond_ = second;
        }
        stamp = stampText_;
    }
    QString text = event;
    // The client masks the password already; a line that still names it in a
    // PASS command is masked here too, so no log ever holds it.
    if (text.startsWith(QLatin1String("Sent: PASS "), Qt::CaseInsensitive)) text = QStringLiteral("Sent: PASS ***");
    // The client shows line ends already; a line from elsewhere may still hold one.
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) {
        text.replace(QLatin1String("\r\n"), QLatin1String("<EOL>"));
        text.replace(QLatin1Char('\r'), QLatin1String("<EOL>"));
        text.replace(QLatin1Char('\n'), QLatin1String("<EOL>"));
    }
    const QString line = stamp + QStringLiteral(": ") + text;
    if (logFile_ && logBatches_ > 0) {
        // A collection writes a dozen lines per file: one write() per batch.
        pendingLog_ += toCp1252(line);
        pendingLog_ += "\r\n";
        if (pendingLog_.size() >= kLogBatchBytes) flushLog();
    } else if (logFile_) {
        flushLog();
        logFile_->write(toCp1252(line) + "\r\n");
        logFile_->flush();
    } else {
        appendTextLine(logPath_, line);
    }
    if (hooks_.debugList) hooks_.debugList(line);
}

QString FtpLink::workingFolder() const {
    QString folder = hooks_.workingFolder ? hooks_.workingFolder() : session::workingFolder();
    if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder;
}

FtpAccount FtpLink::account() const { return hooks_.account(); }

void FtpLink::memo(const QString &line) const {
    if (hooks_.memo) hooks_.memo(line);
}

void FtpLink::showMessage(const QString &text) {
    if (unattended())
        note(text);
    else if (hooks_.message)
        hooks_.message(text);
}

void FtpLink::showInformation(const QString &text) {
    if (unattended())
        note(text);
    else if (hooks_.information)
        hooks_.information(text);
}

void FtpLink::report(const QString &text) {
    note(text);
    if (!unattended() && hooks_.message) hooks_.message(text);
}

void FtpLink::ConnectFtp(const QString &mode) {
    if (noConnection()) return;
    if (ftp1_.isConnected()) return;
    if (!hooks_.dialUp()) return;
    if (mode == kModeBajarSubir)
        login(0);
    else if (mode == kModeListarBajar)
        login(1);
}

void FtpLink::reconnect(int index) {
    if (noConnection() || client(index).isConnected()) return;
    if (!hooks_.dialUp()) return;
    login(index);
}

void FtpLink::note(const QString &line) {
    memo(line);
    // Written also when the failure has just closed the log with the last
    // connection: the log is where the reason is looked for. It goes to the
    // log of the folder the work runs for, never to one an earlier job
    // opened. A line the log cannot take (a full disk) stays in the memo:
    // it must not fail the work that reports it, nor leave the log marked
    // open so that every later connection fails on it.
    try {
        if (logOn_) {
            onProtocolLine(line);
            return;
        }
        logPath_ = resolveNoCase(workingFolder(), kFtpLogFile);
        logOn_ = true;
        onProtocolLine(line);
    } catch (const std::exception &) {
    }
    if (!logFile_) logOn_ = false;
}

void FtpLink::login(int index) {
    FtpClient &c = client(index);
    try {
        const FtpAccount a = account();
        c.connectAndLogin(a.server, a.port, a.user, a.password);
        FtpRootFolder[index] = normalizeRootFolder(c.pwd());
        const QString &root = FtpRootFolder[index];
        if (a.layout == FtpLayout::UserFolder) {
            const QString &carpeta = a.requireCarpeta();
            bool inside = true;
            try {
                c.cwd(root + carpeta);
            } catch (const FtpError &) {
                try {
                    c.cwd(root + carpetaWithoutLast(carpeta));
                } catch (const FtpError &) {
                    inside = false;
                }
            }
            if (inside) {
                QStringList folders;
                // The collection's client leaves the traffic folder to IdFTP1.
                if (index == 0) folders << QStringLiteral("trf");
                folders << QStringLiteral("tablas") << QStringLiteral("upg") << QStringLiteral("cfg");
                for (const QString &f : folders) {
                    try {
                        c.mkd(f);
                    } catch (const FtpError &) {
                        // The folder exists already.
                    }
                }
            }
        } else {
            for (const QString &f : {a.dirTablas, a.dirTrafico, a.dirUpgrade}) {
                try {
                    c.mkd(f);
                } catch (const FtpError &) {
                }
            }
        }
    } catch (const std::exception &) {
        // A server that cannot be reached or refuses the login leaves the
        // client down; the caller's next command fails in its own guard.
    }
}

void FtpLink::quitClient(int index) {
    FtpClient &c = client(index);
    if (!c.isConnected()) return;
    try {
        c.quit(transferStarted(index));
    } catch (const std::exception &) {
    }
    try {
        c.disconnect();
    } catch (const std::exception &) {
    }
    setIndicator(false);
}

void FtpLink::closeForExit() {
    AbortRequested = true;
    quitClient(0);
    quitClient(1);
}

void FtpLink::Desconectar() {
    closeForExit();
    if (hooks_.afterDesconectar) hooks_.afterDesconectar();
}

void changeToUserSubfolder(FtpLink &link, int client, const FtpAccount &account, const QString &sub) {
    const QString &carpeta = account.requireCarpeta();
    const QString &root = link.FtpRootFolder[client];
    FtpClient &c = link.client(client);
    try {
        c.cwd(root + carpeta + sub);
    } catch (const FtpError &) {
        c.cwd(root + carpetaWithoutLast(carpeta) + QLatin1Char('/') + sub);
    }
    link.memo(QStringLiteral("change directory ") + carpeta + sub);
}

void changeToTablesFolder(FtpLink &link, int client, const FtpAccount &account) {
    if (account.layout == FtpLayout::FixedFolders) {
        link.client(client).cwd(link.FtpRootFolder[client] + account.dirTablas);
        link.memo(QStringLiteral("change directory ") + account.dirTablas);
        return;
    }
    changeToUserSubfolder(link, client, account, QStringLiteral("tablas"));
}

}  // namespace yarvo::comm
