#pragma once

// The server's own command-line client as a yardstick: one run of isql-fb on an embedded database
// file, the statements on its standard input, the output thrown away.

#include <QProcess>
#include <QString>

inline bool runIsqlOnce(const QString &isql, const QString &database, const QByteArray &input,
                        const QString &charset = QStringLiteral("UTF8"))
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(isql, {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), QStringLiteral("-ch"),
                   charset, database});
    p.write(input);
    p.closeWriteChannel();
    return p.waitForFinished(300000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
