#include "runtime/users/UsersCommon.h"

#include "platform/core/Exception.h"
#include "platform/data/Database.h"

namespace users {

QString messageOf(const std::exception &e)
{
    const auto *ex = dynamic_cast<const Exception *>(&e);
    return ex ? ex->message() : QString::fromUtf8(e.what());
}

bool dbReady(db::Database *pDB)
{
    return pDB && pDB->defaultTransaction() && pDB->connected() && pDB->defaultTransaction()->active();
}

} // namespace users
