/*
 * Runs one supervision call over a serial port as a state machine driven by a timer. A tick reads
 * the port into a receive buffer, handles acknowledgements, and then lets the current state
 * consume the bytes: login, command, sending a file or receiving one. Commands move the state, and
 * a finished transfer returns it to waiting for a command. The script built during the call fixes
 * which file names are served. Errors, the watchdog, a refused login and QUIT all meet in
 * finishCall, which closes the ports and resets the state; Conectar must run before another call
 * is served.
 */
#include "comm/serial/SerialCall.h"

#include "clients/CarrierTable.h"
#include "clients/ClientFolders.h"
#include "clients/EquipmentConfigImage.h"
#include "clients/TrafficFileName.h"
#include "comm/serial/SerialWire.h"
#include "core/Installation.h"
#include "core/Session.h"
#include "platform/Cp1252.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/Paths.h"
#include "platform/SerialPort.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace yarvo::serial {
namespace {

QString g_trafficExtension;  // kept for the whole program run

const QString kStars = QString(57, QLatin1Char('*'));

QString bytesText(const QByteArray &bytes) { return fromCp1252(bytes); }

// The cast to unsigned keeps bytes above 127 from printing as negative numbers: 01 FF gives
// "1;255;".
QString decimalList(const QByteArray &bytes) {
    QString out;
    for (char c : bytes) out += QString::number(quint8(c)) + ';';
    return out;
}

// Empty, non-numeric and negative text throws, so no folder is derived from a bad client number.
int officeOf(const QString &text) {
    bool ok = false;
    const int office = text.trimmed().toInt(&ok);
    if (!ok || office < 0) throw YarvoError(QStringLiteral("'%1' no es un número válido").arg(text));
    return office;
}

bool presentIn(const QString &folder, const QString &name) { return QFileInfo(resolveNoCase(folder, name)).isFile(); }

// An absent file counts as done; a file that stays in spite of the deletion throws.
void removeIfPresent(const QString &folder, const QString &name) {
    const QString path = resolveNoCase(folder, name);
    if (QFileInfo(path).isFile() && !QFile::remove(path))
        throw FileError(QStringLiteral("No se puede borrar %1").arg(path));
}

}  // namespace

// Gives "15/03/2024 13:45:30 ->"; the messages passed to log begin with their own blank.
QString ComTimestamp(const QDateTime &now) { return now.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + " ->"; }

QString SerialCall::trafficExtension() {
    // A controller that never reported its version leaves the usual kind.
    return g_trafficExtension.isEmpty() ? QStringLiteral("TRF") : g_trafficExtension;
}
void SerialCall::resetTrafficExtension() { g_trafficExtension.clear(); }

SerialCall::SerialCall(SerialCallHost &host) : host_(host) {}

bool SerialCall::verbose() const { return session::hasStartupParam(QStringLiteral("+V")); }

void SerialCall::log(const QString &text, bool red) { host_.logLine(ComTimestamp(now()) + text, red); }

// A failed write is logged and not thrown. The missing answer then shows as a repeat request or as
// silence that the watchdog ends.
void SerialCall::send(const QByteArray &bytes) {
    if (bytes.isEmpty()) return;
    // A parameter that merely begins with "+V" counts here, and the dump repeats for each such
    // parameter.
    for (const QString &p : session::startupParams()) {
        if (p.left(2).toUpper() != QLatin1String("+V")) continue;
        host_.logLine(kStars, false);
        log(" Envio String: " + bytesText(bytes));
        log(" Envio byte: " + decimalList(bytes));
        host_.logLine(kStars, false);
    }
    const QString err = ComWrite(port_, bytes, false);
    if (!err.isEmpty()) log(" Error: " + err);
}

void SerialCall::showCounts() {
    host_.setPanel(1, QString::number(packetsReceived_));
    host_.setPanel(3, QString::number(packetsSent_));
    host_.setPanel(5, QString::number(errorsShown_));
}

