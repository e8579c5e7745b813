#pragma once

// A stand-in for the desktop opener ("xdg-open") first on PATH for the life of the object: it
// records every argument it is given, one per line, and opens nothing.

#include "tests/support/TestSupport.h"

#include <QByteArray>
#include <QFile>

namespace testsupport {

class FakeOpener {
public:
    FakeOpener()
    {
        QFile script(fDir.file(QStringLiteral("xdg-open")));
        if (script.open(QIODevice::WriteOnly))
            script.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" >> '%1'\n").arg(log()).toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString log() const { return fDir.file(QStringLiteral("args.log")); }
    // Everything the opener was asked to open so far ("" when nothing).
    std::string opened() const
    {
        QFile f(log());
        return f.open(QIODevice::ReadOnly) ? f.readAll().toStdString() : std::string();
    }

private:
    TempFolder fDir;
    ScopedEnv fPath{"PATH", fDir.path() + QStringLiteral(":") + QString::fromLocal8Bit(qgetenv("PATH"))};
};

} // namespace testsupport
