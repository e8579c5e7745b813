/*
 * Keeps interface and class descriptions in two process-wide registries, each behind its own
 * mutex, and hands them out as copies so that readers need no lock afterwards. An interface has to
 * be registered before its SOAP action, options or method information, since those calls throw for
 * an unknown name. Class data has no such order: names and options fill the same entry in
 * whichever order they come. Classes and enumerations are keyed by the address of their
 * description, so lookups must pass the same static object that was registered.
 */
#include "platform/soap/Registry.h"

#include "platform/soap/SoapError.h"

#include <QRegularExpression>

namespace soap {

namespace {

// Value of Key="..." in an external-name or method-information text.
QString bracketValue(const QString &text, const QString &key)
{
    // The word boundary stops the key from matching as the tail of a longer word. From
    // [RequestNS="urn:a", ResponseNS="urn:b"] the key ResponseNS yields urn:b; the value ends at
    // the next quote, so it cannot contain one.
    const QRegularExpression re(QStringLiteral("\\b%1\\s*=\\s*\"([^\"]*)\"").arg(QRegularExpression::escape(key)));
    const auto m = re.match(text);
    return m.hasMatch() ? m.captured(1) : QString();
}

} // namespace

// The pointer leads into this entry's own vector. With the copy that find() returns, it is valid
// only as long as the caller keeps that copy.
const MethodEntry *InterfaceEntry::findMethod(const QString &name) const
{
    for (const MethodEntry &m : methods)
        if (m.method.name == name)
            return &m;
    return nullptr;
}

// Callers already hold fLock. The mutex is not recursive, so locking here again would deadlock.
// The reference must not outlive the lock, because a new interface may move the vector's elements.
InterfaceEntry &InvokableRegistry::entry(const QString &name)
{
    for (InterfaceEntry &e : fInterfaces)
        if (e.name == name)
            return e;
    throw Exception(QStringLiteral("Interface %1 is not registered").arg(name));
}

void InvokableRegistry::registerInterface(const QString &name, const QUuid &guid, const QString &ns,
                                          const QString &encoding, const QString &documentation,
                                          const QString &externalName, std::vector<MethodInfo> methods)
{
    std::lock_guard lock(fLock);
    // The first registration of a name stays as it is, with any action and options set since; a
    // different GUID or method list under the same name is dropped.
    for (const InterfaceEntry &e : fInterfaces)
        if (e.name == name)
            return; // a second start-up registers nothing new
    InterfaceEntry e{name, guid, ns, encoding, documentation, externalName, {}, 0, {}};
    for (MethodInfo &m : methods)
        e.methods.push_back(MethodEntry{std::move(m), {}, {}, {}, {}});
    fInterfaces.push_back(std::move(e));
}

void InvokableRegistry::registerDefaultSoapAction(const QString &interfaceName, const QString &action)
{
    std::lock_guard lock(fLock);
    entry(interfaceName).soapAction = action;
}

void InvokableRegistry::registerInvokeOption(const QString &interfaceName, unsigned option)
{
    std::lock_guard lock(fLock);
    // Options accumulate: Document (0x1) followed by Literal (0x2) gives 0x3.
    entry(interfaceName).options |= option;
}

void InvokableRegistry::registerMethodInfo(const QString &interfaceName, const QString &method,
                                           const QString &externalName, const QString &info)
{
    std::lock_guard lock(fLock);
    InterfaceEntry &e = entry(interfaceName);
    // A repeated call replaces the earlier information, and an empty info clears both namespaces.
    // If two methods share a name, the first one gets it.
    for (MethodEntry &m : e.methods) {
        if (m.method.name == method) {
            m.externalName = externalName;
            m.info = info;
            m.requestNamespace = bracketValue(info, QStringLiteral("RequestNS"));
            m.responseNamespace = bracketValue(info, QStringLiteral("ResponseNS"));
            return;
        }
    }
    throw Exception(QStringLiteral("Interface %1 has no method %2").arg(interfaceName, method));
}

std::optional<InterfaceEntry> InvokableRegistry::find(const QString &interfaceName) const
{
    std::lock_guard lock(fLock);
    for (const InterfaceEntry &e : fInterfaces)
        if (e.name == interfaceName)
            return e;
    return std::nullopt;
}

QStringList InvokableRegistry::interfaceNames() const
{
    std::lock_guard lock(fLock);
    QStringList names;
    for (const InterfaceEntry &e : fInterfaces)
        names << e.name;
    return names;
}

void RemotableRegistry::registerClass(const TypeInfo &type, const QString &xmlName, const QString &ns)
{
    std::lock_guard lock(fLock);
    // Creates the entry or updates it in place, leaving options that were registered earlier
    // untouched.
    ClassEntry &e = fClasses[&type];
    e.xmlName = xmlName;
    e.ns = ns;
}

void RemotableRegistry::registerSerializationOptions(const TypeInfo &type, unsigned options)
{
    std::lock_guard lock(fLock);
    // May create an entry that has no XML name yet; classEntry() and classes() treat such a class
    // as not registered.
    fClasses[&type].options = options;
}

void RemotableRegistry::registerExternalPropName(const TypeInfo &type, const QString &property,
                                                 const QString &external)
{
    std::lock_guard lock(fLock);
    const PropKey key{&type, property};
    // A text with neither word is ignored. One that has the word but no quoted value stores an
    // empty string, which readers see as none.
    if (external.contains(QLatin1String("Namespace")))
        fPropNamespaces.insert(key, bracketValue(external, QStringLiteral("Namespace")));
    if (external.contains(QLatin1String("ArrayItemName")))
        fItemNames.insert(key, bracketValue(external, QStringLiteral("ArrayItemName")));
}

void RemotableRegistry::registerEnumExternalName(const EnumInfo &type, const QString &identifier,
                                                 const QString &wire)
{
    std::lock_guard lock(fLock);
    fEnumWire[&type].insert(identifier, wire);
}

void RemotableRegistry::registerSimpleType(const QString &typeName, const QString &xmlName, const QString &ns)
{
    std::lock_guard lock(fLock);
    // Only an identical triple is skipped. One type may have several XML names and one XML name
    // several types, which is why the lookups return lists.
    for (const SimpleTypeEntry &e : fSimple)
        if (e.typeName == typeName && e.xmlName == xmlName && e.ns == ns)
            return;
    fSimple.push_back({typeName, xmlName, ns});
}

std::optional<ClassEntry> RemotableRegistry::classEntry(const TypeInfo &type) const
{
    std::lock_guard lock(fLock);
    const auto it = fClasses.constFind(&type);
    if (it == fClasses.cend() || it->xmlName.isEmpty())
        return std::nullopt;
    return *it;
}

QString RemotableRegistry::propertyNamespace(const TypeInfo &type, const QString &property) const
{
    std::lock_guard lock(fLock);
    return fPropNamespaces.value(PropKey{&type, property});
}

QString RemotableRegistry::arrayItemName(const TypeInfo &type, const QString &property) const
{
    std::lock_guard lock(fLock);
    return fItemNames.value(PropKey{&type, property});
}

QString RemotableRegistry::enumToWire(const EnumInfo &type, int value) const
{
    // The value is used directly as an index, so it must lie within 0 to n-1 of the identifiers.
    const QString id = QString::fromLatin1(type.identifiers[static_cast<std::size_t>(value)]);
    std::lock_guard lock(fLock);
    const auto it = fEnumWire.constFind(&type);
    // Falls back to the identifier both when the enumeration has no wire names and when just this
    // value has none.
    return it == fEnumWire.cend() ? id : it->value(id, id);
}

std::optional<int> RemotableRegistry::enumFromWire(const EnumInfo &type, const QString &wire) const
{
    std::lock_guard lock(fLock);
    const auto it = fEnumWire.constFind(&type);
    // The first value in declaration order whose wire form matches wins.
    for (std::size_t i = 0; i < type.identifiers.size(); ++i) {
        const QString id = QString::fromLatin1(type.identifiers[i]);
        // A wire name replaces the identifier: once Red is registered as "r", the text "Red" no
        // longer matches that value.
        const QString w = it == fEnumWire.cend() ? id : it->value(id, id);
        if (w == wire)
            return static_cast<int>(i);
    }
    return std::nullopt;
}

std::vector<SimpleTypeEntry> RemotableRegistry::simpleTypes(const QString &typeName) const
{
    std::lock_guard lock(fLock);
    std::vector<SimpleTypeEntry> out;
    for (const SimpleTypeEntry &e : fSimple)
        if (e.typeName == typeName)
            out.push_back(e);
    return out;
}

std::vector<SimpleTypeEntry> RemotableRegistry::simpleTypesByXmlName(const QString &xmlName, const QString &ns) const
{
    std::lock_guard lock(fLock);
    std::vector<SimpleTypeEntry> out;
    for (const SimpleTypeEntry &e : fSimple)
        if (e.xmlName == xmlName && e.ns == ns)
            out.push_back(e);
    return out;
}

// Each row takes the lock by itself, so another thread can see a list half registered. The type
// and enumType functions are called only for the kinds that use them and may be null in other
// rows.
void registerRows(std::span<const RegistrationRow> rows)
{
    RemotableRegistry &r = remotableRegistry();
    for (const RegistrationRow &row : rows) {
        const QString a = QString::fromUtf8(row.a), b = QString::fromUtf8(row.b);
        switch (row.what) {
        case RegistrationRow::Class: r.registerClass(row.type(), a, b); break;
        case RegistrationRow::Options: r.registerSerializationOptions(row.type(), row.options); break;
        case RegistrationRow::PropName: r.registerExternalPropName(row.type(), a, b); break;
        case RegistrationRow::EnumName: r.registerEnumExternalName(row.enumType(), a, b); break;
        case RegistrationRow::Simple: r.registerSimpleType(a, b, QString::fromUtf8(row.c)); break;
        }
    }
}

std::vector<const TypeInfo *> RemotableRegistry::classes() const
{
    std::lock_guard lock(fLock);
    std::vector<const TypeInfo *> out;
    // The hash has no defined order, so callers must not rely on the sequence of classes.
    for (auto it = fClasses.cbegin(); it != fClasses.cend(); ++it)
        if (!it->xmlName.isEmpty())
            out.push_back(it.key());
    return out;
}

InvokableRegistry &invokableRegistry()
{
    // Built on first use, which makes it ready even for registrations that run during static
    // initialisation.
    static InvokableRegistry registry;
    return registry;
}

RemotableRegistry &remotableRegistry()
{
    static RemotableRegistry registry;
    return registry;
}

} // namespace soap
