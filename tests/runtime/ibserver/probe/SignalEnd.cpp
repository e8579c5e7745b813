// A program that has used a database and waits for SIGTERM or SIGINT. Arguments: "create" or
// "open", the database name, the user, the password; then what it did with the database
// ("attached": keeps the connection, "detached": closed it, "statement": keeps the connection with
// rows of table SIGNAL_ROWS written and not committed and a select on them open, its first row
// read, "givenup": its open gave up at the connect time limit while the attach goes on); then how the program itself handles the two
// signals, set before the client is loaded ("default": both end it; "own": SIGINT ignored and
// SIGTERM a handler of its own, after which it uses the database again, prints "used: ok" or the
// error, and ends with code 4).
// When it waits it prints "ready" and how SIGINT and SIGTERM are handled at that moment.

#include "platform/data/Database.h"
#include "platform/data/Query.h"
#include "tests/support/SanitizerDefaults.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include <unistd.h>

namespace {

int gWake[2] = {-1, -1};

void ownHandler(int)
{
    const char c = 't';
    (void)!::write(gWake[1], &c, 1);
}

const char *handling(int signal)
{
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    if (now.sa_handler == SIG_DFL)
        return "default";
    if (now.sa_handler == SIG_IGN)
        return "ignored";
    if (now.sa_handler == ownHandler)
        return "own";
    return "other";
}

// Uses the database once more: a transaction on the connection, opened again when it was closed.
QString useAgain(db::Database &d)
{
    try {
        if (!d.connected())
            d.open();
        db::Transaction t;
        t.setDefaultDatabase(&d);
        t.startTransaction();
        t.commit();
        return QStringLiteral("ok");
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

void run(db::Database &d, db::Transaction &t, const QString &sql)
{
    db::Query q;
    q.setDatabase(&d);
    q.setTransaction(&t);
    q.setSQL(sql);
    q.execQuery();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 7 || ::pipe(gWake) != 0)
        return 2;
    const bool own = args[6] == QLatin1String("own");
    std::signal(SIGINT, own ? SIG_IGN : SIG_DFL);
    std::signal(SIGTERM, own ? ownHandler : SIG_DFL);

    db::Database d;
    d.setDatabaseName(args[2]);
    d.setParams({QStringLiteral("user_name=") + args[3], QStringLiteral("password=") + args[4]});
    const QString state = args[5];
    db::Transaction work;
    db::Query open;
    try {
        if (args[1] == QLatin1String("create"))
            d.createDatabase({args[3], args[4]});
        else
            d.open();
        if (state == QLatin1String("givenup")) {
            std::printf("no time limit\n");
            return 2;
        }
        if (state == QLatin1String("detached"))
            d.close();
        if (state == QLatin1String("statement")) {
            db::Transaction ddl;
            ddl.setDefaultDatabase(&d);
            ddl.startTransaction();
            run(d, ddl, QStringLiteral("create table SIGNAL_ROWS (N integer)"));
            ddl.commit();
            work.setDefaultDatabase(&d);
            work.startTransaction();
            run(d, work, QStringLiteral("insert into SIGNAL_ROWS select RDB$RELATION_ID from RDB$RELATIONS"));
            open.setDatabase(&d);
            open.setTransaction(&work);
            open.setSQL(QStringLiteral("select N from SIGNAL_ROWS"));
            open.execQuery();
            if (open.eof()) {
                std::printf("no rows\n");
                return 2;
            }
        }
    } catch (const std::exception &e) {
        if (state != QLatin1String("givenup")) {
            std::printf("%s\n", e.what());
            return 2;
        }
    }
    std::printf("ready SIGINT %s, SIGTERM %s\n", handling(SIGINT), handling(SIGTERM));
    std::fflush(stdout);

    if (!own) {
        for (;;)
            ::pause();
    }
    char c = 0;
    while (::read(gWake[0], &c, 1) != 1) {
        if (errno != EINTR)
            return 2;
    }
    std::printf("used: %s\n", useAgain(d).toUtf8().constData());
    std::fflush(stdout);
    return 4;
}
