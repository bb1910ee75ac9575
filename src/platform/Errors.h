#pragma once
// Typed errors thrown by the platform layers and the rules above them.
// The application handler decides by kind, never by the digits in a message.
#include <QString>
#include <stdexcept>
#include <string>

namespace yarvo {

enum class ErrorKind {
    General,
    DialPhonebook,    // the dialer could not open its phonebook: never shown
    ConnectionReset,  // the FTP peer dropped the link: disconnect, then show
};

class YarvoError : public std::runtime_error {
public:
    explicit YarvoError(const QString &message, ErrorKind kind = ErrorKind::General)
        : std::runtime_error(message.toStdString()), kind_(kind), message_(message) {}
    ErrorKind kind() const { return kind_; }
    const QString &message() const { return message_; }
private:
    ErrorKind kind_;
    QString message_;
};

class FileError : public YarvoError {
public:
    using YarvoError::YarvoError;
};

class ZipError : public YarvoError {
public:
    using YarvoError::YarvoError;
};

class FtpError : public YarvoError {
public:
    FtpError(const QString &message, int curlCode = 0, int replyCode = 0, ErrorKind kind = ErrorKind::General)
        : YarvoError(message, kind), curlCode_(curlCode), replyCode_(replyCode) {}
    int curlCode() const { return curlCode_; }
    int replyCode() const { return replyCode_; }
private:
    int curlCode_;
    int replyCode_;
};

class DialError : public YarvoError {
public:
    using YarvoError::YarvoError;
};

}  // namespace yarvo
