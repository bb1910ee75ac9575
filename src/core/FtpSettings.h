#pragma once
// FTP.TCP: an FTP account and the server folder names, seven scrambled slots
// of 40 characters. The working folder's copy is read (FixedFolders layout);
// the program writes FTP.TCP only as the file exported for the field software.
#include <QString>
#include <QStringList>

namespace yarvo {

inline const QString kFtpSettingsFileName = QStringLiteral("FTP.TCP");
inline constexpr int kFtpSettingsWords = 101;
inline constexpr int kFtpSlotWords = 11;  // key word + 10 pieces
inline constexpr int kFtpValueChars = 40;

// The seven keys in slot order: "server", "username", "password", "dirtablas",
// "dirtrafico", "dirupgrade", "denominacion". Compared with regard to case.
const QStringList &ftpSettingKeys();
int ftpSettingSlot(const QString &key);  // -1 for another key

// The value returned when the working folder holds no FTP.TCP (the account
// from the installation settings), and the value a newly created file gets.
QString ftpSettingDefault(const QString &key);
QString ftpSettingCreationValue(const QString &key);

// One value of the working folder's FTP.TCP, trailing blanks and control
// characters removed. Without the file: the default, and nothing is created.
// Another key leaves value unchanged. Throws FileError when the file exists
// but cannot be read.
void GetFtpSetting(const QString &key, QString &value);
QString GetFtpSetting(const QString &key);

// Writes one value (cut to 40 characters, fresh key word) into the FTP
// settings file at path; a missing file is first created with the creation
// values. The file is rewritten atomically, owner read/write only. Another key
// writes nothing. Throws FileError.
void SetFtpSetting(const QString &path, const QString &key, const QString &value);

// The export for the field software: a fresh 101-word file holding the seven
// values in slot order (values[i] for slot i), written atomically, 0600.
void writeFtpSettingsFile(const QString &path, const QStringList &values);

}  // namespace yarvo
