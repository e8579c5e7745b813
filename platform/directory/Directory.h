#pragma once

// A domain directory read over LDAP (OpenLDAP's libldap): a simple bind with a password kept in a
// file of the user's own, paged subtree searches, and the helpers the users modules need (filter
// escaping, DN handling, SID texts).
//
// Settings live in the registry store, HKEY_CURRENT_USER "\Software\Korvel\Directory":
//   Uri ("ldap://host:port" or "ldaps://..."), BaseDn, BindDn, PasswordFile, StartTls (0/1),
//   CaFile, PageSize (default 1000), TimeLimit (seconds, default 30).
// The domain's name is the DNS name of the base DN (its dc parts joined by dots).
//
// Security: the password file must be a regular file owned by the user with no rights for group
// or others; an empty password is refused (it would be an anonymous bind); ldaps and StartTLS
// demand a certificate valid for the host, with no plain fallback; referrals are not chased; the
// password never appears in a message.

#include "platform/core/Exception.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

typedef struct ldap LDAP;

namespace directory {

// A directory that cannot be reached or read completely. The message is Czech and holds no secret.
class EDirectoryError : public Exception {
public:
    using Exception::Exception;
};

struct Settings {
    QString uri;
    QString baseDn;
    QString bindDn;
    QString passwordFile;
    bool startTls = false;
    QString caFile;
    int pageSize = 1000;
    int timeLimitSeconds = 30;

    static constexpr const char *kRegistryKey = "\\Software\\Korvel\\Directory";
    // The stored settings; an unset value keeps its default.
    static Settings fromRegistry();
    bool configured() const { return !uri.trimmed().isEmpty() && !baseDn.trimmed().isEmpty(); }
};

// The settings in use: those of the innermost ScopedSettings, else the stored ones.
Settings currentSettings();

// Replaces the settings in use while it lives (tests, tools).
class ScopedSettings {
public:
    explicit ScopedSettings(Settings settings);
    ~ScopedSettings();
    ScopedSettings(const ScopedSettings &) = delete;
    ScopedSettings &operator=(const ScopedSettings &) = delete;

private:
    std::optional<Settings> fPrevious;
};

struct Entry {
    QString dn;
    // Values by attribute name in lower case.
    QHash<QString, QList<QByteArray>> values;

    QList<QByteArray> all(const QString &attribute) const { return values.value(attribute.toLower()); }
    QByteArray first(const QString &attribute) const;
    // The first value as UTF-8 text, empty when absent.
    QString text(const QString &attribute) const;
    // Every value as text, joined by blanks.
    QString joined(const QString &attribute) const;
    bool has(const QString &attribute) const { return values.contains(attribute.toLower()); }
};

class Connection {
public:
    // Connects and binds; raises EDirectoryError.
    explicit Connection(const Settings &settings);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const Settings &settings() const { return fSettings; }
    // Every entry below the base DN that matches, read in pages of the configured size. A page
    // that fails, a limit hit or a referral raises EDirectoryError: a result is always complete.
    QList<Entry> search(const QString &filter, const QStringList &attributes);
    QList<Entry> search(const QString &base, const QString &filter, const QStringList &attributes);

    // Searches sent by every connection of the process (pages count one each).
    static std::atomic<qint64> searchCounter;

private:
    // "<what> se nezdařilo: <reason>"; base is the DN a search started from.
    [[noreturn]] void fail(const QString &what, int rc, const QString &base = QString()) const;
    // A TLS connection that failed: says why the server's certificate was refused when it was, or
    // that the server does not speak TLS there.
    [[noreturn]] void failTls(const QString &what, int rc) const;
    QString certificateRefusal() const;
    // Whether the server's host and port take a plain connection.
    bool hostAnswers() const;
    // A Czech reason for the result codes users meet; the library's text in brackets for the rest.
    QString reason(int rc, const QString &base) const;
    struct Unbind {
        void operator()(LDAP *ld) const;
    };
    Settings fSettings;
    // Released also when the constructor fails half way.
    std::unique_ptr<LDAP, Unbind> fHandle;
    LDAP *fLd = nullptr;
};

// A value put into a search filter with the characters * ( ) \ and NUL escaped (RFC 4515).
QString escapeFilterValue(const QString &value);
// Bytes escaped for a filter as \xx each.
QString escapeFilterBytes(const QByteArray &value);
// A DN in the canonical form of RFC 4514 with attribute names and values in lower case, for
// comparing; empty when it cannot be parsed.
QString normalizeDn(const QString &dn);
// The DNS name of a DN: its dc parts joined by dots ("dc=kvor,dc=test" -> "kvor.test").
QString dnsDomainOfDn(const QString &dn);
// A DN made of an RDN attribute and value and a parent DN, escaped as RFC 4514 asks.
QString childDn(const QString &attribute, const QString &value, const QString &parentDn);

// A binary SID as "S-1-5-21-...", empty when the bytes are not a SID.
QString sidToText(const QByteArray &sid);
// The bytes of a SID text, empty when it is not one.
QByteArray sidFromText(const QString &text);

} // namespace directory
