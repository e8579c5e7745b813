#include "runtime/users/KXActiveDirectory.h"

#include "runtime/users/UsersCommon.h"

using users::sameText;

bool TADUser::p_EmptySID() const
{
    return SID.trimmed().isEmpty();
}

bool TADUser::p_SameBySID(const TADUser *pOtherUser) const
{
    return pOtherUser && sameText(SID, pOtherUser->SID);
}

void TADUser::p_SetFullName()
{
    FullName = FirstName + QLatin1Char(' ') + LastName;
    if (FullName.trimmed().isEmpty())
        FullName.clear();
}

bool TADGroup::p_EmptySID() const
{
    return SID.trimmed().isEmpty();
}

bool TADGroup::p_SameBySID(const TADGroup *pOtherGroup) const
{
    return pOtherGroup && sameText(SID, pOtherGroup->SID);
}
