#pragma once

// Lets another copy of the program bring this copy's window to the front. Each copy that listens
// has a local socket named after its user and process number; a request makes it restore and
// raise its active (else its first visible, enabled) top-level window.

#include <QString>

namespace os {

QString raiseChannelName(quint32 pid);

// Starts listening (once per process); needs the application object. False when the socket
// cannot be made.
bool listenForRaiseRequests();

// Asks the process to bring its window to the front; false when it does not listen or has no
// window to show.
bool requestRaise(quint32 pid, int timeoutMs = 2000);

// Restores and raises this process's window as a request would; false when there is none.
bool raiseOwnWindow();

// Takes the lock of the copies of one program (the user's and the executable path's, without
// regard to letter case, as copies are counted) without waiting, and holds it until the process
// ends. False when another copy holds it or no lock can be made.
bool holdInstanceLock(const QString &executablePath);

// The file of that lock, in the temporary folder.
QString instanceLockPath(const QString &executablePath);

} // namespace os
