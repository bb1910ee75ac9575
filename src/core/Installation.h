#pragma once
// Installation settings: config.ini beside the program, section "Instalacion".
// Built-in passwords and keys live only here, with their factory values.
#include <QString>

namespace yarvo {

enum class FtpLayout { UserFolder, FixedFolders };

namespace install {
inline const QString kSection = QStringLiteral("Instalacion");

// Keys of the section, with their defaults.
QString value(const QString &key);
int intValue(const QString &key);
// The whole list of keys and defaults (written into an existing config.ini
// when missing).
struct Default {
    const char *key;
    const char *value;
};
const Default *defaults(int *count);
// Adds missing keys to config.ini when that file exists; start-up never
// creates config.ini itself.
void ensureDefaultsWritten();

FtpLayout ftpLayout();
QString adminPassword();      // default password of user "MAESTRA"
QString equipmentPassword();  // default password of new client settings files
QString defaultFtpServer();
QString defaultFtpUser();
QString defaultFtpPassword();
int ftpPort();
QString updatePageUrl();
QString telesupFolder();
QString telesupProgram();
QString phoneDialer();
QString textViewer();
QString dialCommand();
QString pppPeersFolder();
QString serialDevice(int port);    // COM1..COM8
QString controllerKey(int index);  // 1..3
// The most an archive may unpack to, in bytes ("ZipLimitMiB", 256 by default).
qint64 zipSizeLimit();
}  // namespace install

}  // namespace yarvo
