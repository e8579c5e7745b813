#include "platform/data/FbClient.h"

#include <csignal>
#include <cstring>
#include <iterator>

#include <QStringDecoder>
#include <QStringList>

#include "platform/data/TextCodec.h"

namespace db::fbclient {

namespace {

// The client takes SIGINT and SIGTERM at the start of the process's first attach, whatever comes
// of it: its handler closes every connection and the program carries on, ending on neither signal
// (an ignored SIGINT included) and with no database to work on. It is made to take them at load,
// by an attach without a name that fails before any database is looked for, and the program gets
// them back as it had them; the client takes them only once, so later attaches leave them alone.
// Connections are still closed when the program exits normally (the client's exit hook).
Firebird::IMaster *load()
{
    const int taken[] = {SIGINT, SIGTERM};
    struct sigaction before[std::size(taken)] = {};
    for (size_t i = 0; i < std::size(taken); ++i)
        ::sigaction(taken[i], nullptr, &before[i]);
    Firebird::IMaster *m = Firebird::fb_get_master_interface();
    if (!m)
        return nullptr;
    Firebird::IStatus *status = m->getStatus();
    Firebird::CheckStatusWrapper st(status);
    Firebird::IProvider *provider = m->getDispatcher();
    if (Firebird::IAttachment *attachment = provider->attachDatabase(&st, nullptr, 0, nullptr))
        attachment->release();
    provider->release();
    status->dispose();
    for (size_t i = 0; i < std::size(taken); ++i)
        ::sigaction(taken[i], &before[i], nullptr);
    return m;
}

} // namespace

Firebird::IMaster *master()
{
    // The client library is loaded on this first call (FbClientLazy.cpp).
    static Firebird::IMaster *m = load();
    if (!m)
        throw DatabaseError(QStringLiteral("Klientskou knihovnu databáze Firebird nelze načíst."));
    return m;
}

Firebird::IUtil *util()
{
    return master()->getUtilInterface();
}

Status::Status() : fStatus(master()->getStatus()), fWrapper(fStatus) {}

Status::~Status()
{
    fStatus->dispose();
}

FirebirdError toError(const Firebird::FbException &ex, const QString &raiser)
{
    const intptr_t *vector = ex.getStatus()->getErrors();
    QVector<qint64> codes;
    for (const intptr_t *p = vector; p && *p != isc_arg_end;) {
        const intptr_t type = p[0];
        if (type == isc_arg_gds)
            codes.append(qint64(p[1]));
        p += type == isc_arg_cstring ? 3 : 2;
    }
    const int sqlCode = int(isc_sqlcode(vector));
    QStringList lines;
    char buf[1024];
    const ISC_STATUS *pv = vector;
    while (fb_interpret(buf, sizeof(buf), &pv) > 0)
    {
        // Names in server messages come as UTF-8; older servers send the connection's code page.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString line = utf8(QByteArrayView(buf, qsizetype(strlen(buf))));
        if (utf8.hasError())
            line = fromWin1250(QByteArray(buf));
        lines.append(line.trimmed());
    }
    return FirebirdError(lines.join(QStringLiteral("\r\n")), codes.isEmpty() ? 0 : codes.first(), sqlCode, raiser, codes);
}

} // namespace db::fbclient
