#include "platform/registry/Registry.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <vector>

namespace registry {

namespace {

struct Value {
    QString name;
    ValueKind kind = ValueKind::None;
    QString text;
    quint32 integer = 0;
    QByteArray binary;
};

struct Key {
    QString name;
    std::vector<Value> values;
    std::map<QString, Key> subkeys; // by upper-case name, so listing is sorted without regard to case

    Value *findValue(const QString &valueName)
    {
        for (Value &v : values)
            if (v.name.compare(valueName, Qt::CaseInsensitive) == 0)
                return &v;
        return nullptr;
    }
};

QString fold(const QString &name)
{
    return name.toUpper();
}

Key *findKey(Key &root, const QStringList &path)
{
    Key *key = &root;
    for (const QString &part : path) {
        auto it = key->subkeys.find(fold(part));
        if (it == key->subkeys.end())
            return nullptr;
        key = &it->second;
    }
    return key;
}

Key &makeKey(Key &root, const QStringList &path)
{
    Key *key = &root;
    for (const QString &part : path) {
        auto [it, inserted] = key->subkeys.try_emplace(fold(part));
        if (inserted)
            it->second.name = part;
        key = &it->second;
    }
    return *key;
}

bool validKeyName(const QString &name)
{
    if (name.isEmpty())
        return false;
    for (QChar c : name)
        if (c.unicode() < 0x20 || c == QLatin1Char('\\'))
            return false;
    return true;
}

// ---- text form of a hive ----

QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : text) {
        switch (c.unicode()) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '"': out += QLatin1String("\\\""); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default:
            if (c.unicode() < 0x20)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

// Reads a quoted text at pos; pos ends after the closing quote.
bool readQuoted(const QString &line, qsizetype &pos, QString &out)
{
    if (pos >= line.size() || line[pos] != QLatin1Char('"'))
        return false;
    ++pos;
    out.clear();
    while (pos < line.size()) {
        const QChar c = line[pos++];
        if (c == QLatin1Char('"'))
            return true;
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (pos >= line.size())
            return false;
        const QChar e = line[pos++];
        switch (e.unicode()) {
        case '\\': out += QLatin1Char('\\'); break;
        case '"': out += QLatin1Char('"'); break;
        case 'n': out += QLatin1Char('\n'); break;
        case 'r': out += QLatin1Char('\r'); break;
        case 'x': {
            bool ok = false;
            const int code = line.mid(pos, 2).toInt(&ok, 16);
            if (!ok || pos + 2 > line.size())
                return false;
            out += QChar(code);
            pos += 2;
            break;
        }
        default:
            return false;
        }
    }
    return false;
}

bool parseValueLine(const QString &line, Value &value)
{
    qsizetype pos = 0;
    if (line.startsWith(QLatin1Char('@'))) {
        value.name.clear();
        pos = 1;
    } else if (!readQuoted(line, pos, value.name)) {
        return false;
    }
    if (pos >= line.size() || line[pos] != QLatin1Char('='))
        return false;
    ++pos;
    const QString data = line.mid(pos);
    if (data.startsWith(QLatin1Char('"'))) {
        qsizetype p = 0;
        if (!readQuoted(data, p, value.text) || p != data.size())
            return false;
        value.kind = ValueKind::Text;
        return true;
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const QString digits = data.mid(6);
        bool ok = false;
        const uint n = digits.toUInt(&ok, 16);
        if (!ok || digits.isEmpty() || digits.size() > 8 || digits.startsWith(QLatin1Char('+')) ||
            digits.startsWith(QLatin1Char('-')))
            return false;
        value.kind = ValueKind::Integer;
        value.integer = n;
        return true;
    }
    if (data.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
        const QString bytes = data.mid(4);
        value.binary.clear();
        if (!bytes.isEmpty()) {
            for (const QString &b : bytes.split(QLatin1Char(','))) {
                bool ok = false;
                const uint n = b.toUInt(&ok, 16);
                if (!ok || b.size() != 2)
                    return false;
                value.binary.append(char(n));
            }
        }
        value.kind = ValueKind::Binary;
        return true;
    }
    return false;
}

void parseHive(const QString &text, const QString &rootName, Key &root)
{
    Key *current = nullptr;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (QString line : lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char(';')))
            continue;
        if (trimmed.startsWith(QLatin1Char('['))) {
            current = nullptr;
            if (!trimmed.endsWith(QLatin1Char(']')))
                continue;
            const QStringList parts = trimmed.mid(1, trimmed.size() - 2).split(QLatin1Char('\\'));
            if (parts.first().compare(rootName, Qt::CaseInsensitive) != 0)
                continue;
            const QStringList path = parts.mid(1);
            bool ok = true;
            for (const QString &p : path)
                ok = ok && validKeyName(p);
            if (ok)
                current = &makeKey(root, path);
            continue;
        }
        if (!current)
            continue;
        Value value;
        if (!parseValueLine(trimmed, value))
            continue;
        if (Value *existing = current->findValue(value.name))
            *existing = value;
        else
            current->values.push_back(value);
    }
}

