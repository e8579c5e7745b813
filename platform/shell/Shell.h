#pragma once

// Opening files, folders, web addresses and mail addresses, and starting programs, in place of the
// desktop shell's execute operation. A program file is started from an argument vector (its
// parameters split as a command line is, without a shell); everything else goes to the desktop's
// opener, "xdg-open" found on PATH. Nothing ever passes through a shell command line.
//
// Results use the shell's numbering: above 32 means started; otherwise an error code
// (kErrFileNotFound, kErrPathNotFound, kErrAccessDenied, kErrBadFormat, kErrNoAssociation, or a
// system error code of platform/system/SystemError.h).

#include <QString>
#include <QStringList>
#include <functional>

namespace shell {

inline constexpr int kStarted = 42;
inline constexpr int kErrOutOfResources = 0;
inline constexpr int kErrFileNotFound = 2;
inline constexpr int kErrPathNotFound = 3;
inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrBadFormat = 11;
inline constexpr int kErrNoAssociation = 31;

// What will be started for a file.
struct Launch {
    QString program;
    QStringList arguments;
    QString workingDirectory;
    int error = 0; // non-zero: nothing can be started, the shell error code
};

// The opener program ("xdg-open").
QString opener();

// Decides what starts for a verb, file (a path, a program name on PATH, or an address with a
// scheme such as https: or mailto:), parameters and working folder. A relative file is looked up
// in the working folder.
Launch plan(const QString &verb, const QString &file, const QString &parameters, const QString &directory);

// Starts and does not wait for the program to end (the opener is given a few seconds to report
// a file it cannot open). Returns kStarted or an error code. The opener's output goes nowhere.
int execute(const QString &verb, const QString &file, const QString &parameters, const QString &directory);

// Starts a program from an argument vector without waiting; kStarted or an error code.
int startProgram(const QString &program, const QStringList &arguments, const QString &directory = {});

// Starts and waits until the started process ends, calling pump about every 10 ms meanwhile.
// For a file that goes to the opener, that is until the opener has handed it over. False when
// it could not be started.
bool executeAndWait(const QString &verb, const QString &file, const QString &parameters,
                    const QString &directory, const std::function<void()> &pump);

} // namespace shell
