#pragma once

// Databases for tests: a fresh embedded database file in a temp folder, and the loopback server
// that scripts/test starts (its address in KVOR_FB_* variables).

#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QThread>
#include <memory>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fbtest {

// Runs a statement with named parameters on the database's default transaction.
inline void run(db::Query &q, db::Database &database, const QString &sql, const QVariantMap &params)
{
    q.setDatabase(&database);
    q.setSQL(sql);
    for (auto it = params.begin(); it != params.end(); ++it)
        q.paramByName(it.key()).setValue(it.value());
    q.execQuery();
}

// A database created in its own folder through the embedded engine, with a default transaction.
class EmbeddedDb {
public:
    explicit EmbeddedDb(const QString &charset = QStringLiteral("WIN1250"))
    {
        database.setDatabaseName(folder.file(QStringLiteral("test.fdb")));
        database.setParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=masterkey"),
                            QStringLiteral("lc_ctype=Win1250")});
        db::Database::CreateOptions options;
        options.user = QStringLiteral("SYSDBA");
        options.password = QStringLiteral("masterkey");
        options.defaultCharacterSet = charset;
        database.createDatabase(options);
        database.setDefaultTransaction(&transaction);
        transaction.startTransaction();
    }

    // Runs statements, committing after each so later ones can use what they made.
    void exec(const QString &sql, const QVariantMap &params = {})
    {
        db::Query q;
        run(q, database, sql, params);
        q.close();
        transaction.commitRetaining();
    }

    QString path() const { return database.databaseName(); }

    testsupport::TempFolder folder;
    db::Database database;
    db::Transaction transaction;
};

// The single value of a select (invalid when it gives no row).
inline QVariant scalar(db::Database &database, const QString &sql, const QVariantMap &params = {})
{
    db::Query q;
    run(q, database, sql, params);
    return q.eof() ? QVariant() : q.field(0)->value();
}

struct ServerInfo {
    QString host, port, user, password, dataDir;
    QString name(const QString &file) const
    {
        return host + QLatin1Char('/') + port + QLatin1Char(':') + QDir(dataDir).filePath(file);
    }
};

// The loopback server, or nothing when the variables are absent (a test binary run by hand).
inline bool server(ServerInfo &info)
{
    info.host = qEnvironmentVariable("KVOR_FB_HOST");
    info.port = qEnvironmentVariable("KVOR_FB_PORT");
    info.user = qEnvironmentVariable("KVOR_FB_USER");
    info.password = qEnvironmentVariable("KVOR_FB_PASSWORD");
    info.dataDir = qEnvironmentVariable("KVOR_FB_DATA_DIR");
    return !info.host.isEmpty() && !info.port.isEmpty() && !info.dataDir.isEmpty();
}

#define KVOR_REQUIRE_FB_SERVER(info)                                                                  \
    fbtest::ServerInfo info;                                                                          \
    if (!fbtest::server(info))                                                                        \
    GTEST_SKIP() << "KVOR_FB_* not set: run through scripts/test to start the Firebird server"

// A loopback server of the test's own, started by scripts/services/firebird, which the test may
// kill and run again without disturbing the shared one. Stopped and removed at the end.
class PrivateServer {
public:
    PrivateServer()
    {
        QString out;
        if (!run(QStringLiteral("start"), &out))
            return;
        QHash<QString, QString> vars;
        for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            // export NAME='value' (values made by the script, without quotes inside)
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (!line.startsWith(QLatin1String("export ")) || eq < 0)
                continue;
            QString value = line.mid(eq + 1);
            if (value.startsWith(QLatin1Char('\'')) && value.endsWith(QLatin1Char('\'')))
                value = value.mid(1, value.size() - 2);
            vars.insert(line.mid(7, eq - 7), value);
        }
        fDir = vars.value(QStringLiteral("KVOR_FB_DIR"));
        info.host = vars.value(QStringLiteral("KVOR_FB_HOST"));
        info.port = vars.value(QStringLiteral("KVOR_FB_PORT"));
        info.user = vars.value(QStringLiteral("KVOR_FB_USER"));
        info.password = vars.value(QStringLiteral("KVOR_FB_PASSWORD"));
        info.dataDir = vars.value(QStringLiteral("KVOR_FB_DATA_DIR"));
    }
    ~PrivateServer()
    {
        if (!fDir.isEmpty())
            run(QStringLiteral("stop"));
    }
    bool started() const { return !fDir.isEmpty() && !info.port.isEmpty(); }

    // Ends the server at once, as a crash or a pulled cable would, and waits until its port is closed.
    void kill()
    {
        QFile f(QDir(fDir).filePath(QStringLiteral("server.pid")));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const pid_t pid = pid_t(f.readAll().trimmed().toLongLong());
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(pid, SIGKILL), 0);
        for (int i = 0; i < 100 && listening(); ++i)
            QThread::msleep(50);
        ASSERT_FALSE(listening());
    }
    bool relaunch() { return run(QStringLiteral("relaunch")); }

    ServerInfo info;

private:
    bool listening() const
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd < 0)
            return false;
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(quint16(info.port.toUInt()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof(address)) == 0;
        ::close(fd);
        return connected;
    }
    bool run(const QString &command, QString *out = nullptr) const
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!fDir.isEmpty())
            env.insert(QStringLiteral("KVOR_FB_DIR"), fDir);
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("bash"), {qEnvironmentVariable("KVOR_TEST_DATA") + QStringLiteral("/../scripts/services/firebird"),
                                         command});
        if (!p.waitForFinished(120000))
            return false;
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }
    QString fDir;
};

// A unique database file name on the server for one test.
inline QString uniqueName(const QString &stem)
{
    static int counter = 0;
    return QStringLiteral("%1_%2_%3.fdb").arg(stem).arg(QCoreApplication::applicationPid()).arg(++counter);
}

} // namespace fbtest