// Reads the number from the host at each step. It is padded to two digits, so 7 becomes "07" and
// 123 stays "123". A bad number throws, which ends the call through the handler in step.
QString SerialCall::callFolder() {
    clientText_ = QStringLiteral("%1").arg(officeOf(host_.clientNumberText()), 2, 10, QLatin1Char('0'));
    return clientFolderPath(clientText_.toInt());
}

// ---------------------------------------------------------------- start

bool SerialCall::Inicializar() {
    bool ok = false;
    const int port = host_.portText().trimmed().toInt(&ok);
    // Closes the whole range first, so a port left open under another number does not stay open
    // beside the new one.
    for (int p = kFirstPort; p <= kLastPort; ++p) ComClose(p);
    port_ = ok ? port : 0;
    // A port outside the range gets an empty device name, and the result of ComOpen decides
    // whether the start goes on.
    const QString device = port_ >= kFirstPort && port_ <= kLastPort ? install::serialDevice(port_) : QString();
    const QString openError = ComOpen(port_, device, host_.speedText().trimmed().toInt(), 0, 8, 0);
    if (!openError.isEmpty()) {
        host_.showError(openError);
        return false;
    }
    const QString lineErrors = ComPurge(port_) + ComSetLines(port_, SETRTS) + ComSetLines(port_, SETDTR);
    // Trouble with the purge or the control lines is shown but does not stop the start.
    if (!lineErrors.isEmpty()) host_.showError(lineErrors);

    resetCallVariables();
    host_.setPanel(1, QStringLiteral("0"));
    host_.setPanel(3, QStringLiteral("0"));
    host_.setPanel(5, QStringLiteral("0"));
    // Both timers are stopped before the step timer starts again, so nothing is left running from
    // an earlier call.
    host_.setStepTimer(false);
    host_.stopWatchdog();
    host_.setStepTimer(true);
    return true;
}

// Used at the start of a call and again after its closing pause. It leaves active_ and
// timeoutPending_ alone; Conectar and finishCall set those.
void SerialCall::resetCallVariables() {
    errorCount_ = 0;
    clearReceiveBuffer();
    outgoing_.clear();
    lastPayload_.clear();
    pendingFirmware_.clear();
    state_ = CallState::AwaitLogin;
    loggedIn_ = false;
    namesToSend_.clear();
    namesToReceive_.clear();
    packetsReceived_ = packetsSent_ = errorsShown_ = 0;
}

// A length byte belongs to the bytes it came with: whenever they go, it goes,
// so one damaged frame never cuts the frames after it.
void SerialCall::clearReceiveBuffer() {
    receiveBuffer_.clear();
    frameLength_ = 0;
}

// The call opens with a NakPair from this side; the state is then AwaitLogin, and the watchdog
// limits how long the login may take.
void SerialCall::Conectar() {
    Inicializar();
    active_ = true;
    timeoutPending_ = false;
    send(NakPair);
    host_.lockWindow();
    host_.startWatchdog(kWatchdogConnect);
}

// ---------------------------------------------------------------- the step

