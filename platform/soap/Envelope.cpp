#include "platform/soap/Envelope.h"

#include "platform/core/Exception.h"
#include "platform/soap/SoapError.h"
#include "platform/soap/XmlTree.h"

#include <QXmlStreamWriter>

#include <functional>
#include <unordered_map>

namespace soap {

namespace {

QString str(const char16_t *s)
{
    return QString::fromUtf16(s);
}

QString latin(const char *s)
{
    return QString::fromLatin1(s);
}

ClassEntry classEntryOf(const TypeInfo &type, const QString &path)
{
    if (auto e = remotableRegistry().classEntry(type))
        return *e;
    throw SoapWriteError(QStringLiteral("%1: type %2 is not registered").arg(path, latin(type.name)));
}

// The namespace of a property's element: its [Namespace] external name, else that of the class
// that declares it. Attributes are unqualified unless they have a [Namespace] external name.
QString elementNamespace(const TypeInfo &declaredBy, const PropertyInfo &p, const QString &path)
{
    const QString ns = remotableRegistry().propertyNamespace(declaredBy, latin(p.name));
    if (!ns.isEmpty() || (p.flags & flag::Attribute))
        return ns;
    return classEntryOf(declaredBy, path).ns;
}

// Item element name of a wrapped array: its [ArrayItemName], else the item type's XML name.
QString itemName(const TypeInfo &declaredBy, const PropertyInfo &p)
{
    QString n = remotableRegistry().arrayItemName(declaredBy, latin(p.name));
    if (n.isEmpty() && p.itemKind == Kind::Object)
        if (auto e = remotableRegistry().classEntry(p.type()))
            n = e->xmlName;
    return n.isEmpty() ? QStringLiteral("item") : n;
}

// ---- scalars ----------------------------------------------------------------------------------

QString scalarToText(Kind kind, const EnumInfo *enumType, int (*enumGet)(const void *), const void *f,
                     const QString &path)
{
    switch (kind) {
    case Kind::String: return *static_cast<const QString *>(f);
    case Kind::Int32: return QString::number(*static_cast<const qint32 *>(f));
    case Kind::Int64: return QString::number(*static_cast<const qint64 *>(f));
    case Kind::Boolean: return *static_cast<const bool *>(f) ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Bytes: return QString::fromLatin1(static_cast<const QByteArray *>(f)->toBase64());
    case Kind::Enum: {
        const int v = enumGet(f);
        if (v < 0 || static_cast<std::size_t>(v) >= enumType->identifiers.size())
            throw SoapWriteError(QStringLiteral("%1: no value of %2 is set").arg(path, latin(enumType->name)));
        return remotableRegistry().enumToWire(*enumType, v);
    }
    default: break;
    }
    throw SoapWriteError(QStringLiteral("%1: not a simple value").arg(path));
}

void textToScalar(Kind kind, const EnumInfo *enumType, void (*enumSet)(void *, int), void *f, const QString &text,
                  const QString &path)
{
    // Values may be personal data: messages name the place and the expected type, not the value.
    auto bad = [&](const char *what) {
        throw SoapParseError(QStringLiteral("%1: not a valid %2").arg(path, latin(what)));
    };
    const QString t = text.trimmed();
    switch (kind) {
    case Kind::String:
        *static_cast<QString *>(f) = text;
        return;
    case Kind::Int32:
    case Kind::Int64: {
        bool ok = !t.isEmpty();
        for (qsizetype i = 0; ok && i < t.size(); ++i)
            ok = (t[i].isDigit() && t[i].unicode() < 128) || (i == 0 && t.size() > 1 && (t[i] == u'-' || t[i] == u'+'));
        const qint64 v = ok ? t.toLongLong(&ok) : 0;
        if (!ok)
            bad(kindName(kind));
        if (kind == Kind::Int64) {
            *static_cast<qint64 *>(f) = v;
        } else {
            if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
                bad("int32");
            *static_cast<qint32 *>(f) = static_cast<qint32>(v);
        }
        return;
    }
    case Kind::Boolean:
        if (t == QLatin1String("true") || t == QLatin1String("1"))
            *static_cast<bool *>(f) = true;
        else if (t == QLatin1String("false") || t == QLatin1String("0"))
            *static_cast<bool *>(f) = false;
        else
            bad("Boolean");
        return;
    case Kind::Bytes: {
        QByteArray b = text.toLatin1();
        b.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
        auto r = QByteArray::fromBase64Encoding(b, QByteArray::AbortOnBase64DecodingErrors);
        if (!r)
            bad("base64 text");
        *static_cast<QByteArray *>(f) = *r;
        return;
    }
    case Kind::Enum: {
        const auto v = remotableRegistry().enumFromWire(*enumType, text);
        if (!v)
            throw SoapParseError(QStringLiteral("%1: not a value of %2").arg(path, latin(enumType->name)));
        enumSet(f, *v);
        return;
    }
    default:
        break;
    }
    bad("simple value");
}

// ---- writer ---------------------------------------------------------------------------------

// XML 1.0 cannot carry most control characters, U+FFFE, U+FFFF or a lone surrogate; the stream
// writer would drop them silently, so the request would carry other data than the caller gave.
void requireXmlCharacters(const QString &text, const QString &path)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        bool ok = c >= 0x20 ? c != 0xFFFE && c != 0xFFFF : (c == u'\t' || c == u'\n' || c == u'\r');
        if (QChar::isHighSurrogate(c)) {
            ok = i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode());
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            ok = false;
        }
        if (!ok)
            throw SoapWriteError(
                QStringLiteral("%1: the text holds a character that XML cannot carry (position %2)").arg(path).arg(i + 1));
    }
}