void writeKey(const Key &key, const QString &path, QString &out)
{
    out += QLatin1Char('[') + path + QLatin1String("]\n");
    for (const Value &v : key.values) {
        out += v.name.isEmpty() ? QStringLiteral("@") : quoted(v.name);
        out += QLatin1Char('=');
        switch (v.kind) {
        case ValueKind::Text:
            out += quoted(v.text);
            break;
        case ValueKind::Integer:
            out += QStringLiteral("dword:%1").arg(v.integer, 8, 16, QLatin1Char('0'));
            break;
        case ValueKind::Binary: {
            out += QLatin1String("hex:");
            QStringList bytes;
            for (char b : v.binary)
                bytes << QStringLiteral("%1").arg(uchar(b), 2, 16, QLatin1Char('0'));
            out += bytes.join(QLatin1Char(','));
            break;
        }
        case ValueKind::None:
            break;
        }
        out += QLatin1Char('\n');
    }
    out += QLatin1Char('\n');
    for (const auto &[folded, sub] : key.subkeys)
        writeKey(sub, path + QLatin1Char('\\') + sub.name, out);
}

// ---- the shared, file-backed hives ----

struct Stamp {
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    qint64 mtimeNs = 0;
    bool operator==(const Stamp &) const = default;
};

Stamp stampOf(const QString &file)
{
    struct stat st {};
    Stamp s;
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return s;
}

struct HiveData {
    Key root;
    bool loaded = false;
    Stamp stamp;
};

class Store {
public:
    static Store &instance()
    {
        static Store store;
        return store;
    }

    // Runs a read against the hive's current contents.
    template<typename F>
    auto read(Hive hive, F &&f)
    {
        std::lock_guard lock(fMutex);
        HiveData &data = refreshed(hive);
        return f(static_cast<Key &>(data.root));
    }

    // Runs a change and stores the hive; the change is undone when it cannot be stored.
    // The change returns false when there is nothing to store.
    template<typename F>
    bool write(Hive hive, const QString &what, F &&f)
    {
        std::lock_guard lock(fMutex);
        const QString file = hiveFile(hive);
        const QString folder = QFileInfo(file).absolutePath();
        // Private to the user, as the user's hive is on the desktop platform.
        if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Serialises read-modify-write with other processes. Should the lock not come (a hung
        // writer), the write goes ahead: the rename still keeps the file whole.
        QLockFile fileLock(file + QStringLiteral(".lock"));
        fileLock.setStaleLockTime(30000);
        fileLock.tryLock(3000);
        HiveData &data = refreshed(hive);
        const Key before = data.root;
        if (!f(data.root))
            return false;
        QString error;
        if (!save(hive, file, data.root, error)) {
            data.root = before;
            throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(what));
        }
        data.stamp = stampOf(file);
        return true;
    }

private:
    HiveData &refreshed(Hive hive)
    {
        const QString file = hiveFile(hive);
        HiveData &data = fHives[file];
        const Stamp now = stampOf(file);
        if (data.loaded && now == data.stamp)
            return data;
        data.root = Key();
        data.loaded = true;
        data.stamp = now;
        QFile f(file);
        if (now.exists && f.open(QIODevice::ReadOnly))
            parseHive(QString::fromUtf8(f.readAll()), hiveName(hive), data.root);
        return data;
    }

