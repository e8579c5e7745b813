#pragma once

// The two registries a type model fills at start-up: service interfaces with their invoke
// options, and remotable types with their XML names and external names. Entries stay for the
// life of the process.

#include "platform/soap/Remotable.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace soap {

// Invoke options of an interface; none set means RPC style with encoded parameters.
namespace invokeOption {
inline constexpr unsigned Document = 0x1;
inline constexpr unsigned Literal = 0x2;
inline constexpr unsigned Soap12 = 0x4;
} // namespace invokeOption

struct MethodInfo {
    QString name;
    QString argumentName;
    const TypeInfo &(*argumentType)() = nullptr; // nullptr: the argument's type is not modelled
    const TypeInfo &(*resultType)() = nullptr;   // nullptr: a procedure without result
};

struct MethodEntry {
    MethodInfo method;
    QString externalName;
    QString info;
    QString requestNamespace;  // from the method information, empty when not given
    QString responseNamespace;
};

struct InterfaceEntry {
    QString name;
    QUuid guid;
    QString ns;
    QString encoding;
    QString documentation;
    QString externalName;
    QString soapAction;
    unsigned options = 0;
    std::vector<MethodEntry> methods;

    const MethodEntry *findMethod(const QString &name) const;
};

class InvokableRegistry {
public:
    void registerInterface(const QString &name, const QUuid &guid, const QString &ns, const QString &encoding,
                           const QString &documentation, const QString &externalName,
                           std::vector<MethodInfo> methods);
    void registerDefaultSoapAction(const QString &interfaceName, const QString &action);
    void registerInvokeOption(const QString &interfaceName, unsigned option);
    // info is "[RequestNS=\"...\", ResponseNS=\"...\"]" or empty.
    void registerMethodInfo(const QString &interfaceName, const QString &method, const QString &externalName,
                            const QString &info);

    std::optional<InterfaceEntry> find(const QString &interfaceName) const;
    QStringList interfaceNames() const;

private:
    InterfaceEntry &entry(const QString &name);
    mutable std::mutex fLock;
    std::vector<InterfaceEntry> fInterfaces;
};

struct ClassEntry {
    QString xmlName;
    QString ns;
    unsigned options = 0;
};

// A simple type (string, number, enumeration, array, base type) registered under an XML name.
struct SimpleTypeEntry {
    QString typeName;
    QString xmlName;
    QString ns;
};

class RemotableRegistry {
public:
    void registerClass(const TypeInfo &type, const QString &xmlName, const QString &ns);
    void registerSerializationOptions(const TypeInfo &type, unsigned options);
    // external is "[Namespace=\"...\"]" or "[ArrayItemName=\"...\"]".
    void registerExternalPropName(const TypeInfo &type, const QString &property, const QString &external);
    void registerEnumExternalName(const EnumInfo &type, const QString &identifier, const QString &wire);
    void registerSimpleType(const QString &typeName, const QString &xmlName, const QString &ns);

    std::optional<ClassEntry> classEntry(const TypeInfo &type) const;
    QString propertyNamespace(const TypeInfo &type, const QString &property) const; // empty: none
    QString arrayItemName(const TypeInfo &type, const QString &property) const;     // empty: none
    QString enumToWire(const EnumInfo &type, int value) const;
    std::optional<int> enumFromWire(const EnumInfo &type, const QString &wire) const;
    std::vector<SimpleTypeEntry> simpleTypes(const QString &typeName) const;
    std::vector<SimpleTypeEntry> simpleTypesByXmlName(const QString &xmlName, const QString &ns) const;
    std::vector<const TypeInfo *> classes() const;

private:
    struct PropKey {
        const TypeInfo *type;
        QString property;
        bool operator==(const PropKey &o) const { return type == o.type && property == o.property; }
    };
    friend size_t qHash(const PropKey &k, size_t seed) { return qHashMulti(seed, k.type, k.property); }

    mutable std::mutex fLock;
    QHash<const TypeInfo *, ClassEntry> fClasses;
    QHash<PropKey, QString> fPropNamespaces;
    QHash<PropKey, QString> fItemNames;
    QHash<const EnumInfo *, QHash<QString, QString>> fEnumWire;
    std::vector<SimpleTypeEntry> fSimple;
};

// One row of a generated registration list; the texts are UTF-8.
struct RegistrationRow {
    enum What : unsigned char { Class, Options, PropName, EnumName, Simple };
    What what;
    const TypeInfo &(*type)();     // Class, Options, PropName
    const EnumInfo &(*enumType)(); // EnumName
    const char *a;                 // XML name, property, identifier or type name
    const char *b;                 // namespace, external name, wire text or XML name
    const char *c;                 // namespace of a simple type
    unsigned options;
};

// Makes the registrations of a list in its order.
void registerRows(std::span<const RegistrationRow> rows);

InvokableRegistry &invokableRegistry();
RemotableRegistry &remotableRegistry();

} // namespace soap