class Writer {
public:
    explicit Writer(QXmlStreamWriter &w) : fW(w) {}

    // Character data; a carriage return goes as a reference, since a raw one reads back as a line feed.
    void writeText(const QString &text, const QString &path)
    {
        requireXmlCharacters(text, path);
        qsizetype from = 0;
        for (qsizetype cr = text.indexOf(u'\r'); cr >= 0; cr = text.indexOf(u'\r', from)) {
            if (cr > from)
                fW.writeCharacters(text.mid(from, cr - from));
            fW.writeEntityReference(QStringLiteral("#13"));
            from = cr + 1;
        }
        if (from < text.size())
            fW.writeCharacters(from ? text.mid(from) : text);
    }

    void writeTextElement(const QString &ns, const QString &name, const QString &text, const QString &path)
    {
        fW.writeStartElement(ns, name);
        writeText(text, path);
        fW.writeEndElement();
    }

    void writeObject(const TRemotable &o, const QString &ns, const QString &name, const QString &path)
    {
        fW.writeStartElement(ns, name);
        writeContent(o, path);
        fW.writeEndElement();
    }

    // Attributes, then text content or child elements of the current element.
    void writeContent(const TRemotable &o, const QString &path)
    {
        const TypeInfo &t = o.type();
        const auto props = t.allProperties();
        auto &obj = const_cast<TRemotable &>(o); // accessors take a mutable object; nothing is changed
        for (const auto &s : props) {
            const PropertyInfo &p = *s.property;
            if (!(p.flags & flag::Attribute) || !present(o, p))
                continue;
            const QString sub = path + u'/' + u'@' + latin(p.name);
            const QString value = simpleText(o, p, sub);
            requireXmlCharacters(value, sub); // the writer escapes CR, LF and tab in attribute values
            fW.writeAttribute(elementNamespace(*s.declaredBy, p, sub), latin(p.name), value);
        }
        if (t.effectiveContent() != Content::Elements) {
            if (!o.hasContent())
                throw SoapWriteError(QStringLiteral("%1: no value is set").arg(path));
            writeText(o.contentText(), path);
            return;
        }
        for (const auto &s : props) {
            const PropertyInfo &p = *s.property;
            if ((p.flags & flag::Attribute) || !present(o, p))
                continue;
            const QString sub = path + u'/' + latin(p.name);
            if (p.flags & flag::Text) {
                writeText(simpleText(o, p, sub), sub);
                continue;
            }
            const QString ns = elementNamespace(*s.declaredBy, p, sub);
            const QString name = latin(p.name);
            switch (p.kind) {
            case Kind::Object: {
                const TRemotable *child = p.objectAt(o, 0);
                if (!child) {
                    if (!(p.flags & flag::Nillable))
                        throw SoapWriteError(QStringLiteral("%1: the required object is missing").arg(sub));
                    fW.writeStartElement(ns, name);
                    fW.writeAttribute(str(kXsiNamespace), QStringLiteral("nil"), QStringLiteral("true"));
                    fW.writeEndElement();
                } else {
                    writeObject(*child, ns, name, sub);
                }
                break;
            }
            case Kind::Array:
                writeArray(obj, *s.declaredBy, p, ns, sub);
                break;
            default:
                writeTextElement(ns, name, scalarToText(p.kind, p.enumType ? &p.enumType() : nullptr, p.enumGet,
                                                        p.field(obj), sub), sub);
                break;
            }
        }
    }

private:
    // The text of an attribute or of the element's text property: a scalar, or a date or
    // date-time object written as its content.
    static QString simpleText(const TRemotable &o, const PropertyInfo &p, const QString &path)
    {
        if (p.kind == Kind::Object) {
            const TRemotable *v = p.objectAt(o, 0);
            if (!v || !v->hasContent())
                throw SoapWriteError(QStringLiteral("%1: no value is set").arg(path));
            return v->contentText();
        }
        auto &obj = const_cast<TRemotable &>(o); // accessors take a mutable object; nothing is changed
        return scalarToText(p.kind, p.enumType ? &p.enumType() : nullptr, p.enumGet, p.field(obj), path);
    }

