#pragma once

// Module KXProcessList: the machine's processes with their executable path and owner.

#include "platform/core/Exception.h"

#include <QList>
#include <QString>
#include <memory>
#include <vector>

// A system call failed; the message ends with the system's text for the error.
class ESystemError : public Exception {
public:
    // AMsg, two line breaks and the system's text for the last error; the system text alone when
    // AMsg is empty.
    explicit ESystemError(const QString &AMsg);
};

class TProcess {
public:
    TProcess(quint32 aid, const QString &AName);

    // Reads the path and the owner again.
    void Query();
    // FPath when known, else FName.
    QString GetFullname() const;

    quint32 FID = 0;
    QString FPath;
    QString FName;
    QString FUser;
    QString FDomain;

private:
    void ReadPath();
    void ReadOwner();
};

class TProcesses {
public:
    TProcesses() = default;
    ~TProcesses();
    TProcesses(const TProcesses &) = delete;
    TProcesses &operator=(const TProcesses &) = delete;

    void Clear();
    void ReadSystem();
    int Add(quint32 aid, const QString &AName);
    int IndexOf(quint32 AProcessID) const;
    int IndexOf(const QString &AName) const;
    bool Find(quint32 AProcessID, TProcess *&AProcess) const;
    bool Find(const QString &AName, TProcess *&AProcess) const;
    int GetCount() const { return int(FList.size()); }
    TProcess *GetItem(int Index) const { return FList.at(size_t(Index)).get(); }
    // Text of an item: identifier "=" name.
    QString GetText(int Index) const;

    static int CountRunningExeName(const QString &pExeName);
    // Running copies of the executable for the current user; with pSetFocus another copy's window
    // is brought to the front.
    static int CountRunningExe(const QString &pExeNameAndPath, bool pSetFocus);

private:
    std::vector<std::unique_ptr<TProcess>> FList;
};

// Asks the process to bring its window to the front; false when it has none (or does not listen).
bool FindProcessWindowAndRaise(quint32 pid);
