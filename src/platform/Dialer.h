#pragma once
// Dial-up over pppd. The entries are the files of the peers folder; dialling
// runs the dial command ("pon" by default) with the entry as its one argument
// and waits until a ppp link is up. The wait blocks its thread and runs no
// events: dialling belongs to the FTP work, off the window thread.
#include <QString>
#include <QStringList>
#include <functional>

namespace yarvo {

class Dialer {
public:
    Dialer();

    // Folder whose files are the entries (/etc/ppp/peers by default).
    void setPhonebook(const QString &folder) { phonebook_ = folder; }
    const QString &phonebook() const { return phonebook_; }
    void setCommand(const QString &program) { command_ = program; }
    const QString &command() const { return command_; }
    // Where the network interfaces are listed (/sys/class/net); tests point it elsewhere.
    void setNetFolder(const QString &folder) { netFolder_ = folder; }
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    // Reuse an active link instead of dialling again.
    void setShareConnection(bool on) { share_ = on; }
    bool shareConnection() const { return share_; }
    void setEntryName(const QString &name) { entry_ = name; }
    const QString &entryName() const { return entry_; }

    // Entry names sorted by name. Throws DialError (kind DialPhonebook) when
    // the phonebook folder cannot be listed.
    QStringList entries() const;
    // True while a ppp interface is up and running.
    bool isConnected() const;
    bool isDialing() const { return dialing_; }
    // Dials the entry name; true once the link is up (within the time-out). On failure errorText()
    // says why. The entry must be a bare name listed in the phonebook. stopped, when given, is
    // asked every moment: once it is true the dial command is ended and the wait given up.
    // The dial command runs in a process group of its own; a dial that fails or is stopped
    // ends the whole group (what the command started included), one that succeeds leaves it.
    bool dial(const std::function<bool()> &stopped = {});
    const QString &errorText() const { return error_; }
    // True when the last dial failed because stopped asked for it.
    bool wasStopped() const { return stopped_; }
    // Creates an empty entry file; throws DialError for a name that is not a
    // bare file name or a file that cannot be created.
    void createEntry(const QString &name) const;
    QString entryPath(const QString &name) const;

    static bool isBareEntryName(const QString &name);

private:
    // Runs the dial command; its exit code, -1 when it could not be run, crashed or hung,
    // kStopped when stopped became true first.
    static constexpr int kStopped = -2;
    // How long the dial command's group has after SIGTERM before SIGKILL.
    static constexpr int kGraceMs = 2000;
    int runDialCommand(const std::function<bool()> &stopped);

    QString phonebook_;
    QString command_;
    QString netFolder_ = QStringLiteral("/sys/class/net");
    QString entry_;
    QString error_;
    int timeoutMs_ = 60000;
    bool share_ = false;
    bool dialing_ = false;
    bool stopped_ = false;
    qint64 group_ = 0;  // the dial command's process group while a dial runs
};

}  // namespace yarvo