    static bool present(const TRemotable &o, const PropertyInfo &p)
    {
        return !p.optional() || !p.isSpecified || p.isSpecified(o);
    }

    void writeArray(TRemotable &o, const TypeInfo &declaredBy, const PropertyInfo &p, const QString &ns,
                    const QString &path)
    {
        const bool list = p.flags & flag::List;
        const QString name = latin(p.name);
        const QString item = list ? name : itemName(declaredBy, p);
        if (!list)
            fW.writeStartElement(ns, name);
        const std::size_t n = p.count(o);
        for (std::size_t i = 0; i < n; ++i) {
            const QString sub = QStringLiteral("%1[%2]").arg(path).arg(i);
            if (p.itemKind == Kind::Object) {
                const TRemotable *child = p.objectAt(o, i);
                if (!child)
                    throw SoapWriteError(QStringLiteral("%1: the array item is missing").arg(sub));
                writeObject(*child, ns, item, sub);
            } else {
                writeTextElement(ns, item, scalarToText(p.itemKind, p.enumType ? &p.enumType() : nullptr,
                                                        p.enumGet, p.itemAt(o, i), sub), sub);
            }
        }
        if (!list)
            fW.writeEndElement();
    }

    QXmlStreamWriter &fW;
};

// Namespaces a tree uses, declared once on the envelope so that elements need no declarations of
// their own.
void collectNamespaces(const TRemotable &o, QStringList &out, int depth = 0)
{
    if (depth > 256)
        return;
    auto add = [&](const QString &ns) {
        if (!ns.isEmpty() && !out.contains(ns))
            out << ns;
    };
    auto &obj = const_cast<TRemotable &>(o);
    for (const auto &s : o.type().allProperties()) {
        const PropertyInfo &p = *s.property;
        add(remotableRegistry().propertyNamespace(*s.declaredBy, latin(p.name)));
        if (!(p.flags & flag::Attribute))
            if (auto e = remotableRegistry().classEntry(*s.declaredBy))
                add(e->ns);
        if (p.kind == Kind::Object) {
            if (const TRemotable *c = p.objectAt(o, 0))
                collectNamespaces(*c, out, depth + 1);
        } else if (p.kind == Kind::Array && p.itemKind == Kind::Object) {
            for (std::size_t i = 0, n = p.count(obj); i < n; ++i)
                if (const TRemotable *c = p.objectAt(o, i))
                    collectNamespaces(*c, out, depth + 1);
        }
    }
}

void declareNamespaces(QXmlStreamWriter &w, const TRemotable &o, const QString &first = {})
{
    QStringList all;
    if (!first.isEmpty())
        all << first;
    if (auto e = remotableRegistry().classEntry(o.type()))
        all << e->ns;
    collectNamespaces(o, all);
    all.removeDuplicates();
    int i = 0;
    for (const QString &ns : all)
        if (!ns.isEmpty())
            w.writeNamespace(ns, QStringLiteral("ns%1").arg(++i));
}

// ---- reader ---------------------------------------------------------------------------------

