/*
 * Runs a multi-statement SQL script in one caller-supplied transaction. The text is split into
 * statements, and each is skipped, turned into a transaction call, refused, or run through a fresh
 * Query. An exception stops the loop, leaving work already committed in place. Nothing is
 * committed at the end, so changes after the last commit remain for the caller to settle.
 */
#include "platform/data/Script.h"

#include "platform/data/DataError.h"
#include "platform/data/Query.h"
#include "platform/data/SqlText.h"

#include <QFile>
#include <QRegularExpression>

namespace db {

Script::Script(Database *database, Transaction *transaction) : fDatabase(database), fTransaction(transaction) {}

void Script::executeFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw DatabaseError(QStringLiteral("Nelze otevřít soubor %1").arg(fileName));
    execute(QString::fromUtf8(f.readAll()));
}

void Script::execute(const QString &script)
{
    static const QRegularExpression transactionCommand(QStringLiteral("^(COMMIT|ROLLBACK)(\\s+WORK)?$"),
                                                       QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ignored(QStringLiteral("^SET\\s+(SQL\\s+DIALECT\\s+3|AUTODDL\\s+\\w+|NAMES\\s+\\w+)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QList<QString> ddlWords = {QStringLiteral("CREATE"), QStringLiteral("ALTER"), QStringLiteral("RECREATE"),
                                            QStringLiteral("DROP"), QStringLiteral("DECLARE"), QStringLiteral("COMMENT"),
                                            QStringLiteral("GRANT"), QStringLiteral("REVOKE")};
    if (!fTransaction->active())
        fTransaction->startTransaction();
    for (const QString &statement : sqltext::splitScript(script)) {
        // Collapsing whitespace lets the patterns match commands spread over several lines; the
        // untouched statement is what gets executed, so its literals keep their spacing.
        const QString code = statement.simplified();
        // Skipped settings do not count in fRun.
        if (ignored.match(code).hasMatch())
            continue;
        const auto m = transactionCommand.match(code);
        if (m.hasMatch()) {
            // Group 1 leaves out the optional WORK, so "commit work" yields "commit" and takes
            // this branch.
            if (m.captured(1).compare(QLatin1String("COMMIT"), Qt::CaseInsensitive) == 0)
                fTransaction->commitRetaining();
            else
                fTransaction->rollbackRetaining();
            ++fRun;
            continue;
        }
        if (sqltext::firstWord(code) == QLatin1String("CONNECT") || code.startsWith(QLatin1String("CREATE DATABASE"), Qt::CaseInsensitive))
            throw DatabaseError(QStringLiteral("Skript nesmí obsahovat příkaz: %1").arg(code.left(40)));
        Query q;
        q.setObjectName(QStringLiteral("Script"));
        q.setDatabase(fDatabase);
        q.setTransaction(fTransaction);
        q.setSQL(statement);
        // Nothing here could supply a value, so a statement with parameters is refused before it
        // runs.
        if (q.paramCount() > 0)
            throw DatabaseError(QStringLiteral("Příkaz skriptu obsahuje parametr: %1").arg(code.left(60)));
        q.execQuery();
        q.close();
        q.unprepare();
        ++fRun;
        // Committing after each DDL statement lets later statements use the new objects; it also
        // commits any data changes pending before it.
        if (fAutoDdl && ddlWords.contains(sqltext::firstWord(code)))
            fTransaction->commitRetaining();
    }
}

} // namespace db
