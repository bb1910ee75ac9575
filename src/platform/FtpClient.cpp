#include "platform/FtpClient.h"

#include <curl/curl.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "platform/Errors.h"

namespace yarvo {

namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

void ensureCurlGlobal() { static CurlGlobal once; }

// One command sent on the control connection and the reply lines it got.
struct Exchange {
    QString command;    // as sent, password masked; empty for the greeting
    QStringList lines;  // reply lines in order
    int code = 0;       // code of the final reply line, 0 while none came
    QString replyText() const { return lines.join(QStringLiteral("<EOL>")); }
};

bool hasLineBreak(const QString &s) {
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
}

enum class Kind { Info, Download, Upload, List };

// Writes all of data to the device. A write that the disk stops part way (a
// full disk, a file size limit) comes back from Qt's file engine as the
// bytes written, its errno dropped, and the device then says only "Unknown
// error". As after any short write, the rest is written again: that attempt
// meets the condition at once and keeps the system's reason. False when a
// second attempt in a row fails.
bool writeWhole(QIODevice &device, const char *data, qint64 size) {
    qint64 done = 0;
    bool failedBefore = false;
    while (done < size) {
        const qint64 n = device.write(data + done, size - done);
        if (n > 0) {
            done += n;
            failedBefore = false;
        } else if (std::exchange(failedBefore, true)) {
            return false;
        }
    }
    return true;
}

// A file's buffered tail, written the same way: a second flush gives the
// reason that a first one cut short lost.
bool flushWhole(QIODevice &device) {
    auto *file = qobject_cast<QFileDevice *>(&device);
    return !file || file->flush() || file->flush();
}

}  // namespace

qint64 downloadLimit(qint64 announced, qint64 margin, qint64 cap) {
    cap = std::max<qint64>(cap, 0);
    if (announced < 0 || announced >= cap) return cap;
    // announced < cap: the room left cannot overflow.
    return announced + std::clamp<qint64>(margin, 0, cap - announced);
}

QString parsePwdReply(const QString &replyText) {
    const qsizetype first = replyText.indexOf(QLatin1Char('"'));
    if (first < 0) return replyText.mid(replyText.indexOf(QLatin1Char(' ')) + 1).trimmed();
    // A quote inside the name is written twice.
    QString folder;
    for (qsizetype i = first + 1; i < replyText.size(); ++i) {
        const QChar c = replyText.at(i);
        if (c == QLatin1Char('"')) {
            if (i + 1 < replyText.size() && replyText.at(i + 1) == QLatin1Char('"')) {
                folder += c;
                ++i;
                continue;
            }
            break;
        }
        folder += c;
    }
    return folder;
}

struct FtpClient::Impl {
    FtpOptions options;
    FtpEvents events;

