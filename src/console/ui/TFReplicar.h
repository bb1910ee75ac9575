#pragma once
// The settings replication window: chosen settings of the client shown on
// the settings page copied to chosen other clients.
#include "console/Replication.h"

#include <QDialog>
#include <QPointer>
#include <memory>

namespace yarvo::comm {
class FtpLink;
}

class TFMain;

class TFReplicar : public QDialog {
    Q_OBJECT
public:
    explicit TFReplicar(QWidget *parent = nullptr);
    ~TFReplicar() override;

    // The main window whose settings page is replicated: disabled while the
    // window shows (TFMain::setReplicationWindow sets it).
    void setMainWindow(TFMain *main);

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;

private:
    struct Form;
    std::unique_ptr<Form> ui_;

    void FormShow();
    void FormActivate();
    void FormClose();
    void SpeedButton1Click();  // tick every client
    void SpeedButton2Click();  // untick every client
    void SpeedButton3Click();  // the run

    static yarvo::ReplicationHooks ftpHooks(yarvo::comm::FtpLink &link, QPointer<TFReplicar> self);
    // One run: what was asked, and what its parts did so far.
    struct RunState {
        yarvo::ReplicationRequest request;
        QList<int> offices;
        yarvo::ReplicationRun done;
        bool handedOn = false;        // it went on after a change of user
        QPointer<TFMain> startedBy;   // the main window of the user who started it
        bool startedByAlive = false;  // there was one
    };
    bool submitRun(const std::shared_ptr<RunState> &state);

    // A run keeps the windows alive while FTP waits: a second click must not
    // start another run inside it.
    bool running_ = false;
    QPointer<TFMain> main_;
};