class Reader {
public:
    std::unique_ptr<TRemotable> readObject(const XmlElement &e, const TypeInfo &type, const QString &path)
    {
        std::unique_ptr<TRemotable> o = type.create();
        readContent(e, *o, path);
        return o;
    }

private:
    // What reading a class needs of the registries, looked up once per class and answer.
    struct Slot {
        const PropertyInfo *p;
        const TypeInfo *declaredBy;
        QString name;
        QString ns;        // element or attribute namespace
        QString item;      // item element name of a wrapped array
        bool xopInclude;   // an object property holding the XOP include
    };
    struct Plan {
        std::vector<Slot> entries;
        bool simpleContent;
    };

    const Plan &plan(const TypeInfo &t, const QString &path)
    {
        if (const auto it = fPlans.find(&t); it != fPlans.end())
            return it->second;
        Plan plan;
        plan.simpleContent = t.effectiveContent() != Content::Elements;
        for (const auto &s : t.allProperties()) {
            const PropertyInfo &p = *s.property;
            Slot slot{&p, s.declaredBy, latin(p.name), {}, {}, holdsXopInclude(p)};
            if (p.flags & flag::Attribute)
                slot.ns = remotableRegistry().propertyNamespace(*s.declaredBy, slot.name);
            else if (!(p.flags & flag::Text))
                slot.ns = elementNamespace(*s.declaredBy, p, path + u'/' + slot.name);
            if (p.kind == Kind::Array && !(p.flags & flag::List))
                slot.item = itemName(*s.declaredBy, p);
            plan.entries.push_back(std::move(slot));
        }
        return fPlans.emplace(&t, std::move(plan)).first->second;
    }

    void readContent(const XmlElement &e, TRemotable &o, const QString &path)
    {
        const Plan &pl = plan(o.type(), path);
        if (pl.simpleContent) {
            requireNoChildren(e, path);
            try {
                o.setContentText(e.text);
            } catch (const EConvertError &x) {
                throw SoapParseError(path + QStringLiteral(": ") + x.message());
            }
        }
        for (const Slot &s : pl.entries) {
            const PropertyInfo &p = *s.p;
            if (p.flags & flag::Attribute) {
                const XmlAttribute *a = e.attribute(s.ns, s.name);
                if (!a) {
                    requireAbsentOk(p, path + QStringLiteral("/@") + s.name, "attribute");
                    continue;
                }
                setScalar(o, p, a->value, path + QStringLiteral("/@") + s.name);
            } else if (p.flags & flag::Text) {
                requireNoChildren(e, path);
                setScalar(o, p, e.text, path + QStringLiteral("/text()"));
            } else {
                readElementProperty(e, o, s, path);
            }
        }
        requireKnownNamespaces(e, pl, path);
    }

    // A child named like one of the class's elements but in none of their namespaces would
    // otherwise read as absent; elements of unknown names are skipped (newer service versions).
    static void requireKnownNamespaces(const XmlElement &e, const Plan &pl, const QString &path)
    {
        for (const auto &c : e.children) {
            bool named = false, matched = false;
            for (const Slot &s : pl.entries) {
                if ((s.p->flags & (flag::Attribute | flag::Text)) || c->name != s.name)
                    continue;
                named = true;
                if (c->ns == s.ns || (s.xopInclude && isXopInclude(*c)))
                    matched = true;
            }
            if (named && !matched)
                throw SoapParseError(
                    QStringLiteral("%1/%2: the element is in an unexpected namespace {%3}").arg(path, c->name, c->ns));
        }
    }

    // A simple value holds text only: "55<x/>4782" must not read as 554782.
    static void requireNoChildren(const XmlElement &c, const QString &path)
    {
        if (!c.children.empty())
            throw SoapParseError(QStringLiteral("%1: a simple value holds an element").arg(path));
    }

    static void requireAbsentOk(const PropertyInfo &p, const QString &path, const char *what)
    {
        if (!p.optional())
            throw SoapParseError(QStringLiteral("%1: the required %2 is missing").arg(path, latin(what)));
    }

    static void setScalar(TRemotable &o, const PropertyInfo &p, const QString &text, const QString &path)
    {
        if (p.kind == Kind::Object) { // a date or date-time as an attribute or as the element's text
            std::unique_ptr<TRemotable> v = p.type().create();
            try {
                v->setContentText(text);
            } catch (const EConvertError &x) {
                throw SoapParseError(path + QStringLiteral(": ") + x.message());
            }
            p.putObject(o, std::move(v));
            if (p.markSpecified)
                p.markSpecified(o);
            return;
        }
        textToScalar(p.kind, p.enumType ? &p.enumType() : nullptr, p.enumSet, p.field(o), text, path);
        if (p.markSpecified)
            p.markSpecified(o);
    }