    CURLM *multi = nullptr;
    CURL *easy = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};

    QString host;
    int port = 21;
    QByteArray user;
    QByteArray password;

    bool connected = false;
    bool connecting = false;
    bool busy = false;
    // Set from another thread to stop the request in progress; checked in
    // every wait step.
    std::atomic<bool> abortRequested{false};
    // Set from another thread: every request fails at once until cleared.
    std::atomic<bool> cancelled{false};
    bool closeWhenIdle = false;
    bool imageTypeInForce = false;
    curl_socket_t controlSocket = CURL_SOCKET_BAD;

    // State of the call in progress.
    QList<Exchange> transcript;
    Kind kind = Kind::Info;
    QIODevice *file = nullptr;
    QByteArray listData;
    qint64 lastReported = -1;
    bool writeFailed = false;
    bool passive = false;
    bool append = false;
    // Limits of the transfer in progress and what ended it early.
    qint64 maxBytes = -1;
    qint64 received = 0;
    int timeLimitMs = -1;  // longest wait for data, from the start or the last data
    QElapsedTimer sinceData;
    // The least average rate, measured in periods from the first data on.
    FtpMinimumRate minRate;
    QElapsedTimer ratePeriod;   // invalid until data came
    qint64 ratePeriodFrom = 0;  // bytes received when the period began
    // A listing cut at maxBytes keeps what came within it (keepCutListing);
    // listingCut tells that it was cut there.
    bool keepCutListing = false;
    bool listingCut = false;
    QString failText;  // set by a callback that stopped the request
    curl_socket_t dataSocket = CURL_SOCKET_BAD;
    QString folder;              // last absolute CWD while connected
    QStringList refusedFolders;  // absolute CWDs refused on this connection
    // An event handler that threw inside a libcurl callback: the request is
    // stopped and the error raised once libcurl has returned.
    std::exception_ptr handlerError;
    bool inCurl = false;

    ~Impl() { teardown(); }

    void teardown() {
        folder.clear();
        refusedFolders.clear();
        if (easy) {
            if (multi) curl_multi_remove_handle(multi, easy);
            curl_easy_cleanup(easy);
            easy = nullptr;
        }
        if (multi) {
            curl_multi_cleanup(multi);
            multi = nullptr;
        }
        controlSocket = CURL_SOCKET_BAD;
    }

    template <typename F>
    void fire(F &&call) {
        if (!inCurl) {
            call();
            return;
        }
        try {
            call();
        } catch (...) {
            if (!handlerError) handlerError = std::current_exception();
            abortRequested = true;
        }
    }

    void emitStatus(const QString &text) {
        if (events.status) fire([&] { events.status(text); });
    }
    void emitLine(const QString &text) {
        if (events.protocolLine) fire([&] { events.protocolLine(text); });
    }

    // The control connection went down: state first, then the events, so a
    // handler that asks sees the client down.
    void markDown() {
        if (!connected) return;
        connected = false;
        imageTypeInForce = false;
        folder.clear();
        refusedFolders.clear();
        // The client is down whatever a handler says: the disconnected event
        // always follows.
        try {
            emitLine(QStringLiteral("Disconnected."));
        } catch (...) {
        }
        if (events.disconnected) fire([&] { events.disconnected(); });
    }

    void markUp() {
        if (connected) return;
        connected = true;
        if (events.connected) fire([&] { events.connected(); });
        emitLine(QStringLiteral("Connected."));
    }

    // The server closed the connection while we were idle.
    bool socketAlive() const {
        if (controlSocket == CURL_SOCKET_BAD) return false;
        char c;
        const ssize_t n = ::recv(controlSocket, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) return true;
        if (n == 0) return false;
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    }

    static int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *user) {
        auto *self = static_cast<Impl *>(user);
        if (type != CURLINFO_HEADER_IN && type != CURLINFO_HEADER_OUT) return 0;
        QString text = QString::fromLatin1(data, qsizetype(size));
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\r'))) text.chop(1);
        if (type == CURLINFO_HEADER_OUT) {
            if (text.startsWith(QLatin1String("PASS"), Qt::CaseInsensitive)) text = QStringLiteral("PASS ***");
            text.replace(QLatin1String("\r\n"), QLatin1String("<EOL>"));
            text.replace(QLatin1Char('\r'), QLatin1String("<EOL>"));
            text.replace(QLatin1Char('\n'), QLatin1String("<EOL>"));
            Exchange e;
            e.command = text;
            self->transcript.append(e);
            self->emitLine(QStringLiteral("Sent: ") + text);
            return 0;
        }
        // The greeting is the first sign of a live connection.
        if (self->connecting && !self->connected) self->markUp();
        if (self->transcript.isEmpty()) self->transcript.append(Exchange{});
        Exchange &e = self->transcript.last();
        e.lines.append(text);
        if (text.size() >= 3 && text.at(0).isDigit() && text.at(1).isDigit() && text.at(2).isDigit() &&
            (text.size() == 3 || text.at(3) == QLatin1Char(' ')))
            e.code = text.left(3).toInt();
        QString shown = text;
        shown.replace(QLatin1Char('\r'), QLatin1String("<EOL>"));
        shown.replace(QLatin1Char('\n'), QLatin1String("<EOL>"));
        self->emitLine(QStringLiteral("Recv: ") + shown);
        return 0;
    }

    static bool readable(curl_socket_t s, int ms) {
        pollfd p{s, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }

    // Waits for the server's reply on the control connection in 50 ms steps,
    // so a stop from another thread is seen at once. For an upload the data socket is
    // watched: the wait goes on while its bytes still move (the server reads
    // slowly) and gives up only after responseTimeoutMs without movement.
    // False when the wait gave up or was aborted.
    bool awaitReply(curl_socket_t watched) {
        if (controlSocket == CURL_SOCKET_BAD) return true;
        QElapsedTimer still;
        still.start();
        int lastQueued = -1;
        while (!readable(controlSocket, 50)) {
            if (abortRequested) return false;
            bool moving = false;
            if (watched != CURL_SOCKET_BAD) {
                // Bytes of ours the server has not acknowledged yet: they move
                // as the server reads.
                int queued = 0;
                if (::ioctl(watched, SIOCOUTQ, &queued) == 0 && queued != lastQueued) {
                    moving = lastQueued >= 0 || queued > 0;
                    lastQueued = queued;
                }
                // All acknowledged: window updates show the server reading
                // what it holds. (With bytes queued, acknowledgements may be
                // mere answers to zero-window probes.)
                tcp_info info{};
                socklen_t len = sizeof info;
                if (lastQueued == 0 && ::getsockopt(watched, IPPROTO_TCP, TCP_INFO, &info, &len) == 0 &&
                    info.tcpi_last_ack_recv < 200)
                    moving = true;
            }
            // Once our side holds nothing unacknowledged the server may still
            // be reading what it received: that wait has a bound of its own.
            const int limit = watched != CURL_SOCKET_BAD && lastQueued == 0
                                  ? std::max(options.finalReplyTimeoutMs, options.responseTimeoutMs)
                                  : options.responseTimeoutMs;
            if (moving)
                still.restart();
            else if (still.elapsed() > limit) {
                failText = QStringLiteral("Sin datos ni respuesta del servidor durante %1 s.").arg(limit / 1000.0);
                return false;
            }
        }
        return true;
    }

    static int onSockopt(void *user, curl_socket_t s, curlsocktype purpose) {
        auto *self = static_cast<Impl *>(user);
        // The accepted data connection of active mode, or the connection a
        // passive transfer opens beside the control connection.
        if (purpose == CURLSOCKTYPE_ACCEPT || (!self->connecting && self->kind != Kind::Info)) self->dataSocket = s;
        return CURL_SOCKOPT_OK;
    }

    static size_t onWrite(char *ptr, size_t size, size_t nmemb, void *user) {
        auto *self = static_cast<Impl *>(user);
        const size_t n = size * nmemb;
        self->received += qint64(n);
        if (n > 0) {
            self->sinceData.restart();
            if (!self->ratePeriod.isValid()) {
                self->ratePeriod.start();
                self->ratePeriodFrom = self->received - qint64(n);
            }
        }
        if (self->maxBytes >= 0 && self->received > self->maxBytes) {
            if (self->kind == Kind::List && self->keepCutListing) {
                self->listData.append(ptr, qsizetype(n) - qsizetype(self->received - self->maxBytes));
                self->listingCut = true;
            }
            self->failText = QStringLiteral("Transferencia detenida: más de %1 bytes.").arg(self->maxBytes);
            return 0;
        }
        if (self->kind == Kind::List) {
            self->listData.append(ptr, qsizetype(n));
            return n;
        }
        if (!self->file || !writeWhole(*self->file, ptr, qint64(n))) {
            self->writeFailed = true;
            return 0;
        }
        return n;
    }

    static size_t onRead(char *buffer, size_t size, size_t nitems, void *user) {
        auto *self = static_cast<Impl *>(user);
        if (!self->file) return CURL_READFUNC_ABORT;
        const qint64 n = self->file->read(buffer, qint64(size * nitems));
        if (n < 0) return CURL_READFUNC_ABORT;
        if (n == 0 && self->dataSocket != CURL_SOCKET_BAD) {
            // Everything sent lies in the socket buffers now. libcurl's own
            // wait for the final reply would give up while a slow server
            // still reads, and sees a stop only once a second: end the data
            // here and wait for that reply ourselves.
            ::shutdown(self->dataSocket, SHUT_WR);
            const bool replied = self->awaitReply(self->dataSocket);
            if (!replied) return CURL_READFUNC_ABORT;
        }
        return size_t(n);
    }

    static int onProgress(void *user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow) {
        auto *self = static_cast<Impl *>(user);
        if (self->abortRequested || !self->failText.isEmpty()) return 1;
        if (self->timeLimitMs >= 0 && self->sinceData.elapsed() > self->timeLimitMs) {
            self->failText = QStringLiteral("Transferencia detenida: sin datos durante más de %1 s.")
                                 .arg(self->timeLimitMs / 1000.0);
            return 1;
        }
        // Each period must bring its share: a server that trickles its data
        // never holds a transfer longer than its size at the least rate.
        const FtpMinimumRate &rate = self->minRate;
        if (rate.bytesPerSecond > 0 && rate.seconds > 0 && self->ratePeriod.isValid() &&
            self->ratePeriod.elapsed() >= qint64(rate.seconds) * 1000) {
            if (self->received - self->ratePeriodFrom < rate.bytesPerSecond * rate.seconds) {
                self->failText = QStringLiteral("Transferencia detenida: menos de %1 bytes por segundo durante %2 s.")
                                     .arg(rate.bytesPerSecond)
                                     .arg(rate.seconds);
                return 1;
            }
            self->ratePeriodFrom = self->received;
            self->ratePeriod.restart();
        }
        if (self->kind != Kind::Info) {
            const qint64 now = self->kind == Kind::Upload ? qint64(ulnow) : qint64(dlnow);
            if (now != self->lastReported) {
                self->lastReported = now;
                if (self->events.work) self->fire([&] { self->events.work(now); });
            }
        }
        return self->abortRequested ? 1 : 0;
    }

    QByteArray baseUrl() const {
        QString h = host;
        if (h.contains(QLatin1Char(':'))) h = QLatin1Char('[') + h + QLatin1Char(']');
        return "ftp://" + h.toUtf8() + ":" + QByteArray::number(port) + "/";
    }

    // Relative URLs: with the "no CWD" method libcurl sends the name as it
    // stands, so it is taken from the folder our own CWD chose.
    QByteArray urlFor(const QString &name) const { return baseUrl() + QUrl::toPercentEncoding(name, "/"); }

    void setCommonOptions(const QByteArray &url, const QStringList &quotes, curl_slist **quoteList) {
        curl_easy_reset(easy);
        curl_easy_setopt(easy, CURLOPT_URL, url.constData());
        curl_easy_setopt(easy, CURLOPT_USERNAME, user.constData());
        curl_easy_setopt(easy, CURLOPT_PASSWORD, password.constData());
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, long(CURLFTPMETHOD_NOCWD));
        // Active mode sends PORT; passive (NULL port) is asked per listing.
        curl_easy_setopt(easy, CURLOPT_FTPPORT, passive ? nullptr : "-");
        curl_easy_setopt(easy, CURLOPT_FTP_USE_EPRT, 0L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutMs));
        const long responseSeconds = std::max(1L, long((options.responseTimeoutMs + 999) / 1000));
        curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, responseSeconds);
        curl_easy_setopt(easy, CURLOPT_ACCEPTTIMEOUT_MS, long(options.responseTimeoutMs));
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, responseSeconds);
        if (options.maxSendBytesPerSecond > 0)
            curl_easy_setopt(easy, CURLOPT_MAX_SEND_SPEED_LARGE, curl_off_t(options.maxSendBytesPerSecond));
        curl_easy_setopt(easy, CURLOPT_VERBOSE, 1L);
        curl_easy_setopt(easy, CURLOPT_DEBUGFUNCTION, &Impl::onDebug);
        curl_easy_setopt(easy, CURLOPT_DEBUGDATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Impl::onProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::onWrite);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &Impl::onRead);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_TCP_NODELAY, 1L);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTFUNCTION, &Impl::onSockopt);
        curl_easy_setopt(easy, CURLOPT_SOCKOPTDATA, this);
        *quoteList = nullptr;
        for (const QString &q : quotes) *quoteList = curl_slist_append(*quoteList, ("*" + q.toLatin1()).constData());
        if (*quoteList) curl_easy_setopt(easy, CURLOPT_QUOTE, *quoteList);
    }

    // The server's refusal as it gave it; without one, what failed on our
    // side. libcurl's error buffer is left out: it keeps the first line
    // libcurl wrote during the request, often an internal step it went past
    // (a local address it could not print), not why the request failed.
    FtpError errorFor(CURLcode rc) const {
        int replyCode = 0;
        QString reply;
        for (qsizetype i = transcript.size() - 1; i >= 0; --i) {
            if (transcript[i].code != 0) {
                replyCode = transcript[i].code;
                reply = transcript[i].replyText();
                break;
            }
        }
        long osErrno = 0;
        if (easy) curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
        QString message;
        if (replyCode >= 400) {
            message = reply;
        } else {
            message = QString::fromLatin1(curl_easy_strerror(rc));
            if (osErrno != 0) message += QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(int(osErrno)));
        }
        const ErrorKind errorKind = osErrno == ECONNRESET ? ErrorKind::ConnectionReset : ErrorKind::General;
        return FtpError(message, int(rc), replyCode, errorKind);
    }

    FtpError localWriteError() const {
        QString why = file ? file->errorString() : QString();
        return FtpError(QStringLiteral("No se puede escribir el archivo local") +
                        (why.isEmpty() ? QString() : QStringLiteral(": ") + why) + QLatin1Char('.'));
    }

    void checkUsable() {
        if (cancelled) throw FtpError(QStringLiteral("Operación cancelada."), int(CURLE_ABORTED_BY_CALLBACK));
        if (busy) throw FtpError(QStringLiteral("El cliente FTP está ocupado."));
        if (connecting) return;
        if (!connected || !easy) throw FtpError(QStringLiteral("No hay conexión."));
        if (!socketAlive()) {
            teardown();
            markDown();
            throw FtpError(QStringLiteral("El servidor cerró la conexión."));
        }
    }

    // Runs one libcurl request to its end, waiting in 50 ms steps and letting
    // the windows work in between. Throws FtpError on failure.
    void run(const QByteArray &url, const QStringList &quotes) {
        checkUsable();
        curl_slist *quoteList = nullptr;
        setCommonOptions(url, quotes, &quoteList);
        switch (kind) {
        case Kind::Info: curl_easy_setopt(easy, CURLOPT_NOBODY, 1L); break;
        case Kind::Download:
            // Read until the server ends the data: no SIZE asked first, so a
            // wrong answer never makes a partial file look whole.
            curl_easy_setopt(easy, CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
            break;
        case Kind::List: break;
        case Kind::Upload:
            // No announced size: the end of the data is the read callback's
            // end of file, where the final reply is awaited.
            curl_easy_setopt(easy, CURLOPT_UPLOAD, 1L);
            curl_easy_setopt(easy, CURLOPT_APPEND, append ? 1L : 0L);
            break;
        }
        if (kind == Kind::Info || kind == Kind::Upload) {
            maxBytes = -1;
            timeLimitMs = -1;
            minRate = {};
        }
        if (kind != Kind::List) keepCutListing = false;
        transcript.clear();
        received = 0;
        ratePeriod.invalidate();
        ratePeriodFrom = 0;
        listingCut = false;
        failText.clear();
        dataSocket = CURL_SOCKET_BAD;
        sinceData.start();
        errorBuffer[0] = 0;
        lastReported = -1;
        writeFailed = false;
        busy = true;
        abortRequested = cancelled.load();
        handlerError = nullptr;

        CURLcode result = CURLE_OK;
        bool done = false;
        curl_multi_add_handle(multi, easy);
        while (!done) {
            int running = 0;
            inCurl = true;
            curl_multi_perform(multi, &running);
            inCurl = false;
            int left = 0;
            while (CURLMsg *msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                    result = msg->data.result;
                    done = true;
                }
            }
            if (done) break;
            if (abortRequested) {
                result = CURLE_ABORTED_BY_CALLBACK;
                break;
            }
            curl_multi_poll(multi, nullptr, 0, 50, nullptr);
        }
        curl_socket_t sock = CURL_SOCKET_BAD;
        if (done) curl_easy_getinfo(easy, CURLINFO_ACTIVESOCKET, &sock);
        curl_multi_remove_handle(multi, easy);
        busy = false;
        if (quoteList) {
            curl_easy_setopt(easy, CURLOPT_QUOTE, nullptr);
            curl_slist_free_all(quoteList);
        }
        controlSocket = sock;
        dataSocket = CURL_SOCKET_BAD;
        maxBytes = -1;
        timeLimitMs = -1;
        minRate = {};
        keepCutListing = false;

        if (!failText.isEmpty() && !abortRequested && !closeWhenIdle) {
            // A limit of ours stopped the request: the connection is in an
            // unknown state and goes down with it.
            teardown();
            markDown();
            if (handlerError) {
                listingCut = false;
                std::rethrow_exception(std::exchange(handlerError, nullptr));
            }
            throw FtpError(failText, int(result));
        }
        listingCut = false;
        if (abortRequested || closeWhenIdle) {
            abortRequested = cancelled.load();
            closeWhenIdle = false;
            teardown();
            markDown();
            if (handlerError) std::rethrow_exception(std::exchange(handlerError, nullptr));
            throw FtpError(QStringLiteral("Operación cancelada."), int(CURLE_ABORTED_BY_CALLBACK));
        }
        if (result != CURLE_OK) {
            // A local file that could not take the data: that is the reason,
            // not libcurl's word for it.
            FtpError error = writeFailed ? localWriteError() : errorFor(result);
            if (controlSocket == CURL_SOCKET_BAD) {
                // libcurl dropped the connection with the error.
                teardown();
                markDown();
            }
            throw error;
        }
        if (writeFailed) throw localWriteError();
    }

    // Runs quote commands; returns the exchange of each, in order. With
    // failure given, a failed request is reported there instead of thrown,
    // with the exchanges that did come.
    QList<Exchange> commands(const QStringList &cmds, std::exception_ptr *failure = nullptr) {
        for (const QString &c : cmds)
            if (hasLineBreak(c))
                throw FtpError(QStringLiteral("Nombre no válido: ") +
                               QString(c)
                                   .replace(QLatin1Char('\r'), QLatin1Char(' '))
                                   .replace(QLatin1Char('\n'), QLatin1Char(' ')));
        QStringList all = cmds;
        const bool restoreType = !imageTypeInForce;
        if (restoreType) all.prepend(QStringLiteral("TYPE I"));
        kind = Kind::Info;
        transcript.clear();
        try {
            run(baseUrl(), all);
        } catch (...) {
            if (!failure) throw;
            *failure = std::current_exception();
        }
        QList<Exchange> replies;
        qsizetype from = 0;
        for (const QString &c : all) {
            const QString expect = c.section(QLatin1Char(' '), 0, 0).toUpper();
            Exchange found;
            for (qsizetype i = from; i < transcript.size(); ++i) {
                if (transcript[i].command.section(QLatin1Char(' '), 0, 0).toUpper() == expect) {
                    found = transcript[i];
                    from = i + 1;
                    break;
                }
            }
            replies.append(found);
        }
        if (restoreType) {
            if (replies.first().code > 0 && replies.first().code < 400) imageTypeInForce = true;
            replies.removeFirst();
        }
        return replies;
    }

    Exchange command(const QString &cmd) { return commands({cmd}).first(); }

    // One command per name, sent in one go; a failed request leaves the
    // names it did not reach without a reply (code 0).
    QList<Exchange> eachName(const QString &verb, const QStringList &names) {
        QStringList cmds;
        for (const QString &name : names) {
            checkName(name);
            cmds << verb + name;
        }
        std::exception_ptr failure;
        return commands(cmds, &failure);
    }

    // The size a SIZE exchange answered; -1 for any other answer.
    static qint64 sizeOf(const Exchange &e) {
        if (e.code != 213 || e.lines.isEmpty()) return -1;
        bool ok = false;
        const qint64 n = e.lines.last().mid(4).trimmed().toLongLong(&ok);
        return ok ? n : -1;
    }

    static void requireOk(const Exchange &e) {
        if (e.code == 0) throw FtpError(QStringLiteral("Sin respuesta a ") + e.command);
        if (e.code >= 400) throw FtpError(e.replyText(), 0, e.code);
    }

    static void checkName(const QString &name) {
        if (name.isEmpty() || hasLineBreak(name)) throw FtpError(QStringLiteral("Nombre no válido."));
    }

    void beginTransfer(qint64 announced) {
        if (events.workBegin) events.workBegin(announced);
    }
    void endTransfer() {
        if (events.workEnd) events.workEnd();
    }
};

