#pragma once

#include <QString>
#include <atomic>
#include <exception>
#include <memory>

// Root of the program's exceptions: every failure carries a message that can be shown as it is.
class Exception : public std::exception {
public:
    explicit Exception(QString message);
    ~Exception() override;

    const QString &message() const noexcept { return fMessage; }
    void setMessage(const QString &message);
    const char *what() const noexcept override { return fWhat.constData(); }

    // Stack-trace hooks, empty until the diagnostics module installs them at start-up: the first
    // records the raw stack when an exception is made, the second makes its text on demand, the
    // third releases the record when the last copy of the exception goes.
    using GetStackInfoProc = void *(*)(const Exception &exception);
    using StackInfoToTextProc = QString (*)(const void *stackInfo);
    using CleanUpStackInfoProc = void (*)(void *stackInfo);
    static inline std::atomic<GetStackInfoProc> getStackInfoHook{nullptr};
    static inline std::atomic<StackInfoToTextProc> stackInfoToTextHook{nullptr};
    static inline std::atomic<CleanUpStackInfoProc> cleanUpStackInfoHook{nullptr};

    // The raw record (shared by all copies), null when none was made.
    const void *stackInfo() const noexcept { return fStackInfo.get(); }
    // Its text through the hook; empty without a record or a hook.
    QString stackTrace() const;

private:
    QString fMessage;
    QByteArray fWhat;
    std::shared_ptr<void> fStackInfo;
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
