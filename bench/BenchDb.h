#pragma once

// An embedded WIN1250 database file made once per benchmark program: created, filled by the
// given statements (each committed), closed again. Failures are kept as text, so a benchmark can
// skip with the reason.

#include "platform/data/Database.h"
#include "platform/data/Query.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <exception>

struct BenchDb {
    QTemporaryDir dir;
    QString path;
    QString error;

    BenchDb(const QString &fileName, const QStringList &statements)
    {
        path = dir.filePath(fileName);
        try {
            db::Database d;
            connect(d);
            db::Database::CreateOptions o;
            o.user = QStringLiteral("SYSDBA");
            o.password = QStringLiteral("bench");
            d.createDatabase(o);
            db::Transaction t;
            d.setDefaultTransaction(&t);
            t.startTransaction();
            db::Query q;
            q.setDatabase(&d);
            for (const QString &sql : statements) {
                q.setSQL(sql);
                q.execQuery();
                t.commitRetaining();
            }
            t.commit();
            d.close();
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
    }

    // Names the file and the benchmark's connection parameters on a database object.
    void connect(db::Database &database) const
    {
        database.setDatabaseName(path);
        database.setParams({QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=bench"),
                            QStringLiteral("lc_ctype=WIN1250")});
    }
};