FtpClient::FtpClient(FtpOptions options) : d(std::make_unique<Impl>()) {
    ensureCurlGlobal();
    d->options = options;
}

FtpClient::~FtpClient() = default;

FtpEvents &FtpClient::events() { return d->events; }
void FtpClient::setOptions(const FtpOptions &options) { d->options = options; }
const FtpOptions &FtpClient::options() const { return d->options; }
bool FtpClient::isBusy() const { return d->busy; }
QString FtpClient::host() const { return d->host; }

bool FtpClient::isConnected() const {
    if (!d->connected) return false;
    if (d->busy || d->connecting) return true;
    return d->socketAlive();
}

void FtpClient::connectAndLogin(const QString &host, int port, const QString &user, const QString &password) {
    if (d->cancelled) throw FtpError(QStringLiteral("Operación cancelada."), int(CURLE_ABORTED_BY_CALLBACK));
    if (d->busy) throw FtpError(QStringLiteral("El cliente FTP está ocupado."));
    if (isConnected()) throw FtpError(QStringLiteral("Ya está conectado."));
    for (QChar c : host) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') || c == QLatin1Char(':')) ||
            c.unicode() > 127)
            throw FtpError(QStringLiteral("Nombre de servidor no válido."));
    }
    if (host.isEmpty()) throw FtpError(QStringLiteral("Nombre de servidor no válido."));
    if (hasLineBreak(user) || hasLineBreak(password))
        throw FtpError(QStringLiteral("Nombre de usuario o contraseña no válidos."));
    d->teardown();
    d->connected = false;
    d->host = host;
    d->port = port;
    d->user = user.toLatin1();
    d->password = password.toLatin1();
    d->multi = curl_multi_init();
    d->easy = curl_easy_init();
    if (!d->multi || !d->easy) {
        d->teardown();
        throw FtpError(QStringLiteral("No se puede iniciar el cliente FTP."));
    }
    // Keep the one control connection between requests.
    curl_multi_setopt(d->multi, CURLMOPT_MAXCONNECTS, 1L);
    d->emitStatus(QStringLiteral("Resolving hostname %1.").arg(host));
    d->emitStatus(QStringLiteral("Connecting to %1.").arg(host));
    d->connecting = true;
    d->imageTypeInForce = true;  // TYPE I goes with the login itself
    try {
        d->kind = Kind::Info;
        d->run(d->baseUrl(), {QStringLiteral("TYPE I")});
        d->connecting = false;
        Exchange type;
        for (const Exchange &e : d->transcript)
            if (e.command.startsWith(QLatin1String("TYPE"))) type = e;
        Impl::requireOk(type);
    } catch (...) {
        d->connecting = false;
        d->teardown();
        d->markDown();
        throw;
    }
    d->markUp();  // a server that sent no greeting line still counts once logged in
    d->emitStatus(QStringLiteral("Connected."));
}

