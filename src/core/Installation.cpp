/*
 * Looks up installation settings by key in config.ini, falling back to a built-in table. Each
 * lookup checks for the file and builds its reader anew, so no value is cached here. Most getters
 * just pass their key on, while the layout, port and zip limit turn unusable text into a working
 * value. The same table fills the gaps in an existing file.
 */
#include "core/Installation.h"

#include "platform/IniFile.h"
#include "platform/Paths.h"

#include <QFileInfo>

namespace yarvo::install {
namespace {
// Lookup and ensureDefaultsWritten both walk this table, so an entry added here is also written
// into existing files. Keys must stay unique without regard to case, because value() keeps the
// last match.
const Default kDefaults[] = {
    {"FtpLayout", "UserFolder"},
    {"AdminPassword", "907"},
    {"EquipmentPassword", "90817"},
    {"FtpServer", "ftp.yarvo.local"},
    {"FtpUser", "yarvo"},
    {"FtpPassword", "quintara"},
    {"FtpPort", "21"},
    {"UpdatePage", "https://www.yarvo.example/actualizacion"},
    {"TelesupFolder", "/opt/telesup"},
    {"TelesupProgram", "pmain"},
    {"PhoneDialer", "dialer"},
    {"TextViewer", "xdg-open"},
    {"DialCommand", "pon"},
    {"PppPeersFolder", "/etc/ppp/peers"},
    {"COM1", "/dev/ttyS0"},
    {"COM2", "/dev/ttyS1"},
    {"COM3", "/dev/ttyS2"},
    {"COM4", "/dev/ttyS3"},
    {"COM5", "/dev/ttyS4"},
    {"COM6", "/dev/ttyS5"},
    {"COM7", "/dev/ttyS6"},
    {"COM8", "/dev/ttyS7"},
    {"ControllerKey1", "46802"},
    {"ControllerKey2", "46802"},
    {"ControllerKey3", "58739"},
    {"ZipLimitMiB", "256"},
    // Bounds of the collection against a server that never ends a transfer,
    // or trickles it: the least bytes per second over each period of seconds.
    {"ListadoMaxBytes", "16777216"},
    {"ListadoMaxSegundos", "120"},
    {"TraficoMaxBytes", "67108864"},
    {"VelocidadMinBytes", "256"},
    {"VelocidadMinSegundos", "60"},
};

QString configPath() { return programFolder() + "config.ini"; }
}  // namespace

const Default *defaults(int *count) {
    *count = int(std::size(kDefaults));
    return kDefaults;
}

QString value(const QString &key) {
    // Stays null for a key outside the table, and the caller gets that null string unless
    // config.ini has the key.
    QString def;
    for (const auto &d : kDefaults)
        if (key.compare(QLatin1String(d.key), Qt::CaseInsensitive) == 0) def = QString::fromLatin1(d.value);
    const QString path = configPath();
    if (!QFileInfo(path).isFile()) return def;
    IniFile ini(path);
    // A key present in the file wins even with an empty value; the default stands in only for an
    // absent key.
    return ini.contains(kSection, key) ? ini.value(kSection, key) : def;
}

// Text that is not a whole number gives 0, which ftpPort() then turns into 21.
int intValue(const QString &key) { return value(key).trimmed().toInt(); }

void ensureDefaultsWritten() {
    const QString path = configPath();
    if (!QFileInfo(path).isFile()) return;
    IniFile ini(path);
    bool changed = false;
    for (const auto &d : kDefaults) {
        // Keys already present are skipped, so the user's own values survive, and a complete file
        // is not saved again.
        if (!ini.contains(kSection, QLatin1String(d.key))) {
            ini.setValue(kSection, QLatin1String(d.key), QLatin1String(d.value));
            changed = true;
        }
    }
    if (changed) ini.save();
}

FtpLayout ftpLayout() {
    // Any other text, a misspelling included, selects UserFolder.
    return value("FtpLayout").trimmed().compare("FixedFolders", Qt::CaseInsensitive) == 0 ? FtpLayout::FixedFolders
                                                                                          : FtpLayout::UserFolder;
}
QString adminPassword() { return value("AdminPassword"); }
QString equipmentPassword() { return value("EquipmentPassword"); }
QString defaultFtpServer() { return value("FtpServer"); }
QString defaultFtpUser() { return value("FtpUser"); }
QString defaultFtpPassword() { return value("FtpPassword"); }
int ftpPort() {
    const int p = intValue("FtpPort");
    return p > 0 && p < 65536 ? p : 21;
}
qint64 zipSizeLimit() {
    bool ok = false;
    // Shifting by 20 turns MiB into bytes: 256 becomes 268435456. The upper bound keeps the result
    // at or below 2^40, well within qint64.
    const qint64 mib = value("ZipLimitMiB").trimmed().toLongLong(&ok);
    // Nonsense (zero, negative, beyond 1 TiB) falls back to the factory value.
    return ok && mib > 0 && mib <= (qint64(1) << 20) ? mib << 20 : qint64(256) << 20;
}
QString updatePageUrl() { return value("UpdatePage"); }
QString telesupFolder() { return value("TelesupFolder"); }
QString telesupProgram() { return value("TelesupProgram"); }
QString phoneDialer() { return value("PhoneDialer"); }
QString textViewer() { return value("TextViewer"); }
QString dialCommand() { return value("DialCommand"); }
QString pppPeersFolder() { return value("PppPeersFolder"); }
// Port 3 asks for "COM3". A number outside 1..8 has no default and gives an empty string unless
// config.ini defines it.
QString serialDevice(int port) { return value(QStringLiteral("COM%1").arg(port)); }
QString controllerKey(int index) { return value(QStringLiteral("ControllerKey%1").arg(index)); }

}  // namespace yarvo::install
