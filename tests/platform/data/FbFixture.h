#pragma once

// Databases for tests: a fresh embedded database file in a temp folder, and the loopback server
// that scripts/test starts (its address in KVOR_FB_* variables).

#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <memory>

namespace fbtest {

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
        q.setDatabase(&database);
        q.setSQL(sql);
        for (auto it = params.begin(); it != params.end(); ++it)
            q.paramByName(it.key()).setValue(it.value());
        q.execQuery();
        q.close();
        transaction.commitRetaining();
    }

    QString path() const { return database.databaseName(); }

    testsupport::TempFolder folder;
    db::Database database;
    db::Transaction transaction;
};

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

// A unique database file name on the server for one test.
inline QString uniqueName(const QString &stem)
{
    static int counter = 0;
    return QStringLiteral("%1_%2_%3.fdb").arg(stem).arg(QCoreApplication::applicationPid()).arg(++counter);
}

} // namespace fbtest