    static bool isXopInclude(const XmlElement &c)
    {
        return c.name == QLatin1String("Include") && c.ns == str(kXopNamespace);
    }

    // An object property whose class is registered as the XOP include element.
    static bool holdsXopInclude(const PropertyInfo &p)
    {
        if (p.kind != Kind::Object)
            return false;
        const auto e = remotableRegistry().classEntry(p.type());
        return e && e->xmlName == QLatin1String("Include") && e->ns == str(kXopNamespace);
    }

    static QString indexed(const QString &path, std::size_t i)
    {
        return path + u'[' + QString::number(i) + u']';
    }

    void readElementProperty(const XmlElement &e, TRemotable &o, const Slot &s, const QString &objectPath)
    {
        const PropertyInfo &p = *s.p;
        const XmlElement *single = nullptr;
        std::size_t count = 0;
        const bool list = p.kind == Kind::Array && (p.flags & flag::List);
        QString path; // built when first needed
        auto here = [&]() -> const QString & {
            if (path.isEmpty())
                path = objectPath + u'/' + s.name;
            return path;
        };
        for (const auto &c : e.children) {
            if (c->name != s.name || !(c->ns == s.ns || (s.xopInclude && isXopInclude(*c))))
                continue;
            if (list) {
                appendItem(*c, o, p, indexed(here(), count++));
                continue;
            }
            if (single)
                throw SoapParseError(QStringLiteral("%1: the element occurs more than once").arg(here()));
            single = c.get();
        }
        if (list) {
            if (count == 0)
                requireAbsentOk(p, here(), "element");
            else if (p.markSpecified)
                p.markSpecified(o);
            return;
        }
        if (!single) {
            requireAbsentOk(p, here(), "element");
            return;
        }
        const XmlElement &c = *single;
        if (c.isNil()) {
            if (!(p.flags & flag::Nillable))
                requireAbsentOk(p, here(), "element");
            else if (p.markSpecified)
                p.markSpecified(o);
            return;
        }
        switch (p.kind) {
        case Kind::Object:
            p.putObject(o, readObject(c, p.type(), here()));
            break;
        case Kind::Array: {
            std::size_t i = 0;
            for (const auto &ic : c.children)
                if (ic->name == s.item)
                    appendItem(*ic, o, p, indexed(here(), i++));
            break;
        }
        default:
            if (p.kind == Kind::Bytes && readXopReference(c, o, *s.declaredBy, here()))
                return;
            requireNoChildren(c, here());
            textToScalar(p.kind, p.enumType ? &p.enumType() : nullptr, p.enumSet, p.field(o), c.text, here());
            break;
        }
        if (p.markSpecified)
            p.markSpecified(o);
    }

    // Binary data given by reference: the XOP include element inside the data element. The
    // reference is kept in the class's include property; it is never resolved here.
    bool readXopReference(const XmlElement &data, TRemotable &o, const TypeInfo &declaredBy, const QString &path)
    {
        const XmlElement *inc = nullptr;
        for (const auto &c : data.children)
            if (isXopInclude(*c))
                inc = c.get();
        if (!inc)
            return false;
        for (const auto &s : o.type().allProperties()) {
            const PropertyInfo &p = *s.property;
            if (s.declaredBy == &declaredBy && holdsXopInclude(p)) {
                p.putObject(o, readObject(*inc, p.type(), path + QStringLiteral("/Include")));
                if (p.markSpecified)
                    p.markSpecified(o);
                return true;
            }
        }
        throw SoapParseError(QStringLiteral("%1: an XOP include is not expected here").arg(path));
    }

    void appendItem(const XmlElement &c, TRemotable &o, const PropertyInfo &p, const QString &path)
    {
        if (p.itemKind == Kind::Object) {
            if (c.isNil())
                throw SoapParseError(QStringLiteral("%1: an array item is nil").arg(path));
            p.putObject(o, readObject(c, p.type(), path));
        } else {
            requireNoChildren(c, path);
            void *f = p.appendItem(o);
            textToScalar(p.itemKind, p.enumType ? &p.enumType() : nullptr, p.enumSet, f, c.text, path);
        }
    }

    std::unordered_map<const TypeInfo *, Plan> fPlans;
};

