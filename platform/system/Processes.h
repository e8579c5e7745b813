#pragma once

// The machine's processes, read from /proc.

#include <QList>
#include <QString>

namespace os {

struct ProcessEntry {
    quint32 pid = 0;
    // Executable file name: the file name of the executable when it can be read, else of the
    // program named on the command line, else the kernel's short name.
    QString name;
};

// Every process running now, in ascending identifier order.
QList<ProcessEntry> processSnapshot();

// Full path of a process's executable; empty when it cannot be read (no rights, a kernel thread,
// the process has ended).
QString processExecutablePath(quint32 pid);

// Owner (effective user) of a process; false when the process cannot be read.
bool processOwner(quint32 pid, QString &user, QString &domain);

quint32 currentProcessId();

} // namespace os
