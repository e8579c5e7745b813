/*
 * Takes a snapshot of the machine's processes and adds each one's executable path and owner, then
 * searches or counts them. ReadSystem fills the list through Add, and each new TProcess queries
 * its own details while it is constructed. The list owns its items and hands out plain pointers.
 * CountRunningExe builds a private list of its own and can pass a match on to
 * FindProcessWindowAndRaise.
 */
#include "runtime/processes/KXProcessList.h"

#include "platform/system/InstanceChannel.h"
#include "platform/system/Processes.h"
#include "platform/system/SystemError.h"
#include "platform/system/Users.h"

#include <cerrno>

// The last error code is read during construction, so the exception has to be created before
// another system call replaces that code.
ESystemError::ESystemError(const QString &AMsg)
    : Exception(AMsg.isEmpty() ? os::systemErrorText(os::lastErrorCode())
                               : AMsg + QStringLiteral("\r\n\r\n") + os::systemErrorText(os::lastErrorCode()))
{
}

TProcess::TProcess(quint32 aid, const QString &AName) : FID(aid), FName(AName)
{
    Query();
}

void TProcess::Query()
{
    ReadPath();
    ReadOwner();
}

QString TProcess::GetFullname() const
{
    return FPath.isEmpty() ? FName : FPath;
}

void TProcess::ReadPath()
{
    // Unreadable (another user's process, a kernel thread): the path stays empty.
    FPath = os::processExecutablePath(FID);
}

void TProcess::ReadOwner()
{
    // Clearing both on failure keeps a repeated Query from leaving the owner of an earlier reading
    // in place.
    if (!os::processOwner(FID, FUser, FDomain)) {
        FUser.clear();
        FDomain.clear();
    }
}

TProcesses::~TProcesses()
{
    Clear();
}

void TProcesses::Clear()
{
    // Destroys the TProcess objects, so pointers obtained from GetItem or Find are invalid
    // afterwards, also after ReadSystem, which clears first.
    FList.clear();
}

void TProcesses::ReadSystem()
{
    Clear();
    for (const os::ProcessEntry &entry : os::processSnapshot())
        Add(entry.pid, entry.name);
}

int TProcesses::Add(quint32 aid, const QString &AName)
{
    // An identifier is held once: adding it again returns the existing index, and the stored name
    // stays as it was.
    const int existing = IndexOf(aid);
    if (existing >= 0)
        return existing;
    FList.push_back(std::make_unique<TProcess>(aid, AName));
    return int(FList.size()) - 1;
}

int TProcesses::IndexOf(quint32 AProcessID) const
{
    for (size_t i = 0; i < FList.size(); ++i) {
        if (FList[i]->FID == AProcessID)
            return int(i);
    }
    return -1;
}

int TProcesses::IndexOf(const QString &AName) const
{
    for (size_t i = 0; i < FList.size(); ++i) {
        if (FList[i]->FName.compare(AName, Qt::CaseInsensitive) == 0)
            return int(i);
    }
    return -1;
}

bool TProcesses::Find(quint32 AProcessID, TProcess *&AProcess) const
{
    // The pointer still belongs to the list; it is set to null when nothing matches, so no old
    // value survives in the caller's variable.
    const int i = IndexOf(AProcessID);
    AProcess = i >= 0 ? GetItem(i) : nullptr;
    return i >= 0;
}

bool TProcesses::Find(const QString &AName, TProcess *&AProcess) const
{
    const int i = IndexOf(AName);
    AProcess = i >= 0 ? GetItem(i) : nullptr;
    return i >= 0;
}

QString TProcesses::GetText(int Index) const
{
    // A bad index raises std::out_of_range from at(); -1 becomes a huge size_t and fails the same
    // way.
    const TProcess *p = GetItem(Index);
    return QString::number(p->FID) + QLatin1Char('=') + p->FName;
}

// Works on the bare snapshot without building TProcess objects, so it compares names only and
// counts the processes of other users too.
int TProcesses::CountRunningExeName(const QString &pExeName)
{
    int count = 0;
    for (const os::ProcessEntry &entry : os::processSnapshot()) {
        if (entry.name.compare(pExeName, Qt::CaseInsensitive) == 0)
            ++count;
    }
    return count;
}

int TProcesses::CountRunningExe(const QString &pExeNameAndPath, bool pSetFocus)
{
    const QString user = os::currentUserName().toUpper();
    const QString path = pExeNameAndPath.toUpper();
    const quint32 self = os::currentProcessId();
    TProcesses list;
    list.ReadSystem();
    int count = 0;
    for (int i = 0; i < list.GetCount(); ++i) {
        const TProcess *p = list.GetItem(i);
        // Path and user are compared in upper case. Where the path could not be read, GetFullname
        // gives the bare name, which does not equal a full path, so that process is not counted.
        if (p->FID == 0 || p->GetFullname().toUpper() != path || p->FUser.toUpper() != user)
            continue;
        // The calling process is counted as well when it matches: with one other copy running the
        // result is 2. Only the raising below leaves it out.
        ++count;
        if (pSetFocus && p->FID != self)
            FindProcessWindowAndRaise(p->FID);
    }
    return count;
}

bool FindProcessWindowAndRaise(quint32 pid)
{
    if (pid == 0)
        return false;
    // The own window is raised directly; another process can only be asked to do it.
    if (pid == os::currentProcessId())
        return os::raiseOwnWindow();
    return os::requestRaise(pid);
}