void SerialCall::step() {
    // The timer stays off during the step, so a message box inside it cannot start a second step.
    // Paths that continue the call switch it on again.
    host_.setStepTimer(false);
    // A tick already queued when the call ended reads nothing and answers nothing.
    if (!active_) return;
    // Makes watchdogFired postpone a time-out that arrives while this step runs.
    inStep_ = true;
    callEnded_ = false;
    // Must run on every way out once inStep_ is set. It clears inStep_ first, or the postponed
    // time-out would only be postponed again.
    const auto finish = [this] {
        inStep_ = false;
        // A call that already ended in this step has nothing left to time out.
        if (timeoutPending_ && !callEnded_) {
            timeoutPending_ = false;
            watchdogFired();
        }
        timeoutPending_ = false;
    };
    try {
        folder_ = callFolder();
        const QString readError = ComRead(port_);
        if (!readError.isEmpty()) host_.showError(readError);
        // After a read error the step goes on with the bytes buffered earlier.
        const QByteArray got = readError.isEmpty() ? ComReceived(port_) : QByteArray();
        // Nothing to do. A filled lastPayload_ prevents this exit, since it may hold a "TX/"
        // request that stepSending must load without further input.
        if (got.isEmpty() && receiveBuffer_.isEmpty() && outgoing_.isEmpty() && lastPayload_.isEmpty()) {
            host_.setStepTimer(true);
            finish();
            return;
        }
        if (!got.isEmpty()) {
            // Received bytes restart the watchdog even when they later fail the check: it measures
            // silence, not progress.
            host_.restartWatchdog();
            for (const QString &p : session::startupParams()) {
                if (p.left(2).toUpper() != QLatin1String("+V")) continue;
                log(" Leido byte: " + decimalList(got));
                log(" Leido string: " + bytesText(got));
            }
            receiveBuffer_ += got;
        }
        bool stepDone = false;
        // Acknowledgement pairs are taken off before the states look at the buffer. SendingFile is
        // left out because stepSending reads its single-byte answers itself.
        if (state_ != CallState::SendingFile && receiveBuffer_.startsWith(AckPair)) {
            receiveBuffer_.remove(0, 2);
            // The clock frame counts as delivered now, and commands are accepted again.
            if (state_ == CallState::ClockSent) state_ = CallState::AwaitCommand;
            errorCount_ = 0;
        }
        if (state_ != CallState::SendingFile && receiveBuffer_.startsWith(NakPair)) {
            clearReceiveBuffer();
            ++errorCount_;
            // Repeats the answer that was not understood. The clock frame is built anew, so the
            // repeat carries the present time.
            if (state_ == CallState::AwaitCommand)
                send(OkFrame);
            else if (state_ == CallState::ClockSent)
                send(clockFrame(now()));
        }
        // The checks run in sequence so that one step can go on: a login may be followed at once
        // by a buffered command, and a "TX/" command by the loading of its file.
        if (state_ == CallState::AwaitLogin) stepAwaitLogin();
        if (!callEnded_ && state_ == CallState::AwaitCommand) stepAwaitCommand();
        if (!callEnded_ && state_ == CallState::SendingFile)
            stepDone = !stepSending();
        else if (!callEnded_ && state_ == CallState::ReceivingFile)
            stepReceiving();
        // The handlers may have ended the call; the timer must then stay off.
        if (callEnded_) {
            finish();
            return;
        }
        // kMaxErrors errors are tolerated and the next one ends the call. Good frames and
        // acknowledgements set the count back to 0. A step that completed a transfer skips the
        // test.
        if (!stepDone && errorCount_ > kMaxErrors) {
            endTooManyErrors();
            finish();
            return;
        }
        // Rearmed last, after the state is settled.
        host_.setStepTimer(true);
    } catch (const std::exception &e) {
        // The controller would wait for an answer that never comes: the call
        // ends now, and the error still reaches the application's handler.
        if (active_ && !callEnded_) {
            const auto *known = dynamic_cast<const YarvoError *>(&e);
            try {
                endWithError(known ? known->message() : QString::fromLocal8Bit(e.what()));
            } catch (...) {
                // The first error is the one reported.
            }
        }
        finish();
        throw;
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void SerialCall::stepAwaitLogin() {
    // An upgrade request before any login is turned into a "TX/" request, which stepSending loads
    // in this same step. No script exists yet, so pendingFirmware_ is empty and the file named
    // "ACTUALIZACION.X19" itself is read.
    if (receiveBuffer_.startsWith(UpgradeRequest)) {
        state_ = CallState::SendingFile;
        receiveBuffer_.remove(0, 3);
        lastPayload_ = "TX/ACTUALIZACION.X19";
        namesToSend_.insert(QStringLiteral("ACTUALIZACION.X19"));
        send(AckPair);
        if (!presentIn(folder_, QStringLiteral("ACTUALIZACION.X19"))) send(QByteArray(1, EOT));
        return;
    }
    // The login is one block of fixed size; a partial block waits for later steps.
    if (receiveBuffer_.size() < kBlockSize) return;
    log(QString::fromUtf8(" Conectándose ..."));
    const QByteArray packet = receiveBuffer_.left(kBlockSize);
    receiveBuffer_.remove(0, kBlockSize);
    if (!checkSerialPacket(packet, false, &lastPayload_)) {
        send(NakPair);
        ++errorCount_;
        clearReceiveBuffer();
        return;
    }
    // Confirms that the block arrived intact. Whether the identification is accepted is decided
    // after it.
    send(AckPair);
    state_ = CallState::LoggedIn;
    controllerId_ = loginControllerId(lastPayload_);
    const bool accepted = controllerIdAccepted(controllerId_);
    log(" Logueo: " + (accepted ? controllerIdDisplay(controllerId_) : bytesText(controllerId_)));
    if (!accepted) {
        // Ends the call, and step then stops at its callEnded_ test.
        endLoginRefused();
        return;
    }
    // The client folder is created after the login is accepted, so a refused controller leaves
    // none behind.
    if (!QDir().mkpath(folder_)) throw FileError(QStringLiteral("No se puede crear la carpeta %1").arg(folder_));
    log(QString::fromUtf8("    ***Conectada al centro de supervisión***"));
    loggedIn_ = true;
    errorCount_ = 0;
    state_ = CallState::AwaitCommand;
    // The same frame is repeated by step when the controller answers it with a NakPair.
    send(OkFrame);
}

// Discards the whole buffer, including bytes that follow the bad frame, because its length can no
// longer be relied on. The repeated frame then starts in an empty buffer.
void SerialCall::failFrame() {
    ++errorCount_;
    send(NakPair);
    clearReceiveBuffer();
}

void SerialCall::stepAwaitCommand() {
    if (frameLength_ == 0 && receiveBuffer_.size() > 2) {
        // A length below the smallest frame (01 02 L checksum) could never be
        // met: the frame has failed, or the call would wait on it for ever.
        if (quint8(receiveBuffer_[2]) < kSmallestFrame) {
            failFrame();
            return;
        }
        // The third byte counts the whole frame, header and checksum included. With a length of 12
        // and 9 bytes received, the length is remembered and the step waits; once 12 are there,
        // the first 12 are taken and the rest begins the next frame.
        frameLength_ = quint8(receiveBuffer_[2]);
    }
    if (frameLength_ == 0 || receiveBuffer_.size() < frameLength_) return;
    const QByteArray packet = receiveBuffer_.left(frameLength_);
    receiveBuffer_.remove(0, frameLength_);
    if (!checkSerialPacket(packet, true, &lastPayload_)) {
        failFrame();
        return;
    }
    // Cleared before the command runs, so the next frame reads its own length.
    frameLength_ = 0;
    // Acknowledges the frame, not the outcome of the command, which is carried out afterwards.
    send(AckPair);
    errorCount_ = 0;
    onCommand();
}

void SerialCall::refuseName(const QString &name) {
    // Only the files this call's script named may be read or written.
    log(" Error: Archivo no solicitado por el guion: " + name, true);
    ++errorCount_;
    // Without this, the refused request would stay behind as pending work. The state remains
    // AwaitCommand.
    lastPayload_.clear();
}

// Commands are matched in upper case, while file names are taken from the payload as received. A
// command that matches none of the cases has been acknowledged and has no further effect.
void SerialCall::onCommand() {
    const QByteArray upper = lastPayload_.toUpper();
    if (upper == "QUIT") {
        endSuccess();
        return;
    }
    // The command speaks from this program's side and the script from the controller's: the line
    // "TX/TRAFICO.TRF" is answered by the command "RX/TRAFICO.TRF". That is why the name is looked
    // up in namesToReceive_.
    if (upper.startsWith("RX/")) {
        const QString name = bytesText(lastPayload_.mid(3));
        if (!namesToReceive_.contains(name.toUpper())) {
            refuseName(name);
            return;
        }
        startReceiving(name);
        host_.startWatchdog(kWatchdogTransfer);
        return;
    }
    if (upper.startsWith("TX/")) {
        const QString name = bytesText(lastPayload_.mid(3));
        // The script itself may be asked for before any names are known, since building it is what
        // fills the two name sets.
        const bool script = upper == "TX/TELESUP.SCR";
        if (!script && !namesToSend_.contains(name.toUpper())) {
            refuseName(name);
            return;
        }
        state_ = CallState::SendingFile;
        // stepSending loads the file when outgoing_ is empty and lastPayload_ still holds the
        // "TX/" request, so the payload is kept here.
        outgoing_.clear();
        if (script) {
            ScriptInputs in;
            in.folder = folder_;
            in.controllerId = controllerId_;
            in.today = now().date();
            in.accumulateTraffic = host_.accumulateTraffic();
            in.receiveTables = host_.receiveTables();
            in.layout = install::ftpLayout();
            // Writes the file that loadOutgoing reads later in this step, so the controller gets
            // the script for this call and not an older one.
            const SessionScript s = writeSessionScript(in);
            for (const ScriptLog &l : s.log) log(l.text, l.red);
            pendingFirmware_ = s.pendingFirmwareFile;
            // Replaces the names of any earlier script. The script's own name is added because
            // none of its lines mentions it, and the controller may ask for it again.
            namesToSend_ = s.namesToSend();
            namesToSend_.insert(QStringLiteral("TELESUP.SCR"));
            namesToReceive_ = s.namesToReceive();
        }
        host_.startWatchdog(kWatchdogTransfer);
        return;
    }
    if (upper.startsWith("SOFT ")) {
        log(" Version soft = " + bytesText(lastPayload_.mid(5)));
        // Applies to traffic received from now on, including later calls that report no version.
        g_trafficExtension = trafficExtensionOf(lastPayload_);
        lastPayload_.clear();
        return;
    }
    if (upper == "SETCLOCK") {
        // Commands are not read in this state; the AckPair handled in step returns it to
        // AwaitCommand.
        state_ = CallState::ClockSent;
        const QDateTime t = now();
        log(" Enviando " + t.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")));
        send(clockFrame(t));
    }
}

// ---------------------------------------------------------------- receiving

void SerialCall::startReceiving(const QString &name) {
    // What the program creates uses one spelling: the script's.
    incomingName_ = name.toUpper();
    // The script asks for "TABLAS", which is stored with an extension.
    if (incomingName_ == QLatin1String("TABLAS")) incomingName_ += ".TBL";
    state_ = CallState::ReceivingFile;
    lastPayload_.clear();
    incoming_.clear();
    // No block number equals -1, so the first block is taken as new whatever its number.
    lastGoodBlock_ = -1;
    errorCount_ = 0;
    const QString ext = trafficExtension();
    // With the extension "XYZ", "TRAFICO.TRF" becomes "TRAFICO.XYZ". Other files keep their own
    // extension.
    if (QFileInfo(incomingName_).suffix().compare("TRF", Qt::CaseInsensitive) == 0 &&
        ext.compare("TRF", Qt::CaseInsensitive) != 0)
        incomingName_ = incomingName_.left(incomingName_.indexOf('.') + 1) + ext;
    log(" Recepcion :" + incomingName_);
    // Leftover bytes must go before the first block is asked for, or they would shift its start.
    clearReceiveBuffer();
    send(QByteArray(1, NAK));
}

void SerialCall::stepReceiving() {
    // The sender has to wait for an answer after each block, because the whole buffer is cleared
    // once a block has been judged.
    if (receiveBuffer_.size() >= kBlockSize) {
        QByteArray data;
        if (!checkSerialPacket(receiveBuffer_.left(kBlockSize), false, &data)) {
            send(QByteArray(1, NAK));
            ++errorCount_;
            ++errorsShown_;
            clearReceiveBuffer();
            showCounts();
            return;
        }
        const int number = quint8(receiveBuffer_[1]);
        // The panel shows the block's own number, one byte, so it starts over after 255.
        packetsReceived_ = number;
        // A block sent again because our acknowledgement was lost is not appended twice.
        if (number != lastGoodBlock_) incoming_ += data;
        lastGoodBlock_ = number;
        errorCount_ = 0;
        clearReceiveBuffer();
        showCounts();
        send(QByteArray(1, ACK));
        return;
    }
    // Anything but a single EOT is treated as part of a block still arriving, and the step waits.
    if (receiveBuffer_ != QByteArray(1, EOT)) return;
    errorsShown_ = 0;
    showCounts();
    // A transfer without data creates no file but is acknowledged like any other.
    if (!incoming_.isEmpty()) {
        const QString ext = trafficExtension();
        QString stored = incomingName_;
        if (QFileInfo(stored).suffix().compare("TRF", Qt::CaseInsensitive) == 0)
            stored = stored.left(stored.indexOf('.') + 1) + ext;
        // Traffic gets a name built from the present time and the extension. The prefix is
        // compared with the current extension, so this follows the replacement above.
        if (stored.compare("TRAFICO." + ext, Qt::CaseInsensitive) == 0) stored = TrafficFileName(now(), ext);
        qsizetype end = incoming_.size();
        while (end > 0 && incoming_[end - 1] == PAD) --end;
        const bool image = stored.compare("CONFIGURACION", Qt::CaseInsensitive) == 0;
        // A cut image never replaces the stored one: the merge could not use
        // it and the controller's own values would be lost with the old image.
        if (image && end < equipment::kRows06)
            throw YarvoError(
                QStringLiteral("La configuración recibida del equipo está incompleta (%1 bytes)").arg(end));
        log(QString::fromUtf8(" se creará : ") + folder_ + stored);
        // Written before the final ACK: if the write throws, the controller never hears that the
        // file was accepted, and the call ends. The configuration image is readable by its owner
        // only.
        writeFileAtomic(resolveNoCase(folder_, stored), incoming_.left(end),
                        image ? FileMode::OwnerOnly : FileMode::Normal);
        log(" Recepcion correcta!!");
    }
    incoming_.clear();
    state_ = CallState::AwaitCommand;
    clearReceiveBuffer();
    errorCount_ = 0;
    send(QByteArray(1, ACK));
    host_.startWatchdog(kWatchdogAfterTransfer);
}

// ---------------------------------------------------------------- sending

void SerialCall::loadOutgoing() {
    // The requested name appears in the log, while fileName is the file actually read; they differ
    // for firmware and for "PARAMET.DAT".
    const QString requested = bytesText(lastPayload_.mid(3));
    const QString upper = requested.toUpper();
    QString fileName = requested;
    const bool firmware = upper == QLatin1String("ACTUALIZACION.X19");
    // The script names the firmware by a fixed name; the dated file chosen for this call is sent
    // in its place.
    if (firmware && !pendingFirmware_.isEmpty()) fileName = pendingFirmware_;
    // Only the name written exactly so is decoded before it goes out.
    if (requested == QLatin1String("PARAMET.DAT")) {
        const QByteArray plain =
            equipment::unscrambleTbl(readWholeFile(resolveNoCase(folder_, QStringLiteral("PARAMET.DAT"))));
        // A decoded working copy, deleted again below once its bytes are in memory. The scrambled
        // original is not changed.
        writeFileAtomic(resolveNoCase(folder_, QStringLiteral("PARAMET")), plain);
        fileName = QStringLiteral("PARAMET");
    }
    log(" Archivo a enviar: " + folder_ + (firmware ? fileName : requested));
    // Rewrites the stored image, so it has to run before the file is read.
    if (upper == QLatin1String("CONFIGURACION")) cargar_nueva_configuracion();
    QByteArray data = readWholeFile(resolveNoCase(folder_, fileName));
    if (upper == QLatin1String("BASE.TXT")) {
        // Line breaks are stripped, and the text goes out as one continuous run.
        data.replace("\r", "");
        data.replace("\n", "");
    }
    outgoing_ = data;
    blockNumber_ = 1;
    // Loading sends nothing. The first block goes out when the controller's starting byte reaches
    // stepSending.
    anythingSent_ = false;
    log(firmware ? " Enviando: " + fileName : " Enviando " + requested);
    removeIfPresent(folder_, QStringLiteral("PARAMET"));
    // Must be cleared, or stepSending would load the file again as soon as outgoing_ ran empty,
    // and the EOT would never go out.
    lastPayload_.clear();
    clearReceiveBuffer();
}

// The block stays at the front of outgoing_ until it is acknowledged, so a repeat sends the same
// number and the same bytes.
void SerialCall::sendBlockInFlight() { send(fileBlock(blockNumber_, outgoing_.left(kBlockData))); }

bool SerialCall::stepSending() {
    if (lastPayload_.toUpper().startsWith("TX/") && outgoing_.isEmpty()) {
        loadOutgoing();
        return true;
    }
    // The controller sets the pace: without a byte from it, nothing is sent.
    if (receiveBuffer_.isEmpty()) return true;
    // A byte other than ACK asks for the current piece, be it the first block or a repeat. The
    // opening request therefore counts as an error too, until the next ACK clears the count.
    if (receiveBuffer_[0] != ACK) {
        clearReceiveBuffer();
        ++errorCount_;
        // With no data left, the piece awaiting an answer is the EOT. An empty file comes here at
        // its first request.
        if (outgoing_.isEmpty()) {
            ++errorsShown_;
            send(QByteArray(1, EOT));
        } else {
            sendBlockInFlight();
        }
        anythingSent_ = true;
        showCounts();
        return true;
    }
    receiveBuffer_.remove(0, 1);
    // An acknowledgement before anything went out acknowledges nothing.
    if (!anythingSent_) return true;
    errorCount_ = 0;
    // A file of two and a half blocks takes four acknowledgements: the first two bring the next
    // block, the third empties outgoing_ and brings the EOT, and the fourth finds it empty and
    // finishes. packetsSent_ then stands at 4, the EOT included.
    ++blockNumber_;  // 0 after 255
    ++packetsSent_;
    showCounts();
    if (outgoing_.isEmpty()) {
        log(" Envio correcto!!");
        // The firmware asked for with "@@@" goes out before any login: after
        // it the controller must still log in before a command is served.
        if (!loggedIn_) namesToSend_.clear();
        state_ = loggedIn_ ? CallState::AwaitCommand : CallState::AwaitLogin;
        host_.startWatchdog(kWatchdogAfterTransfer);
        host_.setStepTimer(true);
        // Tells step that the transfer is complete, so its error limit is not tested this time.
        return false;
    }
    outgoing_.remove(0, kBlockData);
    if (outgoing_.isEmpty())
        send(QByteArray(1, EOT));
    else
        sendBlockInFlight();
    return true;
}

// ---------------------------------------------------------------- merge

void SerialCall::cargar_nueva_configuracion() {
    const QString folder = clientFolderPath(officeOf(host_.equipmentClientNumberText()));
    // Runs before "CONFIGURACION.NEW" is looked for, so the check below sees the folder as the
    // save left it.
    if (!pendingFirmware_.isEmpty() && presentIn(folder, QStringLiteral("CONFIGURACION"))) host_.resaveClient();
    // Without prepared values the stored image goes out unchanged.
    if (!presentIn(folder, QStringLiteral("CONFIGURACION.NEW"))) return;
    const QByteArray prepared = readWholeFile(resolveNoCase(folder, QStringLiteral("CONFIGURACION.NEW")));
    const QString receivedPath = resolveNoCase(folder, QStringLiteral("CONFIGURACION"));
    // A missing image counts as empty, and the merge then works from the prepared one with no
    // received data.
    const QByteArray received = QFileInfo(receivedPath).isFile() ? readWholeFile(receivedPath) : QByteArray();
    // Old copies are removed in any case, so "1" and "2" never belong to an earlier merge. In
    // verbose mode they hold the image before and after it.
    removeIfPresent(folder, QStringLiteral("1"));
    removeIfPresent(folder, QStringLiteral("2"));
    const bool keepCopies = verbose();
    if (keepCopies && QFileInfo(receivedPath).isFile())
        writeFileAtomic(resolveNoCase(folder, QStringLiteral("1")), received, FileMode::OwnerOnly);
    const QByteArray merged =
        equipment::mergeReceivedImage(prepared, received,
                                      controllerId_ == kKtr730Id ? equipment::ControllerId::Ktr730
                                                                 : equipment::ControllerId::Other);
    // Takes the place of the received image under the same name. "CONFIGURACION.NEW" is kept until
    // endSuccess, so after a broken call the next one can try again.
    writeFileAtomic(receivedPath, merged, FileMode::OwnerOnly);
    if (keepCopies) writeFileAtomic(resolveNoCase(folder, QStringLiteral("2")), merged, FileMode::OwnerOnly);
}

// ---------------------------------------------------------------- ends

void SerialCall::endSuccess() {
    callEnded_ = true;
    // The prepared values are dropped on a QUIT, not on the other ends of a call.
    removeIfPresent(folder_, QStringLiteral("CONFIGURACION.NEW"));
    // The file is renamed so the next call does not find it and send it again, for example to
    // "UP15032024134530BASE.TXT". With an upgrade pending the script left it out, so it keeps its
    // name.
    if (presentIn(folder_, QStringLiteral("BASE.TXT")) && pendingFirmware_.isEmpty()) {
        const QString from = resolveNoCase(folder_, QStringLiteral("BASE.TXT"));
        const QString to = folder_ + "UP" + now().toString(QStringLiteral("ddMMyyyyHHmmss")) + "BASE.TXT";
        // The rename does not overwrite an existing file, so a namesake goes first.
        QFile::remove(to);
        if (!QFile::rename(from, to)) throw FileError(QStringLiteral("No se puede renombrar %1").arg(from));
    }
    host_.showClient();
    log(QString::fromUtf8(" supervisón terminada con exito!!"));
    host_.logLine(kStars, false);
    finishCall();
}

void SerialCall::endLoginRefused() {
    log(QString::fromUtf8(" Error: Abortando conexión (Login Erroneo)"), true);
    // Sent while the port is still open; finishCall closes it after the pause.
    send(CancelSequence);
    finishCall();
}

void SerialCall::watchdogFired() {
    // A time-out that arrives after the call has ended changes nothing.
    if (!active_) return;
    // A watchdog that fires while a step waits in a message box ends the call
    // once that step is over, not in its middle.
    if (inStep_) {
        timeoutPending_ = true;
        return;
    }
    endTimeOut();
}

// Every end of a call: both timers stop first, so no step or time-out runs
// during the pause; the last bytes get the pause to leave; the window comes
// back as "Conectar" found it; the port closes, so nothing more is read or
// answered until the next "Conectar".
void SerialCall::finishCall() {
    // callEnded_ makes the running step leave at its next test, while active_ turns away ticks and
    // time-outs that come later.
    callEnded_ = true;
    active_ = false;
    timeoutPending_ = false;
    host_.setStepTimer(false);
    host_.stopWatchdog();
    // The rest follows the pause, run by a timer: nothing the operator does
    // runs inside it, and the window stays locked until then.
    host_.pause(1000, [this] {
        host_.restoreWindow();
        for (int p = kFirstPort; p <= kLastPort; ++p) ComClose(p);
        resetCallVariables();
    });
}

void SerialCall::endTimeOut() {
    send(CancelSequence);
    log(QString::fromUtf8(" Error: Abortando conexión (Time Out)"));
    finishCall();
}

// Called from the exception handler of step, which rethrows the original error afterwards.
void SerialCall::endWithError(const QString &message) {
    log(QString::fromUtf8(" Error: Abortando conexión (") + message + ")", true);
    send(CancelSequence);
    finishCall();
}

void SerialCall::endTooManyErrors() {
    log(QString::fromUtf8(" Error: Abortando conexión (Maximo Errores)"), true);
    send(CancelSequence);
    finishCall();
}

}  // namespace yarvo::serial
