#pragma once
// The periodic traffic collection: on the collection timer the marked clients
// are published, the server's traffic folder is listed, and every traffic file
// of an FTP-served client is downloaded into its client folder, deleted on the
// server and, for a ".DAZ" archive, unpacked there. The client's settings file
// is refreshed from its package on the server first, unless a save of the
// client waits for its publication, and only with a file the reader accepts.
#include <QString>
#include <QStringList>
#include <functional>

#include "comm/FtpLink.h"

namespace yarvo::comm {

// What the run needs of the windows: the options' live choices, the
// collection timer and "Guardar Configuración". Left empty: the options are
// read from the live dial settings, no client is busy, the timer calls do
// nothing and the settings are saved through saveConnectionSettingsNow().
struct CollectionControl {
    std::function<bool()> collectTrf;  // "*.TRF"
    std::function<bool()> collectDaw;  // "*.DAW"
    // The office whose client is being edited or saved (0: none): its files
    // wait on the server for the next run; the others are taken.
    std::function<int()> officeInEdit;
    std::function<int()> timerInterval;  // TFMain.Timer2
    std::function<void()> stopTimer;
    std::function<void()> startTimer;              // with its current interval
    std::function<void()> saveConnectionSettings;  // "Guardar Configuración"
};

// Bounds against a server that never ends a transfer, or trickles it. A
// value below 0 is read from config.ini (ListadoMaxBytes, ListadoMaxSegundos,
// TraficoMaxBytes, VelocidadMinBytes, VelocidadMinSegundos). A listing past
// listingMaxBytes gives the whole lines within it: the run takes their files
// and the rest waits for the next run.
struct CollectionLimits {
    qint64 listingMaxBytes = -1;
    int listingMaxMs = -1;
    qint64 fileMaxBytes = -1;     // cap of one traffic file
    qint64 fileMargin = 1 << 20;  // a download may pass its SIZE answer by this much
    // The least the listing and each traffic file must bring: this many
    // bytes per second over each period of minRateSeconds.
    qint64 minBytesPerSecond = -1;
    int minRateSeconds = -1;
};

// The file name a directory listing line names, or empty (a folder line, a
// line without a file name).
QString ParseListingLine(const QString &line);

// The server name of a traffic file that a run takes: the four-digit office
// (1..9999) followed by an 18-character traffic file name of a ticked kind.
// office and localName receive the parts. Anything else stays on the server.
bool takeTrafficName(const QString &name, bool trf, bool daw, int *office = nullptr, QString *localName = nullptr);

// Entries of a ".DAZ" archive that may be unpacked into a client folder:
// safe flat names that are not files of the central's own (client record,
// settings, tables, firmware, markers, packages, traffic archives).
bool isUnpackableTrafficEntry(const QString &entryName);

// One collection run (TFMain.Timer2Timer). Returns false when it did not run
// (a guard held it back; the timer is left as it is). A run that started
// always ends its connections and re-arms the timer: its failures go to the
// memo and FTP.LOG, and an office that fails is skipped. Only the closing
// "Guardar Configuración" of a one-off run may raise.
bool collectionRun(FtpLink &link, const CollectionControl &control, CollectionLimits limits = {});

// True while a run is under way (a second one never starts inside it).
bool collectionRunning();

}  // namespace yarvo::comm
