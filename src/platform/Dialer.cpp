#include "platform/Dialer.h"

#include "platform/Errors.h"
#include "platform/Paths.h"
#include "platform/Process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <algorithm>
#include <unistd.h>

namespace yarvo {
namespace {
constexpr unsigned kIffUp = 0x1;
constexpr unsigned kIffRunning = 0x40;
}  // namespace

Dialer::Dialer() : phonebook_(QStringLiteral("/etc/ppp/peers")), command_(QStringLiteral("pon")) {}

bool Dialer::isBareEntryName(const QString &name) {
    if (name.isEmpty() || name == "." || name == "..") return false;
    for (QChar c : name)
        if (c == '/' || c == '\\' || c.unicode() < 32 || c.unicode() == 127) return false;
    return !name.startsWith('-');  // never taken for an option of the command
}

QStringList Dialer::entries() const {
    QDir dir(phonebook_);
    if (!dir.exists() || !QFileInfo(phonebook_).isReadable())
        throw DialError(QStringLiteral("No se puede abrir el directorio de conexiones %1").arg(phonebook_),
                        ErrorKind::DialPhonebook);
    QStringList out;
    for (const QString &e : dir.entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name))
        if (isBareEntryName(e)) out << e;
    return out;
}

QString Dialer::entryPath(const QString &name) const { return withTrailingSlash(phonebook_) + name; }

bool Dialer::isConnected() const {
    QDir dir(netFolder_);
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (!name.startsWith(QLatin1String("ppp"))) continue;
        QFile f(dir.filePath(name) + "/flags");
        if (!f.open(QIODevice::ReadOnly)) continue;
        bool ok = false;
        const unsigned flags = QString::fromLatin1(f.readAll()).trimmed().toUInt(&ok, 0);
        if (ok && (flags & kIffUp) && (flags & kIffRunning)) return true;
    }
    return false;
}

bool Dialer::dial(const std::function<bool()> &stopped) {
    error_.clear();
    stopped_ = false;
    if (!isBareEntryName(entry_) || !QFileInfo(entryPath(entry_)).isFile()) {
        error_ = QStringLiteral("La conexión [%1] no existe").arg(entry_);
        return false;
    }
    if (share_ && isConnected()) return true;
    dialing_ = true;
    const auto giveUp = [this](const QString &why, bool byStop) {
        // What the dial command started (pppd and its helpers) goes with it:
        // a dial given up must not bring a link up later, nor hold the line.
        endProcessGroup(group_, kGraceMs);
        group_ = 0;
        dialing_ = false;
        stopped_ = byStop;
        error_ = why;
        return false;
    };
    const auto stoppedText = [this] { return QStringLiteral("Se detuvo el marcado de [%1]").arg(entry_); };
    const int rc = runDialCommand(stopped);
    if (rc != 0)
        return giveUp(rc == kStopped ? stoppedText()
                      : rc < 0       ? QStringLiteral("No se pudo ejecutar %1").arg(command_)
                                     : QStringLiteral("%1 %2 terminó con el código %3").arg(command_, entry_).arg(rc),
                      rc == kStopped);
    QElapsedTimer waited;
    waited.start();
    while (!isConnected()) {
        if (stopped && stopped()) return giveUp(stoppedText(), true);
        if (waited.elapsed() >= timeoutMs_)
            return giveUp(QStringLiteral("No se estableció el enlace de [%1]").arg(entry_), false);
        QThread::msleep(50);
    }
    // The link is up: what the command left running is the link itself.
    group_ = 0;
    dialing_ = false;
    return true;
}

int Dialer::runDialCommand(const std::function<bool()> &stopped) {
    // Blocking on purpose: the dial runs on the FTP work's own thread, and a
    // wait that ran events there (or on the window thread) would run other
    // commands inside it.
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    // A process group of its own, so that a stop reaches what the command
    // started (a dialer's pppd), not only the command.
    p.setChildProcessModifier([] { ::setpgid(0, 0); });
    p.start(command_, {entry_});
    if (!p.waitForStarted(10000)) return -1;
    group_ = p.processId();
    // In short slices, so that a stop is seen within moments.
    QElapsedTimer waited;
    waited.start();
    while (!p.waitForFinished(50) && p.state() != QProcess::NotRunning) {
        const bool stop = stopped && stopped();
        if (stop || waited.elapsed() >= std::max(timeoutMs_, 1)) {
            endProcessGroup(group_, kGraceMs);
            p.waitForFinished(1000);
            return stop ? kStopped : -1;
        }
    }
    if (p.exitStatus() != QProcess::NormalExit) return -1;
    return p.exitCode();
}

void Dialer::createEntry(const QString &name) const {
    if (!isBareEntryName(name)) throw DialError(QStringLiteral("Nombre de conexión no válido: %1").arg(name));
    QFile f(entryPath(name));
    if (f.exists()) return;
    if (!f.open(QIODevice::WriteOnly))
        throw DialError(QStringLiteral("No se puede crear la conexión %1: %2").arg(name, f.errorString()));
}

}  // namespace yarvo
