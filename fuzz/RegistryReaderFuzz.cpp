// libFuzzer entry: arbitrary bytes as the user's hive file (the store lives in the user's folder and
// may be edited by hand). Every key and value listed opens and reads as its kind (and only as that);
// storing the hive again (after a change that is undone) and reading it back gives the same tree.

#include "FuzzSupport.h"
#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using registry::ERegistryException;
using registry::Registry;
using registry::ValueKind;

struct Item {
    QString key;  // path from the root, "" for the root
    QString name; // "" for a key's own line
    ValueKind kind = ValueKind::None;
    QString text;
    qint32 integer = 0;
    QByteArray binary;
    bool operator==(const Item &) const = default;
};

template<typename F>
void expectRefused(F &&read, const QString &what)
{
    try {
        read();
    } catch (const ERegistryException &) {
        return;
    }
    fuzzsupport::fail("a read of another kind was not refused", what);
}

void walk(Registry &reg, const QString &path, QList<Item> &out, int &budget)
{
    if (--budget < 0)
        return;
    FUZZ_CHECK(reg.openKey(QLatin1Char('\\') + path, false), path);
    out.append({path, QString(), ValueKind::None, {}, 0, {}});
    for (const QString &name : reg.valueNames()) {
        FUZZ_CHECK(reg.valueExists(name), path + QLatin1Char('/') + name);
        Item item{path, name, reg.valueKind(name), {}, 0, {}};
        switch (item.kind) {
        case ValueKind::Text:
            item.text = reg.readString(name);
            expectRefused([&] { reg.readInteger(name); }, name);
            break;
        case ValueKind::Integer:
            item.integer = reg.readInteger(name);
            expectRefused([&] { reg.readBinary(name); }, name);
            break;
        case ValueKind::Binary:
            item.binary = reg.readBinary(name);
            expectRefused([&] { reg.readString(name); }, name);
            break;
        case ValueKind::None:
            fuzzsupport::fail("a listed value has no kind", name);
        }
        out.append(item);
    }
    const QStringList subkeys = reg.keyNames();
    FUZZ_CHECK(reg.hasSubKeys() == !subkeys.isEmpty(), path);
    for (const QString &sub : subkeys) {
        const QString child = path.isEmpty() ? sub : path + QLatin1Char('\\') + sub;
        FUZZ_CHECK(reg.keyExists(QLatin1Char('\\') + child), child);
        walk(reg, child, out, budget);
    }
}

QList<Item> snapshot(Registry &reg)
{
    QList<Item> items;
    int budget = 400;
    walk(reg, QString(), items, budget);
    return items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString folder = [] {
        const QString dir = fuzzsupport::scratchDir() + QStringLiteral("/registry");
        QDir().mkpath(dir);
        ::setenv("KVOR_REGISTRY_DIR", qPrintable(dir), 1);
        return dir;
    }();
    FUZZ_CHECK(registry::storeFolder() == folder, registry::storeFolder());
    fuzzsupport::writeFile(registry::hiveFile(registry::Hive::CurrentUser),
                           QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));

    Registry reg(registry::Hive::CurrentUser);
    const QList<Item> before = snapshot(reg);

    // A change that is undone makes the store write the whole hive as it read it.
    reg.closeKey();
    const QString marker = QStringLiteral("\x01fuzz marker");
    const bool hadMarker = reg.valueExists(marker);
    if (!hadMarker) {
        // A hive whose form cannot be told is never written: the write raises and no byte changes.
        const QString file = registry::hiveFile(registry::Hive::CurrentUser);
        const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
        bool written = true;
        try {
            reg.writeInteger(marker, 1);
        } catch (const registry::ERegistryException &) {
            written = false;
            QFile f(file);
            FUZZ_CHECK(f.open(QIODevice::ReadOnly) && f.readAll() == bytes, file);
        }
        if (written) {
            FUZZ_CHECK(reg.readInteger(marker) == 1, marker);
            FUZZ_CHECK(reg.deleteValue(marker), marker);
        }
    }
    const QList<Item> after = snapshot(reg);
    FUZZ_CHECK(after.size() == before.size(), QString::number(before.size()) + QLatin1String(" -> ") + QString::number(after.size()));
    for (qsizetype i = 0; i < before.size(); ++i)
        FUZZ_CHECK(after[i] == before[i], before[i].key + QLatin1Char('/') + before[i].name);
    return 0;
}