QString FtpClient::pwd() {
    const Exchange e = d->command(QStringLiteral("PWD"));
    Impl::requireOk(e);
    return parsePwdReply(e.lines.isEmpty() ? QString() : e.lines.last());
}

void FtpClient::cwd(const QString &folder) {
    Impl::checkName(folder);
    // The server stays where our last CWD put it while the connection lasts,
    // and a folder it refused stays refused (each run tries the same forms).
    const bool absolute = folder.startsWith(QLatin1Char('/'));
    if (absolute && isConnected()) {
        if (folder == d->folder) return;
        if (d->refusedFolders.contains(folder))
            throw FtpError(QStringLiteral("550 ") + folder + QStringLiteral(": rechazada anteriormente."), 0, 550);
    }
    const Exchange e = d->command(QStringLiteral("CWD ") + folder);
    if (absolute && e.code >= 500 && d->refusedFolders.size() < 64) d->refusedFolders << folder;
    Impl::requireOk(e);
    d->folder = absolute ? folder : QString();
}

QString FtpClient::currentFolder() const { return d->folder; }

void FtpClient::mkd(const QString &folder) {
    Impl::checkName(folder);
    Impl::requireOk(d->command(QStringLiteral("MKD ") + folder));
}

qint64 FtpClient::size(const QString &name) {
    Impl::checkName(name);
    return Impl::sizeOf(d->command(QStringLiteral("SIZE ") + name));
}

