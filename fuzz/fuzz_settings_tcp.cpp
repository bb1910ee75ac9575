// The other scrambled settings files of the working folder: PASSWORD.TCP
// (users and the FTP account) and FTP.TCP (the FTP settings), each read
// whole by the readers that take them.
#include "FuzzSupport.h"
#include "comm/FtpSettingsExport.h"
#include "core/FtpSettings.h"
#include "core/UserFile.h"
#include "platform/Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    using namespace yarvo;
    using namespace yarvo::comm;
    const QString users = fuzz::inputFile("work/PASSWORD.TCP", data, size);
    try {
        (void)readUserFile(users);
    } catch (const YarvoError &) {
    }
    for (const char *field : {"direccion", "usuario", "password", "carpeta"}) {
        try {
            (void)exportFolderPrefix(ReadPasswordTcpField(QString::fromLatin1(field)));
        } catch (const YarvoError &) {
        }
    }
    try {
        (void)ftpExportValues(fuzz::workingFolder());
    } catch (const YarvoError &) {
    }
    fuzz::inputFile("work/FTP.TCP", data, size);
    for (const QString &key : ftpSettingKeys()) {
        try {
            (void)GetFtpSetting(key);
        } catch (const YarvoError &) {
        }
    }
    return 0;
}
