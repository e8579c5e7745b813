// The desktop's proxy setting for KXinet, read through GSettings.

// GLib first: its headers use names that Qt's keyword macros would replace.
#include <gio/gio.h>

#include "runtime/internet/KXinet.h"

#include <QStringList>

#include <memory>

namespace {

const char *const kProxySchema = "org.gnome.system.proxy";

struct SettingsUnref {
    void operator()(GSettings *s) const { g_object_unref(s); }
};
using Settings = std::unique_ptr<GSettings, SettingsUnref>;

QString takeString(gchar *text)
{
    const QString result = QString::fromUtf8(text ? text : "");
    g_free(text);
    return result;
}

bool schemaInstalled(const char *id)
{
    GSettingsSchemaSource *source = g_settings_schema_source_get_default();
    if (!source)
        return false;
    GSettingsSchema *schema = g_settings_schema_source_lookup(source, id, TRUE);
    if (!schema)
        return false;
    g_settings_schema_unref(schema);
    return true;
}

} // namespace

quint32 QueryWinHttpProxy(TProxyInfo &info, const QString &url)
{
    Q_UNUSED(url);
    info = TProxyInfo();
    if (!schemaInstalled(kProxySchema))
        return 0;
    Settings proxy(g_settings_new(kProxySchema));
    // "auto" names a configuration script on the network: never fetched and run here.
    if (takeString(g_settings_get_string(proxy.get(), "mode")) != QLatin1String("manual"))
        return 0;
    QStringList entries;
    for (const char *scheme : {"http", "https", "ftp"}) {
        const QByteArray id = QByteArray(kProxySchema) + '.' + scheme;
        if (!schemaInstalled(id.constData()))
            continue;
        Settings child(g_settings_new(id.constData()));
        const QString host = takeString(g_settings_get_string(child.get(), "host")).trimmed();
        if (!host.isEmpty())
            entries.append(QStringLiteral("%1=%2:%3").arg(QLatin1String(scheme), host).arg(g_settings_get_int(child.get(), "port")));
    }
    QStringList bypass;
    gchar **hosts = g_settings_get_strv(proxy.get(), "ignore-hosts");
    for (gchar **h = hosts; h && *h; ++h)
        bypass.append(QString::fromUtf8(*h));
    g_strfreev(hosts);
    info.ProxyURL = entries.join(QLatin1Char(';'));
    info.ProxyBypass = bypass.join(QLatin1Char(';'));
    return 0;
}