QList<qint64> FtpClient::sizes(const QStringList &names) {
    QList<qint64> result;
    for (const Exchange &e : d->eachName(QStringLiteral("SIZE "), names))
        result << (e.code == 0 ? kNoSizeReply : Impl::sizeOf(e));
    return result;
}

void FtpClient::dele(const QString &name) {
    Impl::checkName(name);
    Impl::requireOk(d->command(QStringLiteral("DELE ") + name));
}

void FtpClient::rename(const QString &from, const QString &to) {
    Impl::checkName(from);
    Impl::checkName(to);
    const QList<Exchange> r = d->commands({QStringLiteral("RNFR ") + from, QStringLiteral("RNTO ") + to});
    Impl::requireOk(r[0]);
    Impl::requireOk(r[1]);
}

QList<int> FtpClient::deleteNames(const QStringList &names) {
    QList<int> codes;
    for (const Exchange &e : d->eachName(QStringLiteral("DELE "), names)) codes << e.code;
    return codes;
}

void FtpClient::renameOver(const QString &from, const QString &to) {
    Impl::checkName(from);
    Impl::checkName(to);
    const QList<Exchange> r = d->commands({QStringLiteral("RNFR ") + from, QStringLiteral("RNTO ") + to});
    Impl::requireOk(r[0]);
    if (r[1].code > 0 && r[1].code < 400) return;
    if (r[1].code == 0) Impl::requireOk(r[1]);
    for (const Exchange &e :
         d->commands({QStringLiteral("DELE ") + to, QStringLiteral("RNFR ") + from, QStringLiteral("RNTO ") + to}))
        Impl::requireOk(e);
}

