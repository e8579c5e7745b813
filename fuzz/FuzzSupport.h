#pragma once

// Shared by the libFuzzer entries: a failed invariant aborts, so libFuzzer keeps the input.

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport {

[[noreturn]] inline void fail(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "invariant broken: %s %s\n", what, qPrintable(detail));
    std::abort();
}

#define FUZZ_CHECK(cond, detail)                                                                                      \
    do {                                                                                                              \
        if (!(cond))                                                                                                  \
            ::fuzzsupport::fail(#cond, (detail));                                                                     \
    } while (false)

// A scratch folder for the process, in memory when the machine has one (files are rewritten per input).
inline const QString &scratchDir()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/kvor-fuzz-XXXXXX")
                                                                        : QDir::tempPath() + QStringLiteral("/kvor-fuzz-XXXXXX"));
    static const QString path = dir.path();
    return path;
}

inline void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fail("scratch file not written", name);
}

} // namespace fuzzsupport
