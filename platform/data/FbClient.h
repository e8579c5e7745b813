#pragma once

// The layer's access to the Firebird client: the master interface, status handling and the
// turn of a client error into a FirebirdError. Private to platform/data.

#include "platform/data/DataError.h"
#include "platform/data/Database.h"

#include <firebird/Interface.h>

#include <QString>

namespace db::fbclient {

Firebird::IMaster *master();
Firebird::IUtil *util();

// A status object for one call sequence; errors throw Firebird::FbException.
class Status {
public:
    Status();
    ~Status();
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;
    Firebird::ThrowStatusWrapper *operator&() { return &fWrapper; }
    Firebird::ThrowStatusWrapper *get() { return &fWrapper; }

private:
    Firebird::IStatus *fStatus;
    Firebird::ThrowStatusWrapper fWrapper;
};

FirebirdError toError(const Firebird::FbException &ex, const QString &raiser);

// Runs f; a client error becomes a FirebirdError raised by `raiser`.
template <typename F>
auto guarded(const QString &raiser, F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const Firebird::FbException &ex) {
        throw toError(ex, raiser);
    }
}

// As above for work on a connection: an error telling that the connection is gone closes it,
// so the database reports itself disconnected and can be opened again.
template <typename F>
auto guarded(const QString &raiser, Database *database, F &&f) -> decltype(f())
{
    try {
        return f();
    } catch (const Firebird::FbException &ex) {
        FirebirdError error = toError(ex, raiser);
        if (database && error.connectionLost())
            database->connectionLost();
        throw error;
    }
}

} // namespace db::fbclient