    static bool save(Hive hive, const QString &file, const Key &root, QString &error)
    {
        QString text = QStringLiteral("; Registry store, hive %1. Written by the program; edit with care.\n\n")
                           .arg(hiveName(hive));
        writeKey(root, hiveName(hive), text);
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly) || !out.setPermissions(QFile::ReadOwner | QFile::WriteOwner)) {
            error = out.errorString();
            return false;
        }
        out.write(text.toUtf8());
        if (!out.commit()) {
            error = out.errorString();
            return false;
        }
        // Make the rename itself durable.
        const int dir = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
        return true;
    }

    std::mutex fMutex;
    std::map<QString, HiveData> fHives;
};

[[noreturn]] void failGet(const QString &name)
{
    throw ERegistryException(QStringLiteral("Failed to get data for '%1'").arg(name));
}

[[noreturn]] void failType(const QString &name)
{
    throw ERegistryException(QStringLiteral("Invalid data type for '%1'").arg(name));
}

} // namespace

QString storeFolder()
{
    const QString env = qEnvironmentVariable("KVOR_REGISTRY_DIR");
    if (!env.isEmpty())
        return QDir::cleanPath(env);
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("kvor-registry"));
}

QString hiveName(Hive hive)
{
    switch (hive) {
    case Hive::CurrentUser: return QStringLiteral("HKEY_CURRENT_USER");
    case Hive::LocalMachine: return QStringLiteral("HKEY_LOCAL_MACHINE");
    case Hive::ClassesRoot: return QStringLiteral("HKEY_CLASSES_ROOT");
    }
    return {};
}

quint32 hiveHandle(Hive hive)
{
    switch (hive) {
    case Hive::CurrentUser: return kCurrentUserHandle;
    case Hive::LocalMachine: return kLocalMachineHandle;
    case Hive::ClassesRoot: return kClassesRootHandle;
    }
    return 0;
}

bool hiveFromHandle(quint32 handle, Hive &hive)
{
    for (Hive h : {Hive::CurrentUser, Hive::LocalMachine, Hive::ClassesRoot}) {
        if (hiveHandle(h) == handle) {
            hive = h;
            return true;
        }
    }
    return false;
}

QString rootName(quint32 handle)
{
    static const char *const others[] = {"HKEY_USERS", "HKEY_PERFORMANCE_DATA", "HKEY_CURRENT_CONFIG", "HKEY_DYN_DATA"};
    Hive hive;
    if (hiveFromHandle(handle, hive))
        return hiveName(hive);
    if (handle >= 0x80000003u && handle <= 0x80000006u)
        return QString::fromLatin1(others[handle - 0x80000003u]);
    return QStringLiteral("0x%1").arg(handle, 8, 16, QLatin1Char('0'));
}

QString hiveFile(Hive hive)
{
    return QDir(storeFolder()).filePath(hiveName(hive) + QStringLiteral(".reg"));
}

Registry::Registry(Hive hive) : fHive(hive) {}

Registry::~Registry() = default;

void Registry::setRoot(Hive hive)
{
    fHive = hive;
    closeKey();
}

QStringList Registry::resolve(const QString &path) const
{
    QStringList result = path.startsWith(QLatin1Char('\\')) ? QStringList() : fCurrent;
    for (const QString &part : path.split(QLatin1Char('\\'), Qt::SkipEmptyParts))
        result << part;
    return result;
}

bool Registry::openKey(const QString &path, bool canCreate)
{
    const QStringList target = resolve(path);
    for (const QString &part : target)
        if (!validKeyName(part))
            return false;
    bool exists = Store::instance().read(fHive, [&](Key &root) { return findKey(root, target) != nullptr; });
    if (!exists) {
        if (!canCreate)
            return false;
        try {
            Store::instance().write(fHive, target.join(QLatin1Char('\\')), [&](Key &root) {
                makeKey(root, target);
                return true;
            });
        } catch (const ERegistryException &) {
            return false;
        }
    }
    fCurrent = target;
    return true;
}

bool Registry::openKeyReadOnly(const QString &path)
{
    return openKey(path, false);
}

void Registry::closeKey()
{
    fCurrent.clear();
}

QString Registry::currentPath() const
{
    return fCurrent.join(QLatin1Char('\\'));
}

bool Registry::keyExists(const QString &path) const
{
    const QStringList target = resolve(path);
    return Store::instance().read(fHive, [&](Key &root) { return findKey(root, target) != nullptr; });
}

