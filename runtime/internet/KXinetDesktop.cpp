// The desktop's proxy setting for KXinet, read through GSettings. The settings library is loaded
// on the first reading (platform/system/LazyLibrary.h), not at program start: the first window
// never needs it. Its functions are called through pointers here rather than through stand-ins of
// the same names, which the GLib the toolkit itself links would pick up.

// GLib first: its headers use names that Qt's keyword macros would replace.
#include <gio/gio.h>

#include "platform/system/LazyLibrary.h"
#include "runtime/internet/KXinet.h"

#include <QStringList>

#include <memory>
#include <type_traits>

namespace {

const char *const kProxySchema = "org.gnome.system.proxy";

// The functions used here; all null when the library is missing (no desktop setting then).
struct Gio {
    decltype(&g_free) free = nullptr;
    decltype(&g_strfreev) strfreev = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;
    decltype(&g_settings_schema_source_get_default) schemaSourceGetDefault = nullptr;
    decltype(&g_settings_schema_source_lookup) schemaSourceLookup = nullptr;
    decltype(&g_settings_schema_unref) schemaUnref = nullptr;
    decltype(&g_settings_new) settingsNew = nullptr;
    decltype(&g_settings_get_string) getString = nullptr;
    decltype(&g_settings_get_int) getInt = nullptr;
    decltype(&g_settings_get_strv) getStrv = nullptr;

    bool complete() const
    {
        return free && strfreev && objectUnref && schemaSourceGetDefault && schemaSourceLookup && schemaUnref &&
               settingsNew && getString && getInt && getStrv;
    }
};

const Gio &gio()
{
    static const Gio loaded = [] {
        constexpr const char *kLibrary = "libgio-2.0.so.0";
        // The library's own dependencies (GLib, GObject) answer through its handle.
        const auto load = [](auto &f, const char *name) {
            f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(lazylib::symbol(kLibrary, name));
        };
        Gio g;
        load(g.free, "g_free");
        load(g.strfreev, "g_strfreev");
        load(g.objectUnref, "g_object_unref");
        load(g.schemaSourceGetDefault, "g_settings_schema_source_get_default");
        load(g.schemaSourceLookup, "g_settings_schema_source_lookup");
        load(g.schemaUnref, "g_settings_schema_unref");
        load(g.settingsNew, "g_settings_new");
        load(g.getString, "g_settings_get_string");
        load(g.getInt, "g_settings_get_int");
        load(g.getStrv, "g_settings_get_strv");
        return g.complete() ? g : Gio();
    }();
    return loaded;
}

struct SettingsUnref {
    void operator()(GSettings *s) const { gio().objectUnref(s); }
};
using Settings = std::unique_ptr<GSettings, SettingsUnref>;

QString takeString(gchar *text)
{
    const QString result = QString::fromUtf8(text ? text : "");
    gio().free(text);
    return result;
}

bool schemaInstalled(const char *id)
{
    if (!gio().settingsNew)
        return false;
    GSettingsSchemaSource *source = gio().schemaSourceGetDefault();
    if (!source)
        return false;
    GSettingsSchema *schema = gio().schemaSourceLookup(source, id, TRUE);
    if (!schema)
        return false;
    gio().schemaUnref(schema);
    return true;
}

} // namespace

quint32 QueryWinHttpProxy(TProxyInfo &info, const QString &url)
{
    Q_UNUSED(url);
    info = TProxyInfo();
    if (!schemaInstalled(kProxySchema))
        return 0;
    Settings proxy(gio().settingsNew(kProxySchema));
    // "auto" names a configuration script on the network: never fetched and run here.
    if (takeString(gio().getString(proxy.get(), "mode")) != QLatin1String("manual"))
        return 0;
    QStringList entries;
    for (const char *scheme : {"http", "https", "ftp"}) {
        const QByteArray id = QByteArray(kProxySchema) + '.' + scheme;
        if (!schemaInstalled(id.constData()))
            continue;
        Settings child(gio().settingsNew(id.constData()));
        // An IPv6 address goes into the proxy text in brackets, so that its colons are not the port's.
        const QString host = kxinet::bracketedHost(takeString(gio().getString(child.get(), "host")).trimmed());
        if (!host.isEmpty())
            entries.append(QStringLiteral("%1=%2:%3").arg(QLatin1String(scheme), host).arg(gio().getInt(child.get(), "port")));
    }
    QStringList bypass;
    gchar **hosts = gio().getStrv(proxy.get(), "ignore-hosts");
    for (gchar **h = hosts; h && *h; ++h)
        bypass.append(QString::fromUtf8(*h));
    gio().strfreev(hosts);
    info.ProxyURL = entries.join(QLatin1Char(';'));
    info.ProxyBypass = bypass.join(QLatin1Char(';'));
    return 0;
}
