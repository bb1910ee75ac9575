#pragma once
// The call script "telesup.scr": what the controller does in this call,
// seen from the controller ("TX/x" it transmits x, "RX/x" it receives x).
#include "core/Installation.h"

#include <QByteArray>
#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace yarvo::serial {

inline constexpr qint64 kMaxTableSize = 65408;  // a table of this size or more is not sent
inline constexpr qint64 kMaxBaseSize = 16380;   // "BASE.TXT" up to this size is sent
inline constexpr int kSearchDays = 3650;        // today and this many days back

struct ScriptInputs {
    QString folder;           // the call's client folder, ending with "/"
    QByteArray controllerId;  // field 3 of the accepted login
    QDate today;
    bool accumulateTraffic = false;  // "Acumula trafico" shows "Si"
    bool receiveTables = false;      // "Recepcion de tabla de tarifación"
    FtpLayout layout = FtpLayout::UserFolder;
};

struct ScriptLog {
    QString text;  // begins with a blank, without the time stamp
    bool red = false;
};

struct SessionScript {
    QStringList lines;
    QString pendingFirmwareFile;  // empty: no upgrade in this call
    std::vector<ScriptLog> log;
    // Bare names the controller may ask for ("RX/x" lines) and offer ("TX/x"
    // lines), upper case.
    QSet<QString> namesToSend() const;
    QSet<QString> namesToReceive() const;
};

// Decides the script; reads the folder but writes nothing. Throws YarvoError
// when the controller's firmware date or a table's checksum is not a number.
SessionScript buildSessionScript(const ScriptInputs &in);
// Builds the script and writes it as "telesup.scr" (CR LF after every line).
SessionScript writeSessionScript(const ScriptInputs &in);

}  // namespace yarvo::serial