// ---- envelope -------------------------------------------------------------------------------

InterfaceEntry interfaceOf(const QString &name)
{
    if (auto e = invokableRegistry().find(name))
        return *e;
    throw Exception(QStringLiteral("Interface %1 is not registered").arg(name));
}

const MethodEntry &methodOf(const InterfaceEntry &intf, const QString &method)
{
    if (const MethodEntry *m = intf.findMethod(method))
        return *m;
    throw Exception(QStringLiteral("Interface %1 has no method %2").arg(intf.name, method));
}

// The content of a fault's detail element as XML, so that a service's own error code survives.
QString detailText(const XmlElement *detail)
{
    if (!detail)
        return {};
    if (detail->children.empty())
        return detail->text.trimmed();
    QString out;
    QXmlStreamWriter w(&out);
    std::function<void(const XmlElement &)> write = [&](const XmlElement &e) {
        w.writeStartElement(e.ns, e.name);
        for (const XmlAttribute &a : e.attributes)
            w.writeAttribute(a.ns, a.name, a.value);
        if (!e.text.trimmed().isEmpty())
            w.writeCharacters(e.text.trimmed());
        for (const auto &c : e.children)
            write(*c);
        w.writeEndElement();
    };
    for (const auto &c : detail->children)
        write(*c);
    return out;
}

[[noreturn]] void throwFault(const XmlElement &fault)
{
    auto text = [](const XmlElement *e) { return e ? e->text.trimmed() : QString(); };
    if (fault.ns == str(kSoap12Namespace)) {
        const QString env = str(kSoap12Namespace);
        const XmlElement *code = fault.child(env, QStringLiteral("Code"));
        const XmlElement *reason = fault.child(env, QStringLiteral("Reason"));
        QStringList subcodes;
        for (const XmlElement *sub = code ? code->child(env, QStringLiteral("Subcode")) : nullptr; sub;
             sub = sub->child(env, QStringLiteral("Subcode")))
            subcodes << text(sub->child(env, QStringLiteral("Value")));
        throw SoapFault(text(code ? code->child(env, QStringLiteral("Value")) : nullptr),
                        text(reason ? reason->child(env, QStringLiteral("Text")) : nullptr),
                        detailText(fault.child(env, QStringLiteral("Detail"))), subcodes);
    }
    // SOAP 1.1 leaves faultcode and faultstring unqualified, but some services qualify them.
    auto part = [&](const char *name) {
        const QString n = latin(name);
        const XmlElement *e = fault.child({}, n);
        return e ? e : fault.child(fault.ns, n);
    };
    throw SoapFault(text(part("faultcode")), text(part("faultstring")), detailText(part("detail")));
}

} // namespace

