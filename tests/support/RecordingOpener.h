#pragma once

// A desktop opener ("xdg-open") first on PATH for the life of the object that writes each
// argument it gets on its own line of a record file and exits with $FAKE_OPEN_EXIT (default 0),
// so that tests can also play an opener that fails.

#include "tests/support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

namespace testsupport {

// Writes an executable shell script.
inline void writeScript(const QString &path, const QByteArray &body)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("#!/bin/sh\n" + body);
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The lines of a text file; none when it does not exist.
inline QStringList fileLines(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Waits for a file written by a program that was not waited for: returns as soon as the lines are
// there; the minute only ends a wait for lines that never come (on a loaded machine a program may
// take many seconds to start).
inline QStringList waitForLines(const QString &path, int lines)
{
    QDeadlineTimer deadline(60000);
    QStringList result = fileLines(path);
    while (result.size() < lines && !deadline.hasExpired()) {
        QTest::qWait(20);
        result = fileLines(path);
    }
    return result;
}

class RecordingOpener {
public:
    explicit RecordingOpener(const QString &folder)
        : fBin(QDir(folder).filePath(QStringLiteral("fake-bin"))),
          fRecord(QDir(folder).filePath(QStringLiteral("opened.txt")))
    {
        QDir().mkpath(fBin);
        writeScript(fBin + QStringLiteral("/xdg-open"),
                    "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$FAKE_OPEN_RECORD\"; done\n"
                    "exit ${FAKE_OPEN_EXIT:-0}\n");
        fPath.emplace("PATH", fBin + QLatin1Char(':') + qEnvironmentVariable("PATH"));
        fRecordEnv.emplace("FAKE_OPEN_RECORD", fRecord);
    }

    QString recordFile() const { return fRecord; }
    QStringList opened() const { return fileLines(fRecord); }
    QStringList waitForOpened(int count) const { return waitForLines(fRecord, count); }

private:
    QString fBin;
    QString fRecord;
    std::optional<ScopedEnv> fPath;
    std::optional<ScopedEnv> fRecordEnv;
};

} // namespace testsupport
