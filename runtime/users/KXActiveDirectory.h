#pragma once

// Module KXActiveDirectory: the domain's users and groups as plain objects. A user's Groups and a
// group's Users hold references only (the objects belong to whoever made them); destroying a user
// or group drops its list without destroying what is in it. A list that is absent stays distinct
// from an empty one.

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class TADGroup;

class TADUser {
public:
    QString SID;
    QString UserName;
    QString FullName;
    QString FirstName;
    QString LastName;
    QString Description;
    QString Email;
    QString Web;
    std::optional<QList<TADGroup *>> Groups;

    bool p_EmptySID() const;
    // False without another user; else the SIDs equal without regard to case (two empty SIDs too).
    bool p_SameBySID(const TADUser *pOtherUser) const;
    // FirstName, a blank and LastName; empty when that is blank.
    void p_SetFullName();
};

class TADGroup {
public:
    QString SID;
    QString Name;
    QString Typ;
    QString Description;
    std::optional<QList<TADUser *>> Users;

    bool p_EmptySID() const;
    bool p_SameBySID(const TADGroup *pOtherGroup) const;
    // True when a group of the list (references or owned objects; none for an absent list) has
    // the same SID.
    template <typename List>
    bool p_IsInList(const List *pGroups) const
    {
        if (!pGroups)
            return false;
        for (const auto &group : *pGroups)
            if (p_SameBySID(&*group))
                return true;
        return false;
    }
    template <typename List>
    bool p_IsInList(const std::optional<List> &pGroups) const
    {
        return pGroups ? p_IsInList(&*pGroups) : false;
    }
};

// Lists of domain objects owned by the caller.
using TADUserList = std::vector<std::unique_ptr<TADUser>>;
using TADGroupList = std::vector<std::unique_ptr<TADGroup>>;