bool Registry::deleteKey(const QString &path)
{
    const QStringList target = resolve(path);
    if (target.isEmpty())
        return false;
    try {
        return Store::instance().write(fHive, target.join(QLatin1Char('\\')), [&](Key &root) {
            Key *parent = findKey(root, target.mid(0, target.size() - 1));
            return parent && parent->subkeys.erase(fold(target.last())) > 0;
        });
    } catch (const ERegistryException &) {
        return false;
    }
}

QStringList Registry::keyNames() const
{
    return Store::instance().read(fHive, [&](Key &root) {
        QStringList names;
        if (Key *key = findKey(root, fCurrent))
            for (const auto &[folded, sub] : key->subkeys)
                names << sub.name;
        return names;
    });
}

QStringList Registry::valueNames() const
{
    return Store::instance().read(fHive, [&](Key &root) {
        QStringList names;
        if (Key *key = findKey(root, fCurrent))
            for (const Value &v : key->values)
                names << v.name;
        return names;
    });
}

bool Registry::hasSubKeys() const
{
    return !keyNames().isEmpty();
}

bool Registry::valueExists(const QString &name) const
{
    return valueKind(name) != ValueKind::None;
}

ValueKind Registry::valueKind(const QString &name) const
{
    return Store::instance().read(fHive, [&](Key &root) {
        Key *key = findKey(root, fCurrent);
        const Value *v = key ? key->findValue(name) : nullptr;
        return v ? v->kind : ValueKind::None;
    });
}

bool Registry::deleteValue(const QString &name)
{
    return Store::instance().write(fHive, name, [&](Key &root) {
        Key *key = findKey(root, fCurrent);
        if (!key)
            return false;
        for (auto it = key->values.begin(); it != key->values.end(); ++it) {
            if (it->name.compare(name, Qt::CaseInsensitive) == 0) {
                key->values.erase(it);
                return true;
            }
        }
        return false;
    });
}

namespace {

// A copy of a value of the asked kind, raising as the desktop registry does.
Value readValue(Hive hive, const QStringList &keyPath, const QString &name, ValueKind kind)
{
    const Value found = Store::instance().read(hive, [&](Key &root) {
        Key *key = findKey(root, keyPath);
        const Value *v = key ? key->findValue(name) : nullptr;
        return v ? *v : Value();
    });
    if (found.kind == ValueKind::None)
        failGet(name);
    if (found.kind != kind)
        failType(name);
    return found;
}

void writeValue(Hive hive, const QStringList &keyPath, const QString &name, Value value)
{
    Store::instance().write(hive, name, [&](Key &root) {
        Key *key = findKey(root, keyPath);
        if (!key)
            throw ERegistryException(QStringLiteral("Failed to set data for '%1'").arg(name));
        if (Value *existing = key->findValue(name)) {
            value.name = existing->name;
            *existing = value;
        } else {
            value.name = name;
            key->values.push_back(value);
        }
        return true;
    });
}

} // namespace

QString Registry::readString(const QString &name) const
{
    return readValue(fHive, fCurrent, name, ValueKind::Text).text;
}

qint32 Registry::readInteger(const QString &name) const
{
    return qint32(readValue(fHive, fCurrent, name, ValueKind::Integer).integer);
}

bool Registry::readBool(const QString &name) const
{
    return readInteger(name) != 0;
}

QByteArray Registry::readBinary(const QString &name) const
{
    return readValue(fHive, fCurrent, name, ValueKind::Binary).binary;
}

void Registry::writeString(const QString &name, const QString &value)
{
    Value v;
    v.kind = ValueKind::Text;
    v.text = value;
    writeValue(fHive, fCurrent, name, v);
}

void Registry::writeInteger(const QString &name, qint32 value)
{
    Value v;
    v.kind = ValueKind::Integer;
    v.integer = quint32(value);
    writeValue(fHive, fCurrent, name, v);
}

void Registry::writeBool(const QString &name, bool value)
{
    writeInteger(name, value ? 1 : 0);
}

void Registry::writeBinary(const QString &name, const QByteArray &value)
{
    Value v;
    v.kind = ValueKind::Binary;
    v.binary = value;
    writeValue(fHive, fCurrent, name, v);
}

} // namespace registry
