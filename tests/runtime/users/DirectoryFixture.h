/*
 * Turns descriptions of users and groups into LDIF text and loads it with ldapadd into the LDAP
 * server that environment variables name. Constructing a Domain does the whole job: it names a
 * fresh unit, converts the users, then the groups, and sends everything in one file. Users must
 * come before groups, because group members are given by login and are looked up among the users'
 * DNs. The outcome stays in the Domain as its base DN and error text. A test checks haveServer()
 * first, then error, and then connects with settings().
 */
#pragma once

// A small Windows-like domain in the test slapd (scripts/services/slapd): each fixture gets its
// own organisational unit, loaded with ldapadd as the directory's administrator so that the
// memberof overlay keeps memberOf. Settings bind as the service entry with pages of 5.

#include "platform/directory/Directory.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

namespace adtest {

inline const QString kDomainSid = QStringLiteral("S-1-5-21-1000-2000-3000");

// For 1101 this gives S-1-5-21-1000-2000-3000-1101. Groups and users share the prefix, so their
// rids must not overlap.
inline QString sidOf(int rid)
{
    return kDomainSid + QLatin1Char('-') + QString::number(rid);
}

// A local account file in `folder` naming root and u08.
inline QString localAccountFile(const testsupport::TempFolder &folder)
{
    const QString path = folder.file(QStringLiteral("passwd"));
    QFile f(path);
    // The name u08 is also a login in standardUsers(), so the same name exists both locally and in
    // the directory.
    if (f.open(QIODevice::WriteOnly))
        f.write("root:x:0:0:root:/root:/bin/bash\nu08:x:1000:1000::/home/u08:/bin/sh\n");
    // The QFile destructor flushes and closes the file on return, before the caller can read it.
    return path;
}

// Whether the test server's variables are there (a missing server is a failure).
inline bool haveServer()
{
    // An unset variable and an empty one count the same.
    return !qEnvironmentVariable("KVOR_LDAP_URI").isEmpty() && !qEnvironmentVariable("KVOR_LDAP_BASE").isEmpty();
}

inline directory::Settings serverSettings(const QString &baseDn)
{
    directory::Settings s;
    s.uri = qEnvironmentVariable("KVOR_LDAP_URI");
    s.baseDn = baseDn;
    s.bindDn = qEnvironmentVariable("KVOR_LDAP_BIND_DN");
    s.passwordFile = qEnvironmentVariable("KVOR_LDAP_PASSWORD_FILE");
    // Twelve standard users do not fit in one page: they take three, of 5, 5 and 2 entries.
    s.pageSize = 5;
    s.timeLimitSeconds = 10;
    return s;
}

// The values are a list, not a map, so attributes keep their order and may repeat, as mail and
// member do.
struct LdifEntry {
    QString dn;
    QList<QPair<QString, QByteArray>> values;
    void add(const QString &attribute, const QString &value) { values.append({attribute, value.toUtf8()}); }
    // For binary values such as objectSid, which a conversion through text would damage.
    void addBytes(const QString &attribute, const QByteArray &value) { values.append({attribute, value}); }
};

// The double colon announces base64: cn with the value abc becomes "cn:: YWJj". The dn line must
// open each record.
inline QByteArray ldifOf(const QList<LdifEntry> &entries)
{
    const auto line = [](const QString &attribute, const QByteArray &value) {
        // Every value in base64: DNs and names hold commas, non-ASCII letters and binary SIDs.
        return attribute.toUtf8() + ":: " + value.toBase64() + '\n';
    };
    QByteArray out;
    for (const LdifEntry &e : entries) {
        out += line(QStringLiteral("dn"), e.dn.toUtf8());
        for (const auto &[attribute, value] : e.values)
            out += line(attribute, value);
        // An empty line ends an LDIF record; without it the next dn would run into this entry.
        out += '\n';
    }
    return out;
}

// Adds entries with ldapadd as the administrator; the error output when it fails.
inline QString ldapAdd(const QList<LdifEntry> &entries, const QString &adminDn = qEnvironmentVariable("KVOR_LDAP_ADMIN_DN"))
{
    // Stays in scope until ldapadd has finished, because the LDIF file lies inside it.
    testsupport::TempFolder folder;
    QFile f(folder.file(QStringLiteral("add.ldif")));
    if (!f.open(QIODevice::WriteOnly) || f.write(ldifOf(entries)) < 0)
        return QStringLiteral("cannot write LDIF");
    // Closing writes out Qt's buffer; ldapadd opens the file by name and would otherwise find it
    // short.
    f.close();
    QProcess p;
    // With -y the password is read from a file, so it does not show among the process arguments.
    p.start(QStringLiteral("ldapadd"),
            {QStringLiteral("-x"), QStringLiteral("-H"), qEnvironmentVariable("KVOR_LDAP_URI"), QStringLiteral("-D"), adminDn,
             QStringLiteral("-y"), qEnvironmentVariable("KVOR_LDAP_ADMIN_PASSWORD_FILE"), QStringLiteral("-f"), f.fileName()});
    // Waits up to ten minutes (600000 ms), as the default of 30 seconds may be short for a large
    // load.
    if (!p.waitForFinished(600000) || p.exitCode() != 0)
        return QString::fromUtf8(p.readAllStandardError());
    return QString();
}

// The name must equal the ou value at the front of dn, because a server refuses an entry whose
// naming attribute differs from its DN.
inline LdifEntry ouEntry(const QString &dn, const QString &name)
{
    LdifEntry e{dn, {}};
    e.add(QStringLiteral("objectClass"), QStringLiteral("organizationalUnit"));
    e.add(QStringLiteral("ou"), name);
    return e;
}

struct UserSpec {
    QString cn;
    QString login;
    int rid;
    QString givenName;
    QString sn;
    QStringList mail;
    QStringList web;
    // The user zakazany has 514, which is 512 plus 2, the bit that marks an account as disabled.
    int uac = 512;
    QByteArray rawSid; // in place of the SID of rid when set
};

// Members are given by login and resolved to DNs in groupEntry(). With withoutSid set, rid is not
// used.
struct GroupSpec {
    QString cn;
    int rid;
    qint64 groupType;
    QStringList memberLogins;
    bool withoutSid = false;
};

inline LdifEntry userEntry(const QString &parent, const UserSpec &u)
{
    LdifEntry e{directory::childDn(QStringLiteral("cn"), u.cn, parent), {}};
    e.add(QStringLiteral("objectClass"), QStringLiteral("user"));
    e.add(QStringLiteral("cn"), u.cn);
    e.add(QStringLiteral("sAMAccountName"), u.login);
    e.add(QStringLiteral("objectCategory"), QStringLiteral("person"));
    e.addBytes(QStringLiteral("objectSid"), u.rawSid.isEmpty() ? directory::sidFromText(sidOf(u.rid)) : u.rawSid);
    e.add(QStringLiteral("userAccountControl"), QString::number(u.uac));
    // 513 is the rid of Domain Users in standardGroups(). That group lists no members, so users
    // belong to it through this attribute alone.
    e.add(QStringLiteral("primaryGroupID"), QStringLiteral("513"));
    if (!u.givenName.isEmpty())
        e.add(QStringLiteral("givenName"), u.givenName);
    if (!u.sn.isEmpty())
        e.add(QStringLiteral("sn"), u.sn);
    // Trimming covers a missing half: no given name and the surname Novák give "Novák" without a
    // leading space.
    e.add(QStringLiteral("displayName"), (u.givenName + QLatin1Char(' ') + u.sn).trimmed());
    e.add(QStringLiteral("description"), QStringLiteral("Účet ") + u.login);
    for (const QString &m : u.mail)
        e.add(QStringLiteral("mail"), m);
    for (const QString &w : u.web)
        e.add(QStringLiteral("wWWHomePage"), w);
    return e;
}

// The group's cn doubles as its sAMAccountName. The map must already hold the users' DNs.
inline LdifEntry groupEntry(const QString &parent, const GroupSpec &g, const QHash<QString, QString> &dnOfLogin)
{
    LdifEntry e{directory::childDn(QStringLiteral("cn"), g.cn, parent), {}};
    e.add(QStringLiteral("objectClass"), QStringLiteral("group"));
    e.add(QStringLiteral("cn"), g.cn);
    e.add(QStringLiteral("sAMAccountName"), g.cn);
    e.add(QStringLiteral("objectCategory"), QStringLiteral("group"));
    if (!g.withoutSid)
        e.addBytes(QStringLiteral("objectSid"), directory::sidFromText(sidOf(g.rid)));
    e.add(QStringLiteral("groupType"), QString::number(g.groupType));
    e.add(QStringLiteral("description"), QStringLiteral("Skupina ") + g.cn);
    // value() gives an empty string for an unknown login, so each member must be among the users
    // of the same Domain.
    for (const QString &login : g.memberLogins)
        e.add(QStringLiteral("member"), dnOfLogin.value(login));
    return e;
}

// The standard twelve users and their groups.
inline QList<UserSpec> standardUsers()
{
    return {
        {QStringLiteral("Jan Novák"), QStringLiteral("jnovak"), 1101, QStringLiteral("Jan"), QStringLiteral("Novák"),
         {QStringLiteral("jan.novak@kvor.test")}, {QStringLiteral("http://a.test"), QStringLiteral("http://b.test")}},
        {QStringLiteral("Pavel Dvořák"), QStringLiteral("pdvorak"), 1102, QStringLiteral("Pavel"), QStringLiteral("Dvořák"), {}, {}},
        {QStringLiteral("Zakázaný Účet"), QStringLiteral("zakazany"), 1103, QStringLiteral("Zakázaný"), QStringLiteral("Účet"),
         {QStringLiteral("z@kvor.test")}, {}, 514},
        {QStringLiteral("Svoboda, Petr"), QStringLiteral("psvoboda"), 1104, QStringLiteral("Petr"), QStringLiteral("Svoboda"),
         {QStringLiteral("p@kvor.test")}, {}},
        {QStringLiteral("Hvězda *()\\"), QStringLiteral("hvezda*()\\"), 1105, QStringLiteral("Hvězda"), QStringLiteral("*()\\"),
         {QStringLiteral("h@kvor.test")}, {}},
        {QStringLiteral("Řehoř Žluťoučký"), QStringLiteral("rzlutoucky"), 1106, QStringLiteral("Řehoř"),
         QStringLiteral("Žluťoučký"), {QStringLiteral("r@kvor.test")}, {}},
        {QStringLiteral("Ørjan Hansen"), QStringLiteral("ohansen"), 1107, QStringLiteral("Ørjan"), QStringLiteral("Hansen"),
         {QStringLiteral("o@kvor.test")}, {}},
        {QStringLiteral("Uživatel 08"), QStringLiteral("u08"), 1108, QStringLiteral("Uživatel"), QStringLiteral("08"), {}, {}},
        {QStringLiteral("Uživatel 09"), QStringLiteral("u09"), 1109, QStringLiteral("Uživatel"), QStringLiteral("09"), {}, {}},
        {QStringLiteral("Uživatel 10"), QStringLiteral("u10"), 1110, QStringLiteral("Uživatel"), QStringLiteral("10"), {}, {}},
        {QStringLiteral("Uživatel 11"), QStringLiteral("u11"), 1111, QStringLiteral("Uživatel"), QStringLiteral("11"), {}, {}},
        {QStringLiteral("Uživatel 12"), QStringLiteral("u12"), 1112, QStringLiteral("Uživatel"), QStringLiteral("12"), {}, {}},
    };
}

// Group types are signed 32-bit numbers: -2147483646 is the security bit, -2147483648, plus 2 for
// global. Adding 4 means domain local and 8 universal; Distribuce has a plain 2 and so is no
// security group. In the member lists jnovak appears three times, u11 and u12 not at all.
inline QList<GroupSpec> standardGroups()
{
    return {
        {QStringLiteral("Domain Users"), 513, -2147483646, {}},
        {QStringLiteral("Účetní"), 1201, -2147483646,
         {QStringLiteral("jnovak"), QStringLiteral("psvoboda"), QStringLiteral("rzlutoucky"), QStringLiteral("zakazany")}},
        {QStringLiteral("Lokální"), 1202, -2147483644, {QStringLiteral("pdvorak"), QStringLiteral("hvezda*()\\")}},
        {QStringLiteral("Univerzální"), 1203, -2147483640, {QStringLiteral("jnovak"), QStringLiteral("ohansen")}},
        {QStringLiteral("Distribuce"), 1204, 2, {QStringLiteral("jnovak"), QStringLiteral("u10")}},
        {QStringLiteral("Správci"), 1205, -2147483646, {QStringLiteral("u08")}},
        {QStringLiteral("Administrators"), 544, -2147483643, {QStringLiteral("u09")}},
    };
}

// A domain in an organisational unit of its own.
class Domain {
public:
    Domain(const QList<UserSpec> &users = standardUsers(), const QList<GroupSpec> &groups = standardGroups())
    {
        // The process id keeps parallel test programs apart and the counter keeps Domains of one
        // program apart, as in t4321_1 and t4321_2. The class does not remove its unit, so names
        // must not repeat.
        static std::atomic<int> counter{0};
        const QString name = QStringLiteral("t%1_%2").arg(::getpid()).arg(++counter);
        baseDn = directory::childDn(QStringLiteral("ou"), name, qEnvironmentVariable("KVOR_LDAP_BASE"));
        // The unit goes first, since ldapadd works in file order and a child cannot be added
        // before its parent.
        QList<LdifEntry> entries{ouEntry(baseDn, name)};
        QHash<QString, QString> dnOfLogin;
        for (const UserSpec &u : users) {
            entries << userEntry(baseDn, u);
            dnOfLogin.insert(u.login, entries.last().dn);
        }
        // By now the users stand earlier in the file too, so they exist when the memberof overlay
        // handles a group's members.
        for (const GroupSpec &g : groups)
            entries << groupEntry(baseDn, g, dnOfLogin);
        error = ldapAdd(entries);
    }
    directory::Settings settings() const { return serverSettings(baseDn); }

    QString baseDn;
    // What ldapAdd() returned; the constructor itself raises no test failure.
    QString error;
};

} // namespace adtest