void FtpClient::setImageType() {
    if (d->imageTypeInForce) return;
    // commands() puts TYPE I in front of what it sends while it is not in force.
    d->commands({});
}

void FtpClient::download(const QString &remoteName, const QString &localPath, bool overwrite, qint64 maxBytes) {
    Impl::checkName(remoteName);
    if (!overwrite && QFileInfo::exists(localPath))
        throw FtpError(QStringLiteral("El archivo ya existe: ") + localPath);
    d->checkUsable();
    // Into a temporary file beside the target: a failed download leaves the
    // old local file as it was.
    QSaveFile out(localPath);
    if (!out.open(QIODevice::WriteOnly))
        throw FileError(QStringLiteral("No se puede crear ") + localPath + QStringLiteral(": ") + out.errorString());
    try {
        download(remoteName, static_cast<QIODevice &>(out), maxBytes);
    } catch (...) {
        out.cancelWriting();
        throw;
    }
    if (!out.commit())
        throw FileError(QStringLiteral("No se puede escribir ") + localPath + QStringLiteral(": ") + out.errorString());
}

void FtpClient::download(const QString &remoteName, QIODevice &out, qint64 maxBytes, FtpMinimumRate minRate) {
    Impl::checkName(remoteName);
    d->checkUsable();
    d->file = &out;
    d->kind = Kind::Download;
    d->beginTransfer(0);
    d->maxBytes = maxBytes;
    d->timeLimitMs = -1;
    d->minRate = minRate;
    try {
        d->run(d->urlFor(remoteName), {});
        if (!flushWhole(out)) throw d->localWriteError();
    } catch (...) {
        d->file = nullptr;
        d->endTransfer();
        throw;
    }
    d->file = nullptr;
    d->endTransfer();
}