Request buildRequest(const QString &interfaceName, const QString &method, const TRemotable &argument)
{
    const InterfaceEntry intf = interfaceOf(interfaceName);
    const MethodEntry &m = methodOf(intf, method);
    if (!m.method.argumentType || !argument.type().inherits(m.method.argumentType()))
        throw SoapWriteError(QStringLiteral("%1.%2: the argument is not of the method's type").arg(interfaceName, method));
    Request req;
    req.soap12 = intf.options & invokeOption::Soap12;
    req.soapAction = intf.soapAction;
    const QString env = req.soap12 ? str(kSoap12Namespace) : str(kSoap11Namespace);
    if (req.soap12) {
        req.contentType = "application/soap+xml; charset=utf-8";
        if (!req.soapAction.isEmpty())
            req.contentType += "; action=\"" + req.soapAction.toUtf8() + '"';
    } else {
        req.contentType = "text/xml; charset=utf-8";
    }

    QXmlStreamWriter w(&req.body);
    w.writeStartDocument();
    w.writeNamespace(env, QStringLiteral("env"));
    w.writeNamespace(str(kXsiNamespace), QStringLiteral("xsi"));
    declareNamespaces(w, argument, intf.ns);
    w.writeStartElement(env, QStringLiteral("Envelope"));
    w.writeStartElement(env, QStringLiteral("Body"));
    Writer writer(w);
    const bool document = intf.options & invokeOption::Document;
    const bool literal = intf.options & invokeOption::Literal;
    const ClassEntry arg = classEntryOf(argument.type(), m.method.argumentName);
    if (document && literal) {
        // The argument is the body element itself.
        writer.writeObject(argument, arg.ns, arg.xmlName, arg.xmlName);
    } else if (document) {
        // Wrapped in an element named after the method in the request namespace.
        const QString ns = m.requestNamespace.isEmpty() ? intf.ns : m.requestNamespace;
        w.writeStartElement(ns, m.externalName.isEmpty() ? method : m.externalName);
        writer.writeObject(argument, arg.ns, m.method.argumentName, m.method.argumentName);
        w.writeEndElement();
    } else {
        // RPC style, encoded: a method element in the service namespace with one accessor per part.
        w.writeStartElement(intf.ns, m.externalName.isEmpty() ? method : m.externalName);
        w.writeAttribute(env, QStringLiteral("encodingStyle"), str(kSoap12Encoding));
        writer.writeObject(argument, QString(), m.method.argumentName, m.method.argumentName);
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndElement();
    w.writeEndDocument();
    if (w.hasError())
        throw SoapWriteError(QStringLiteral("%1.%2: the request could not be written").arg(interfaceName, method));
    return req;
}

std::unique_ptr<TRemotable> readResponse(const QString &interfaceName, const QString &method, const QByteArray &answer,
                                         const ReaderLimits &limits)
{
    const InterfaceEntry intf = interfaceOf(interfaceName);
    const MethodEntry &m = methodOf(intf, method);
    const auto root = parseXml(answer, limits.maxBytes, limits.maxDepth, limits.maxElements, limits.maxAttributes);
    const QString env = root->ns;
    if (root->name != QLatin1String("Envelope") || (env != str(kSoap11Namespace) && env != str(kSoap12Namespace)))
        throw SoapParseError(QStringLiteral("The answer is not a SOAP envelope"));
    const XmlElement *body = root->child(env, QStringLiteral("Body"));
    if (!body)
        throw SoapParseError(QStringLiteral("The answer has no SOAP body"));
    const XmlElement *first = body->firstChild();
    if (first && first->name == QLatin1String("Fault") && first->ns == env)
        throwFault(*first);
    if (!m.method.resultType)
        return nullptr; // a procedure: an empty body or its empty response wrapper
    if (!first)
        throw SoapParseError(QStringLiteral("The answer's body is empty"));
    const TypeInfo &result = m.method.resultType();
    const auto entry = remotableRegistry().classEntry(result);
    if (!entry)
        throw Exception(QStringLiteral("%1: the result type is not registered").arg(method));
    Reader reader;
    // The literal result element; an RPC answer wraps the result part in a method response element.
    if (first->name == entry->xmlName && first->ns == entry->ns)
        return reader.readObject(*first, result, entry->xmlName);
    if (!(intf.options & invokeOption::Literal) && first->ns == intf.ns && first->firstChild())
        return reader.readObject(*first->firstChild(), result, entry->xmlName);
    throw SoapParseError(QStringLiteral("Unexpected answer element {%1}%2").arg(first->ns, first->name));
}

std::unique_ptr<TRemotable> invoke(const QString &interfaceName, const QString &method, const TRemotable &argument,
                                   const Transport &transport, const ReaderLimits &limits)
{
    const Request req = buildRequest(interfaceName, method, argument);
    return readResponse(interfaceName, method, transport(req), limits);
}

QByteArray writeDocument(const TRemotable &object)
{
    const ClassEntry e = classEntryOf(object.type(), latin(object.type().name));
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeNamespace(str(kXsiNamespace), QStringLiteral("xsi"));
    declareNamespaces(w, object);
    Writer(w).writeObject(object, e.ns, e.xmlName, e.xmlName);
    w.writeEndDocument();
    if (w.hasError())
        throw SoapWriteError(QStringLiteral("%1: the document could not be written").arg(e.xmlName));
    return out;
}

std::unique_ptr<TRemotable> readDocument(const TypeInfo &type, const QByteArray &xml, const ReaderLimits &limits)
{
    const auto root = parseXml(xml, limits.maxBytes, limits.maxDepth, limits.maxElements, limits.maxAttributes);
    const auto e = remotableRegistry().classEntry(type);
    if (!e)
        throw Exception(QStringLiteral("Type %1 is not registered").arg(latin(type.name)));
    if (root->name != e->xmlName || root->ns != e->ns)
        throw SoapParseError(QStringLiteral("Unexpected element {%1}%2").arg(root->ns, root->name));
    return Reader().readObject(*root, type, e->xmlName);
}

} // namespace soap
