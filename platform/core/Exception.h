#pragma once

#include <QString>
#include <exception>

// Root of the program's exceptions: every failure carries a message that can be shown as it is.
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    ~Exception() override;

    const QString &message() const noexcept { return fMessage; }
    void setMessage(const QString &message);
    const char *what() const noexcept override { return fWhat.constData(); }

private:
    QString fMessage;
    QByteArray fWhat;
};

// A text that cannot be read as a number or a date, or a date that cannot be formed.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A failed file or device operation, with the system's error number.
class EInOutError : public Exception {
public:
    explicit EInOutError(QString message, int errorCode = 0) : Exception(std::move(message)), fErrorCode(errorCode) {}
    int errorCode() const { return fErrorCode; }

private:
    int fErrorCode;
};