void FtpClient::upload(const QString &localPath, const QString &remoteName, bool append) {
    Impl::checkName(remoteName);
    d->checkUsable();
    QFile in(localPath);
    if (!in.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("No se puede abrir ") + localPath + QStringLiteral(": ") + in.errorString());
    d->file = &in;
    d->kind = Kind::Upload;
    d->beginTransfer(in.size());
    d->append = append;
    try {
        d->run(d->urlFor(remoteName), {});
    } catch (...) {
        d->file = nullptr;
        d->append = false;
        d->endTransfer();
        throw;
    }
    d->file = nullptr;
    d->append = false;
    d->endTransfer();
}

QStringList FtpClient::list(bool passive, qint64 maxBytes, int maxMs, FtpMinimumRate minRate, bool *cut) {
    d->checkUsable();
    d->kind = Kind::List;
    d->listData.clear();
    d->beginTransfer(0);
    d->passive = passive;
    d->maxBytes = maxBytes;
    d->timeLimitMs = maxMs;
    d->minRate = minRate;
    d->keepCutListing = cut != nullptr;
    if (cut) *cut = false;
    try {
        // An empty path lists the folder our own CWD chose, with no argument.
        d->run(d->baseUrl(), {});
    } catch (const FtpError &) {
        d->passive = false;
        d->endTransfer();
        if (!cut || !d->listingCut) throw;
        // Cut at maxBytes: its last line may be a piece of a name.
        *cut = true;
        d->listData.truncate(d->listData.lastIndexOf('\n') + 1);
    } catch (...) {
        d->passive = false;
        d->endTransfer();
        throw;
    }
    d->passive = false;
    d->endTransfer();
    d->imageTypeInForce = false;  // libcurl lists in ASCII
    QStringList lines;
    for (QByteArray line : d->listData.split('\n')) {
        if (line.endsWith('\r')) line.chop(1);
        if (!line.isEmpty()) lines.append(QString::fromLatin1(line));
    }
    return lines;
}

