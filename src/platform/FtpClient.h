#pragma once
// One FTP client over libcurl: a single control connection kept between
// commands, active data connections (PORT) unless a listing asks for passive.
// Calls block their thread: the program runs them off the window thread. They
// wait in 50 ms steps, so an abort from another thread is seen at once.
// Refusals and failures throw FtpError; SIZE answers -1 when the server gives
// no size. The password never reaches the protocol lines ("PASS ***").
#include <QIODevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace yarvo {

struct FtpOptions {
    int connectTimeoutMs = 15000;  // TCP connect and login greeting
    // Each server reply, and a transfer with no bytes moving for that long. A
    // slow transfer that still moves is never cut by it.
    int responseTimeoutMs = 30000;
    // An upload whose bytes have all reached the server waits this long for
    // the server's final reply (the server may still be reading them).
    int finalReplyTimeoutMs = 60000;
    qint64 maxSendBytesPerSecond = 0;  // 0: no limit (tests slow uploads down)
};

// The least a transfer must bring once its data flows: bytesPerSecond on
// average over each of its successive periods of `seconds` (0: no such
// bound). A transfer that falls below it is aborted and throws; the
// connection is dropped.
struct FtpMinimumRate {
    qint64 bytesPerSecond = 0;
    int seconds = 0;
};

// Events of one client. Every member may be left empty.
struct FtpEvents {
    std::function<void(const QString &)> status;      // "Connecting to host." ...
    std::function<void()> connected;                  // control connection up
    std::function<void()> disconnected;               // control connection closed
    std::function<void(qint64 announced)> workBegin;  // transfer starts (0: size unknown)
    std::function<void(qint64 bytes)> work;           // bytes transferred so far
    std::function<void()> workEnd;                    // transfer ended, well or not
    // One control-connection line: "Connected.", "Sent: ...", "Recv: ...",
    // "Disconnected.". Line ends inside the text are written "<EOL>".
    std::function<void(const QString &)> protocolLine;
};

class FtpClient {
public:
    explicit FtpClient(FtpOptions options = {});
    ~FtpClient();
    FtpClient(const FtpClient &) = delete;
    FtpClient &operator=(const FtpClient &) = delete;

    FtpEvents &events();
    void setOptions(const FtpOptions &options);
    const FtpOptions &options() const;

    // Connects and logs in (user, password, then TYPE I). Throws FtpError.
    void connectAndLogin(const QString &host, int port, const QString &user, const QString &password);
    // True while the control connection is up (a connection the server closed
    // counts as down).
    bool isConnected() const;
    bool isBusy() const;
    QString host() const;

    // Commands on the control connection. Names are relative to the current
    // folder unless they begin with "/". Each throws FtpError on refusal.
    QString pwd();  // the answered folder, as given
    void cwd(const QString &folder);
    void mkd(const QString &folder);
    qint64 size(const QString &name);  // -1 when the server gives no size
    // SIZE of each name, sent in one go: each answer as size() gives it, or
    // kNoSizeReply where no reply came (the connection failed first).
    QList<qint64> sizes(const QStringList &names);
    void dele(const QString &name);
    void rename(const QString &from, const QString &to);
    // DELE of each name, sent in one go; a refusal does not stop the others.
    // The reply code of each (0: no reply came, the connection failed first).
    QList<int> deleteNames(const QStringList &names);
    // RNFR from / RNTO to in one go, so that `to` is replaced in one step by
    // servers that rename over an existing file. A server that refuses the
    // RNTO after accepting the RNFR gets DELE to, RNFR, RNTO; a refused RNFR
    // (no `from`) leaves `to` alone.
    void renameOver(const QString &from, const QString &to);
    void setImageType();  // TYPE I unless already in force
    // The folder of the last CWD to an absolute path while the connection
    // stayed up (a CWD to it again sends nothing); empty when unknown.
    QString currentFolder() const;

    // Transfers (events workBegin/work/workEnd). A download reads until the
    // server itself ends the data and confirms the transfer; a SIZE answer
    // never cuts it short. With maxBytes >= 0 a download that goes past that
    // many bytes is aborted (the connection is dropped, nothing is stored).
    void download(const QString &remoteName, const QString &localPath, bool overwrite, qint64 maxBytes = -1);
    // The same into an open device; what arrived stays there on failure.
    void download(const QString &remoteName, QIODevice &out, qint64 maxBytes = -1, FtpMinimumRate minRate = {});
    void upload(const QString &localPath, const QString &remoteName, bool append);
    // LIST with details of the current folder; passive data connection when
    // asked. A listing past maxBytes, or with no data arriving for maxMs
    // (when >= 0; a slow listing that still moves is never cut by it), or
    // below minRate, is aborted and throws; the connection is dropped. With
    // cut given, a listing past maxBytes does not throw: it gives the whole
    // lines of its first maxBytes (a last line without its end is left out)
    // and sets *cut.
    QStringList list(bool passive, qint64 maxBytes = -1, int maxMs = -1, FtpMinimumRate minRate = {},
                     bool *cut = nullptr);

    // Stops the command or transfer in progress (it fails with an abort error).
    // Safe to call from another thread.
    void abortTransfer();
    // While set (from any thread), the request in progress stops and every
    // later request and login fails at once with an abort error.
    void setCancelled(bool cancelled);
    bool isCancelled() const;
    // ABOR when sendAbort, then QUIT and close; failures ignored. Inside a
    // blocking call of this client the running call is aborted and the
    // connection closed when it unwinds.
    void quit(bool sendAbort = false);
    // Closes the connection without a word to the server.
    void disconnect();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

inline constexpr qint64 kNoSizeReply = -2;

// The most a download may bring when the server announced `announced`
// bytes: that plus margin, never more than cap; cap alone when the size is
// unknown (negative) or so large that the sum would pass cap. Sizes come
// from the server, so the sum is never formed where it could overflow.
qint64 downloadLimit(qint64 announced, qint64 margin, qint64 cap);

// The text of a PWD answer ("257 "/a/b" is current directory") as a folder; the
// answer text itself when it holds no quoted name.
QString parsePwdReply(const QString &replyText);

}  // namespace yarvo
