#pragma once
// PASSWORD.TCP, the user file: the FTP account of the UserFolder layout, the
// company name and ten users, all keyed by the one key word of word 0.
#include <QString>
#include <array>

namespace yarvo {

inline constexpr int kUserFileWords = 1001;
inline constexpr int kUserSlots = 10;
inline constexpr int kUserFieldChars = 24;
inline const QString kUserFileName = QStringLiteral("PASSWORD.TCP");
inline const QString kNullText = QStringLiteral("Null");

struct UserAccount {
    QString name, password, rights, reserved;  // 24 characters each when read
};

struct UserFileContents {
    QString ftpAddress, ftpUser, ftpPassword, ftpFolder, company;  // 24 characters each when read
    std::array<UserAccount, kUserSlots> users;
    QString reservedText;  // words 272-275, 16 characters
};

// First word of each text field (6 words = 24 characters).
inline constexpr int kWordFtpAddress = 1, kWordFtpUser = 7, kWordFtpPassword = 13, kWordFtpFolder = 19,
                     kWordCompany = 25, kWordFirstSlot = 31, kWordReservedKey = 271, kWordReservedText = 272,
                     kWordStartupMark = 276;

// The defaults of a new file: "MAESTRA" with the installation's administrator
// password and rights "123456", the other nine slots "Null".
UserFileContents defaultUserFile();
// Creates the file with its defaults (0600). withReserved: the start-up
// creation also writes the reserved key word and text of words 271-275.
void createUserFile(const QString &path, bool withReserved);
// Reads words 0-270 (and the reserved text); every field 24 characters, untrimmed.
// Throws FileError when the file is missing or short.
UserFileContents readUserFile(const QString &path);
// The users save: a fresh 1001-word file, word 276 left 0. Atomic, 0600.
void rewriteUserFile(const QString &path, const UserFileContents &contents);
// Start-up writes the number 6 into word 276.
void writeStartupMark(const QString &path);
// The FTP account reader: "direccion", "usuario", "password", "carpeta";
// blanks removed. Reads the working folder's PASSWORD.TCP.
QString ReadPasswordTcpField(const QString &name);

// Pads with blanks to 24 characters; a longer text stays as it is.
QString padTo24(const QString &text);
// The login matcher: "Null" (trailing blanks removed) as name or password
// refuses; otherwise the first slot, slot 1 first, whose padded name and
// password equal exactly; a slot named "Null" never matches. -1: no match.
int findLoginSlot(const std::array<UserAccount, kUserSlots> &users, const QString &name, const QString &password);
bool isNullLogin(const QString &text);
// A right is granted when its digit occurs among the first 24 characters.
bool rightsGrant(const QString &rights, QChar digit);

}  // namespace yarvo