void FtpClient::abortTransfer() {
    if (d->busy) d->abortRequested = true;
}

void FtpClient::setCancelled(bool cancelled) {
    d->cancelled = cancelled;
    if (cancelled) d->abortRequested = true;
}

bool FtpClient::isCancelled() const { return d->cancelled; }

void FtpClient::quit(bool sendAbort) {
    if (d->busy) {
        d->abortRequested = true;
        d->closeWhenIdle = true;
        d->markDown();
        return;
    }
    if (!d->connected) {
        d->teardown();
        return;
    }
    d->emitStatus(QStringLiteral("Disconnecting from %1.").arg(d->host));
    try {
        QStringList cmds;
        if (sendAbort) cmds << QStringLiteral("ABOR");
        cmds << QStringLiteral("QUIT");
        d->imageTypeInForce = true;  // no TYPE I in front of a QUIT
        d->commands(cmds);
    } catch (const YarvoError &) {
        // Quitting a connection that is already gone is not a failure.
    }
    d->teardown();
    d->markDown();
    d->emitStatus(QStringLiteral("Not connected."));
}

void FtpClient::disconnect() {
    if (d->busy) {
        d->abortRequested = true;
        d->closeWhenIdle = true;
        d->markDown();
        return;
    }
    d->teardown();
    d->markDown();
}

}  // namespace yarvo
