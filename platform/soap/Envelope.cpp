#include "platform/soap/Envelope.h"

#include "platform/core/Exception.h"
#include "platform/core/XmlText.h"
#include "platform/soap/SoapError.h"
#include "platform/soap/XmlTree.h"

#include <QHash>
#include <QSet>
#include <QXmlStreamWriter>

#include <algorithm>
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

// Where the reader stands, as a chain of steps on the stack; made into text only for a message.
struct Path {
    const Path *parent;
    QStringView step;      // element name, "@" + attribute, "text()" or "Include"
    qsizetype index = -1;  // item of a repeated element

    QString text() const
    {
        std::vector<const Path *> chain;
        for (const Path *p = this; p; p = p->parent)
            chain.push_back(p);
        QString out;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            if (!out.isEmpty())
                out += u'/';
            out += (*it)->step;
            if ((*it)->index >= 0)
                out += u'[' + QString::number((*it)->index) + u']';
        }
        return out;
    }
};

void textToScalar(Kind kind, const EnumInfo *enumType, void (*enumSet)(void *, int), void *f, const QString &text,
                  const Path &where)
{
    // Values may be personal data: messages name the place and the expected type, not the value.
    auto bad = [&](const char *what) {
        throw SoapParseError(QStringLiteral("%1: not a valid %2").arg(where.text(), latin(what)));
    };
    const QStringView t = xmlTrimmed(text);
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
        b.removeIf([](char c) { return isXmlSpace(static_cast<unsigned char>(c)); });
        auto r = QByteArray::fromBase64Encoding(b, QByteArray::AbortOnBase64DecodingErrors);
        if (!r)
            bad("base64 text");
        *static_cast<QByteArray *>(f) = *r;
        return;
    }
    case Kind::Enum: {
        const auto v = remotableRegistry().enumFromWire(*enumType, text);
        if (!v)
            throw SoapParseError(QStringLiteral("%1: not a value of %2").arg(where.text(), latin(enumType->name)));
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
    qsizetype length = 1;
    for (qsizetype i = 0; i < text.size(); i += length) {
        const bool ok = xmltext::isXmlChar(text, i, &length);
        if (!ok)
            throw SoapWriteError(
                QStringLiteral("%1: the text holds a character that XML cannot carry (position %2)").arg(path).arg(i + 1));
    }
}

// The text of a date, date-time or decimal, read back before it is written: a value that reached
// the object past its setters and that the reader would refuse is not sent.
QString contentToWrite(const TRemotable &v, const QString &path)
{
    if (!v.hasContent())
        throw SoapWriteError(QStringLiteral("%1: no value is set").arg(path));
    const QString text = v.contentText();
    try {
        v.type().create()->setContentText(text);
    } catch (const EConvertError &x) {
        throw SoapWriteError(QStringLiteral("%1: %2").arg(path, x.message()));
    }
    return text;
}

class Writer {
public:
    explicit Writer(QXmlStreamWriter &w) : fW(w) {}

    // Character data; a carriage return goes as a reference, since a raw one reads back as a line feed.
    void writeText(const QString &text, const QString &path)
    {
        requireXmlCharacters(text, path);
        xmltext::writeCharacters(fW, text);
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
            requireXmlCharacters(value, sub);
            xmltext::writeAttribute(fW, elementNamespace(*s.declaredBy, p, sub), latin(p.name), value);
        }
        if (t.effectiveContent() != Content::Elements) {
            writeText(contentToWrite(o, path), path);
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
            if (!v)
                throw SoapWriteError(QStringLiteral("%1: no value is set").arg(path));
            return contentToWrite(*v, path);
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

// Reads objects straight from the token stream: nothing of the answer is kept beyond what the
// objects hold, and elements the model does not know are passed over.
class Reader {
public:
    // encoded: an answer in SOAP encoding, where the items of an array carry no meaning in their
    // element names.
    explicit Reader(XmlStream &in, bool encoded = false) : fIn(in), fR(in.reader()), fEncoded(encoded) {}

    // The stream stands on the object's start element; on return, on its end element.
    std::unique_ptr<TRemotable> readObject(const TypeInfo &type, const Path &path)
    {
        std::unique_ptr<TRemotable> o = type.create();
        readContent(*o, path);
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
        QString attrStep;  // "@" + name, for messages
        bool xopInclude;   // an object property holding the XOP include
    };
    struct Plan {
        std::vector<Slot> entries;
        bool simpleContent;
        bool textProperty;
    };

    const Plan &plan(const TypeInfo &t, const Path &path)
    {
        if (const auto it = fPlans.find(&t); it != fPlans.end())
            return it->second;
        Plan plan;
        plan.simpleContent = t.effectiveContent() != Content::Elements;
        plan.textProperty = false;
        for (const auto &s : t.allProperties()) {
            const PropertyInfo &p = *s.property;
            Slot slot{&p, s.declaredBy, latin(p.name), {}, {}, {}, holdsXopInclude(p)};
            slot.attrStep = u'@' + slot.name;
            if (p.flags & flag::Attribute)
                slot.ns = remotableRegistry().propertyNamespace(*s.declaredBy, slot.name);
            else if (p.flags & flag::Text)
                plan.textProperty = true;
            else
                slot.ns = elementNamespace(*s.declaredBy, p, path.text() + u'/' + slot.name);
            if (p.kind == Kind::Array && !(p.flags & flag::List))
                slot.item = itemName(*s.declaredBy, p);
            plan.entries.push_back(std::move(slot));
        }
        return fPlans.emplace(&t, std::move(plan)).first->second;
    }

    bool isNil() const
    {
        const QXmlStreamAttributes &attrs = fR.attributes();
        if (attrs.isEmpty())
            return false;
        for (const QXmlStreamAttribute &a : attrs)
            if (a.name() == QLatin1String("nil") && a.namespaceUri() == QStringView(kXsiNamespace))
                return isNilValue(a.value());
        return false;
    }

    bool atXopInclude() const
    {
        return fR.name() == QLatin1String("Include") && fR.namespaceUri() == QStringView(kXopNamespace);
    }

    // Walks the content of the current element to its end element: character data goes to text
    // (when given), each child start element to onChild, which must consume it.
    template <class F>
    void forEachChild(QString *text, F onChild)
    {
        for (;;) {
            switch (fIn.next()) {
            case QXmlStreamReader::Characters:
                if (text)
                    *text += fR.text();
                break;
            case QXmlStreamReader::EndElement:
                return;
            case QXmlStreamReader::StartElement:
                onChild();
                break;
            default:
                fIn.fail(QStringLiteral("the document ends inside an element"));
            }
        }
    }

    [[noreturn]] static void elementInSimpleValue(const Path &path)
    {
        throw SoapParseError(QStringLiteral("%1: a simple value holds an element").arg(path.text()));
    }

    // The text of the current element, which must hold no element: "55<x/>4782" is no number.
    QString readText(const Path &path)
    {
        QString text;
        forEachChild(&text, [&] { elementInSimpleValue(path); });
        return text;
    }

    void readContent(TRemotable &o, const Path &path)
    {
        const Plan &pl = plan(o.type(), path);
        const bool textOnly = pl.simpleContent || pl.textProperty;
        // Attributes first: the start element's attribute list lives until the next token.
        for (const Slot &s : pl.entries) {
            const PropertyInfo &p = *s.p;
            if (!(p.flags & flag::Attribute))
                continue;
            const QXmlStreamAttributes attrs = fR.attributes();
            bool found = false;
            for (const QXmlStreamAttribute &a : attrs) {
                if (a.name() != s.name)
                    continue;
                // A known name in another namespace would otherwise read as absent.
                if (a.namespaceUri() != s.ns)
                    throw SoapParseError(QStringLiteral("%1: the attribute is in an unexpected namespace {%2}")
                                             .arg(Path{&path, s.attrStep}.text(), a.namespaceUri().toString()));
                setScalar(o, p, a.value().toString(), Path{&path, s.attrStep});
                found = true;
            }
            if (!found)
                requireAbsentOk(p, Path{&path, s.attrStep}, "attribute");
        }
        std::vector<std::size_t> seen(pl.entries.size(), 0);
        QString text;
        forEachChild(textOnly ? &text : nullptr, [&] {
            if (textOnly)
                elementInSimpleValue(path);
            const Slot *slot = nullptr;
            bool named = false;
            for (const Slot &s : pl.entries) {
                if ((s.p->flags & (flag::Attribute | flag::Text)) || fR.name() != s.name)
                    continue;
                named = true;
                if (fR.namespaceUri() == s.ns || (s.xopInclude && atXopInclude())) {
                    slot = &s;
                    break;
                }
            }
            if (!slot) {
                // A known name in another namespace would otherwise read as absent.
                if (named)
                    throw SoapParseError(QStringLiteral("%1/%2: the element is in an unexpected namespace {%3}")
                                             .arg(path.text(), fR.name().toString(), fR.namespaceUri().toString()));
                fIn.skipElement(); // unknown: a newer service version may send more
                return;
            }
            const std::size_t index = static_cast<std::size_t>(slot - pl.entries.data());
            readElementProperty(o, *slot, seen[index]++, path);
        });
        if (pl.simpleContent) {
            try {
                o.setContentText(text);
            } catch (const EConvertError &x) {
                throw SoapParseError(path.text() + QStringLiteral(": ") + x.message());
            }
        }
        for (std::size_t i = 0; i < pl.entries.size(); ++i) {
            const Slot &s = pl.entries[i];
            const PropertyInfo &p = *s.p;
            if (p.flags & flag::Text)
                setScalar(o, p, text, Path{&path, u"text()"});
            else if (!(p.flags & flag::Attribute) && seen[i] == 0)
                requireAbsentOk(p, Path{&path, s.name}, "element");
        }
    }

    static void requireAbsentOk(const PropertyInfo &p, const Path &path, const char *what)
    {
        if (!p.optional())
            throw SoapParseError(QStringLiteral("%1: the required %2 is missing").arg(path.text(), latin(what)));
    }

    void setScalar(TRemotable &o, const PropertyInfo &p, const QString &text, const Path &path)
    {
        if (p.kind == Kind::Object) { // a date or date-time as an attribute or as the element's text
            std::unique_ptr<TRemotable> v = p.type().create();
            try {
                v->setContentText(text);
            } catch (const EConvertError &x) {
                throw SoapParseError(path.text() + QStringLiteral(": ") + x.message());
            }
            p.putObject(o, std::move(v));
            if (p.markSpecified)
                p.markSpecified(o);
            return;
        }
        scalar(p.kind, p, p.field(o), text, path);
        if (p.markSpecified)
            p.markSpecified(o);
    }

    // A simple value; enumerations through a table of their wire texts made once per answer.
    void scalar(Kind kind, const PropertyInfo &p, void *f, const QString &text, const Path &path)
    {
        if (kind != Kind::Enum) {
            textToScalar(kind, nullptr, nullptr, f, text, path);
            return;
        }
        const EnumInfo &info = p.enumType();
        auto it = fEnums.find(&info);
        if (it == fEnums.end()) {
            QHash<QString, int> wire;
            for (std::size_t i = 0; i < info.identifiers.size(); ++i) {
                const QString w = remotableRegistry().enumToWire(info, static_cast<int>(i));
                if (!wire.contains(w)) // two values with one text: reading takes the first
                    wire.insert(w, static_cast<int>(i));
            }
            it = fEnums.emplace(&info, std::move(wire)).first;
        }
        const auto v = it->second.constFind(text);
        if (v == it->second.cend())
            throw SoapParseError(QStringLiteral("%1: not a value of %2").arg(path.text(), latin(info.name)));
        p.enumSet(f, *v);
    }

    // An object property whose class is registered as the XOP include element.
    static bool holdsXopInclude(const PropertyInfo &p)
    {
        if (p.kind != Kind::Object)
            return false;
        const auto e = remotableRegistry().classEntry(p.type());
        return e && e->xmlName == QLatin1String("Include") && e->ns == str(kXopNamespace);
    }

    // The stream stands on the property's start element (the occurrence-th of its name).
    void readElementProperty(TRemotable &o, const Slot &s, std::size_t occurrence, const Path &objectPath)
    {
        const PropertyInfo &p = *s.p;
        const Path path{&objectPath, s.name};
        if (p.kind == Kind::Array && (p.flags & flag::List)) {
            appendItem(o, p, Path{&objectPath, s.name, static_cast<qsizetype>(occurrence)});
            if (p.markSpecified)
                p.markSpecified(o);
            return;
        }
        if (occurrence > 0)
            throw SoapParseError(QStringLiteral("%1: the element occurs more than once").arg(path.text()));
        if (isNil()) {
            if (!(p.flags & flag::Nillable))
                requireAbsentOk(p, path, "element");
            else if (p.markSpecified)
                p.markSpecified(o);
            fIn.skipElement();
            return;
        }
        switch (p.kind) {
        case Kind::Object:
            p.putObject(o, readObject(p.type(), path));
            break;
        case Kind::Array: {
            // The wrapper holds its items and nothing else: anything else is an answer of another
            // shape, and passing over it would read as fewer items.
            std::size_t i = 0;
            QString text;
            forEachChild(&text, [&] {
                if (!fEncoded && (fR.name() != s.item || fR.namespaceUri() != s.ns))
                    throw SoapParseError(QStringLiteral("%1: the list holds an unexpected element {%2}%3")
                                             .arg(path.text(), fR.namespaceUri().toString(), fR.name().toString()));
                appendItem(o, p, Path{&objectPath, s.name, static_cast<qsizetype>(i++)});
            });
            if (!isXmlBlank(text))
                throw SoapParseError(QStringLiteral("%1: the list holds text").arg(path.text()));
            break;
        }
        case Kind::Bytes:
            if (readBytes(o, s, path))
                return; // a reference: the data itself is not here
            break;
        default:
            scalar(p.kind, p, p.field(o), readText(path), path);
            break;
        }
        if (p.markSpecified)
            p.markSpecified(o);
    }

    // Base64 text, or binary data given by reference: the XOP include element inside the data
    // element. The reference is kept in the class's include property; it is never resolved here.
    bool readBytes(TRemotable &o, const Slot &s, const Path &path)
    {
        QString text;
        bool include = false;
        forEachChild(&text, [&] {
            if (!atXopInclude() || include)
                elementInSimpleValue(path);
            const PropertyInfo *target = nullptr;
            for (const auto &slot : o.type().allProperties())
                if (slot.declaredBy == s.declaredBy && holdsXopInclude(*slot.property))
                    target = slot.property;
            if (!target)
                throw SoapParseError(QStringLiteral("%1: an XOP include is not expected here").arg(path.text()));
            target->putObject(o, readObject(target->type(), Path{&path, u"Include"}));
            if (target->markSpecified)
                target->markSpecified(o);
            include = true;
        });
        if (!include)
            textToScalar(Kind::Bytes, nullptr, nullptr, s.p->field(o), text, path);
        return include;
    }

    void appendItem(TRemotable &o, const PropertyInfo &p, const Path &path)
    {
        if (p.itemKind == Kind::Object) {
            if (isNil())
                throw SoapParseError(QStringLiteral("%1: an array item is nil").arg(path.text()));
            p.putObject(o, readObject(p.type(), path));
        } else {
            const QString text = readText(path);
            scalar(p.itemKind, p, p.appendItem(o), text, path);
        }
    }

    XmlStream &fIn;
    QXmlStreamReader &fR;
    bool fEncoded;
    std::unordered_map<const TypeInfo *, Plan> fPlans;
    std::unordered_map<const EnumInfo *, QHash<QString, int>> fEnums;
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

// The stream stands on the fault element of the envelope namespace env; scope holds the bindings
// in scope there. The detail's content goes to the caller as sent, with the bindings it relies on,
// so that a service's own error code survives and QNames in it still resolve.
[[noreturn]] void throwFault(XmlStream &in, const QString &env, NamespaceScope scope)
{
    QXmlStreamReader &r = in.reader();
    const bool soap12 = env == str(kSoap12Namespace);
    XmlElement fault; // the parts beside the detail
    QString detail;
    bool haveDetail = false;
    for (bool open = true; open;) {
        switch (in.next()) {
        case QXmlStreamReader::StartElement: {
            // SOAP 1.1 leaves its parts unqualified, but some services qualify them.
            const bool isDetail = soap12 ? r.name() == QLatin1String("Detail") && r.namespaceUri() == env
                                         : r.name() == QLatin1String("detail")
                                               && (r.namespaceUri().isEmpty() || r.namespaceUri() == env);
            if (isDetail && !haveDetail) {
                scope.enter(r);
                detail = in.readContentXml(scope);
                haveDetail = true;
            } else {
                fault.children.push_back(in.readElement());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            open = false;
            break;
        case QXmlStreamReader::Characters:
            break;
        default:
            in.fail(QStringLiteral("the document ends inside an element"));
        }
    }
    auto text = [](const XmlElement *e) { return e ? xmlTrimmed(e->text).toString() : QString(); };
    if (soap12) {
        const XmlElement *code = fault.child(env, QStringLiteral("Code"));
        const XmlElement *reason = fault.child(env, QStringLiteral("Reason"));
        QStringList subcodes;
        for (const XmlElement *sub = code ? code->child(env, QStringLiteral("Subcode")) : nullptr; sub;
             sub = sub->child(env, QStringLiteral("Subcode")))
            subcodes << text(sub->child(env, QStringLiteral("Value")));
        throw SoapFault(text(code ? code->child(env, QStringLiteral("Value")) : nullptr),
                        text(reason ? reason->child(env, QStringLiteral("Text")) : nullptr), detail, subcodes);
    }
    auto part = [&](const char *name) {
        const QString n = latin(name);
        const XmlElement *e = fault.child({}, n);
        return e ? e : fault.child(env, n);
    };
    throw SoapFault(text(part("faultcode")), text(part("faultstring")), detail);
}

struct QName {
    QString ns;
    QString name;
};

// The QName that rpc:result holds, its prefix resolved in scope (the stream stands on the element).
QName readResultName(XmlStream &in, NamespaceScope scope)
{
    QXmlStreamReader &r = in.reader();
    scope.enter(r);
    QString text;
    for (bool open = true; open;) {
        switch (in.next()) {
        case QXmlStreamReader::Characters: text += r.text(); break;
        case QXmlStreamReader::EndElement: open = false; break;
        case QXmlStreamReader::StartElement: throw SoapParseError(QStringLiteral("The answer's rpc:result holds an element"));
        default: in.fail(QStringLiteral("the document ends inside an element"));
        }
    }
    const QStringView value = xmlTrimmed(text);
    const qsizetype colon = value.indexOf(u':');
    const QStringView prefix = colon < 0 ? QStringView() : value.first(colon);
    const QStringView local = value.sliced(colon + 1);
    auto isName = [](QStringView n) { return n.size() <= 1024 && isNcName(n); }; // named in messages: kept short
    if ((colon >= 0 && !isName(prefix)) || !isName(local))
        throw SoapParseError(QStringLiteral("The answer's rpc:result names no return value"));
    const std::optional<QString> ns = scope.resolve(prefix);
    if (!ns)
        throw SoapParseError(QStringLiteral("The answer's rpc:result uses the prefix %1, which is not declared")
                                 .arg(prefix.toString()));
    return {*ns, local.toString()};
}

// The stream stands on an RPC method's response element, scope holding the bindings outside it.
// SOAP 1.2 may name the return value with rpc:result; without it the first part is the result.
// The result element is read; nullptr when the response holds no part.
std::unique_ptr<TRemotable> readRpcResult(XmlStream &in, Reader &reader, const TypeInfo &type, const Path &path,
                                          NamespaceScope scope)
{
    QXmlStreamReader &r = in.reader();
    scope.enter(r);
    std::optional<QName> named;
    std::optional<QName> taken;
    std::unique_ptr<TRemotable> result;
    auto at = [&](const QName &n) { return r.name() == n.name && r.namespaceUri() == n.ns; };
    auto text = [](const QName &n) { return QStringLiteral("{%1}%2").arg(n.ns, n.name); };
    while (in.nextElement() == QXmlStreamReader::StartElement) {
        if (r.name() == QLatin1String("result") && r.namespaceUri() == QStringView(kSoapRpcNamespace)) {
            if (named)
                throw SoapParseError(QStringLiteral("The answer's rpc:result occurs more than once"));
            named = readResultName(in, scope);
            // An accessor after the part already read must name that part.
            if (taken && (taken->ns != named->ns || taken->name != named->name))
                throw SoapParseError(QStringLiteral("The answer's rpc:result names %1, not the part read as the "
                                                    "return value").arg(text(*named)));
        } else if (!taken && (!named || at(*named))) {
            taken = QName{r.namespaceUri().toString(), r.name().toString()};
            result = reader.readObject(type, path);
        } else if (taken && named && at(*named)) {
            throw SoapParseError(QStringLiteral("The answer's return value %1 occurs more than once").arg(text(*named)));
        } else {
            in.skipElement(); // another part: no other is modelled
        }
    }
    if (named && !taken)
        throw SoapParseError(QStringLiteral("The answer's rpc:result names %1, which the answer does not hold")
                                 .arg(text(*named)));
    return result;
}

// ---- references of encoded answers ------------------------------------------------------------

// How SOAP encoding marks a value sent once and referred to elsewhere: in SOAP 1.2 enc:id and
// enc:ref (the id itself), in SOAP 1.1 the unqualified id and href ("#" + the id).
struct ReferenceForm {
    QString ns;
    QString idName;
    QString refName;
    bool fragment;
};

ReferenceForm referenceForm(const QString &env)
{
    if (env == str(kSoap12Namespace))
        return {str(kSoap12Encoding), latin("id"), latin("ref"), false};
    return {QString(), latin("id"), latin("href"), true};
}

// The id a reference attribute names, or nullopt when the attribute is no reference of the form
// (a SOAP 1.1 href to anything but a fragment of the message is a link, not a reference). An href
// is a URI: white space around it is no part of it.
std::optional<QString> referenceValue(QStringView ns, QStringView name, QStringView value, const ReferenceForm &form)
{
    if (name != form.refName || ns != form.ns)
        return std::nullopt;
    const QStringView v = xmlTrimmed(value);
    if (!form.fragment)
        return v.toString();
    if (v.startsWith(u'#'))
        return v.sliced(1).toString();
    return std::nullopt;
}

// Whether the attribute marks a reference the client cannot follow: an href to something outside
// the message, or the reference attribute of the other SOAP version.
bool foreignReference(QStringView ns, QStringView name, QStringView value, const ReferenceForm &form)
{
    if (ns.isEmpty() && name == QLatin1String("href"))
        return !form.fragment || !xmlTrimmed(value).startsWith(u'#');
    return name == QLatin1String("ref") && ns == QStringView(kSoap12Encoding) && ns != form.ns;
}

template <class Attributes>
std::optional<QString> referenceOf(const Attributes &attrs, const ReferenceForm &form)
{
    for (const auto &a : attrs)
        if (auto id = referenceValue(a.ns, a.name, a.value, form))
            return id;
    return std::nullopt;
}

// Ids and references are the peer's own names; a message shows only their start.
QString idText(const QString &id)
{
    return id.size() <= 64 ? id : id.left(64) + QStringLiteral("…");
}

// The next element directly in the Body, or the Body's end. Text there is no answer of any operation.
QXmlStreamReader::TokenType nextInBody(XmlStream &in)
{
    QString text;
    for (;;) {
        const auto t = in.next();
        if (t != QXmlStreamReader::Characters) {
            if (!isXmlBlank(text))
                throw SoapParseError(QStringLiteral("The answer's body holds text instead of an answer element: %1")
                                         .arg(idText(xmlTrimmed(text).toString())));
            return t;
        }
        text += in.reader().text();
    }
}

// Past the answer element: the rest of the Body, then of the document.
void finishBody(XmlStream &in)
{
    while (nextInBody(in) == QXmlStreamReader::StartElement)
        in.skipElement();
    in.finish();
}

// Whether any element of the answer refers to another, or carries a reference that cannot be
// followed; most answers do not, and are read as they came.
bool holdsReferences(const QByteArray &answer, const ReaderLimits &limits, const ReferenceForm &form)
{
    XmlStream in(answer, limits.maxBytes, limits.maxDepth, limits.maxElements, limits.maxAttributes);
    QXmlStreamReader &r = in.reader();
    for (auto t = in.next(); t != QXmlStreamReader::EndDocument; t = in.next())
        if (t == QXmlStreamReader::StartElement)
            for (const QXmlStreamAttribute &a : r.attributes())
                if (referenceValue(a.namespaceUri(), a.name(), a.value(), form)
                    || foreignReference(a.namespaceUri(), a.name(), a.value(), form))
                    return true;
    return false;
}

// The body of an encoded answer as a tree. The rpc:result of the method's response element is
// resolved where it stands, since the prefix of its QName means nothing out of its place.
struct EncodedBody {
    std::vector<std::unique_ptr<XmlElement>> parts;
    std::unordered_map<const XmlElement *, QName> resultNames;
};

EncodedBody readEncodedBody(const QByteArray &answer, const ReaderLimits &limits)
{
    XmlStream in(answer, limits.maxBytes, limits.maxDepth, limits.maxElements, limits.maxAttributes);
    QXmlStreamReader &r = in.reader();
    // The envelope and its body were found by the first reading of the same bytes.
    in.nextElement();
    NamespaceScope scope;
    scope.enter(r);
    const QString env = r.namespaceUri().toString();
    while (in.nextElement() == QXmlStreamReader::StartElement && !(r.name() == QLatin1String("Body") && r.namespaceUri() == env))
        in.skipElement();
    scope.enter(r);
    EncodedBody body;
    while (nextInBody(in) == QXmlStreamReader::StartElement) {
        if (!body.parts.empty()) {
            body.parts.push_back(in.readElement());
            continue;
        }
        NamespaceScope inner = scope;
        inner.enter(r);
        auto e = std::make_unique<XmlElement>();
        e->ns = in.intern(r.namespaceUri());
        e->name = in.intern(r.name());
        for (const QXmlStreamAttribute &a : r.attributes())
            e->attributes.push_back({in.intern(a.namespaceUri()), in.intern(a.name()), a.value().toString()});
        for (bool open = true; open;) {
            switch (in.next()) {
            case QXmlStreamReader::Characters:
                e->text += r.text();
                break;
            case QXmlStreamReader::EndElement:
                open = false;
                break;
            case QXmlStreamReader::StartElement:
                if (r.name() == QLatin1String("result") && r.namespaceUri() == QStringView(kSoapRpcNamespace)) {
                    auto result = std::make_unique<XmlElement>();
                    result->ns = str(kSoapRpcNamespace);
                    result->name = latin("result");
                    body.resultNames.emplace(result.get(), readResultName(in, inner));
                    e->children.push_back(std::move(result));
                } else {
                    e->children.push_back(in.readElement());
                }
                break;
            default:
                in.fail(QStringLiteral("the document ends inside an element"));
            }
        }
        body.parts.push_back(std::move(e));
    }
    in.finish();
    return body;
}

// Writes the answer again with each reference replaced by the value it names, so that the reader
// sees the values in place. The result keeps within the limits of an answer as it came: a chain of
// references that multiplies the answer beyond them is refused before it is built.
class ReferenceExpander {
public:
    ReferenceExpander(const EncodedBody &body, const ReferenceForm &form, const ReaderLimits &limits)
        : fBody(body), fForm(form), fMaxBytes(limits.maxBytes), fMaxDepth(limits.maxDepth),
          fMaxElements(limits.maxElements > 0 ? limits.maxElements : limits.maxBytes / kSmallestElement + 1)
    {
        for (const auto &p : body.parts)
            collectIds(*p);
    }

    QByteArray write(const QString &env)
    {
        // Every namespace is declared once on the envelope: declared where used, it would be
        // written again on each copy of a value, and one long URI would multiply with them.
        QStringList namespaces;
        QSet<QString> seen;
        for (const auto &p : fBody.parts)
            collectNamespaces(*p, env, namespaces, seen);
        fPrefixSize = std::max<qsizetype>(3, QString::number(namespaces.size()).size() + 1); // "xml" at least
        // Measured as written before anything is built, so that a chain multiplying itself is
        // refused at once.
        Size total{2, 100 + 2 * writtenSize(env, true), 2};
        for (const QString &ns : namespaces)
            total.bytes += writtenSize(ns, true) + fPrefixSize + 10;
        for (const auto &p : fBody.parts) {
            total = total + measure(*p, 3);
            if (total.elements > fMaxElements || total.bytes > fMaxBytes)
                beyondLimits();
        }
        QXmlStreamWriter w(&fOut);
        fW = &w;
        w.writeStartDocument();
        w.writeNamespace(env, QStringLiteral("e"));
        for (qsizetype i = 0; i < namespaces.size(); ++i)
            w.writeNamespace(namespaces[i], u'n' + QString::number(i));
        w.writeStartElement(env, QStringLiteral("Envelope"));
        w.writeStartElement(env, QStringLiteral("Body"));
        for (const auto &p : fBody.parts)
            element(*p);
        w.writeEndElement();
        w.writeEndElement();
        w.writeEndDocument();
        written();
        return fOut;
    }

private:
    // What an element expands to: its elements, the bytes written for it at most, and the levels it spans.
    struct Size {
        qsizetype elements = 0;
        qsizetype bytes = 0;
        int height = 0;
        Size operator+(const Size &o) const { return {elements + o.elements, bytes + o.bytes, std::max(height, o.height)}; }
    };

    [[noreturn]] static void beyondLimits()
    {
        throw SoapParseError(QStringLiteral("The answer's references expand it beyond the limits of an answer"));
    }

    const XmlAttribute *idOf(const XmlElement &e) const { return e.attribute(fForm.ns, fForm.idName); }

    // The bytes QXmlStreamWriter writes for the text at most: UTF-8, with "<", ">", "&" and '"'
    // as references, in attributes white space too, a carriage return as a reference anywhere.
    static qsizetype writtenSize(QStringView text, bool attribute)
    {
        qsizetype n = 0;
        for (const QChar c : text) {
            const char16_t u = c.unicode();
            if (u == u'<' || u == u'>' || u == u'&' || u == u'"')
                n += 6;
            else if (u == u'\r' || (attribute && (u == u'\n' || u == u'\t')))
                n += 5;
            else
                n += u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
        }
        return n;
    }

    // " p:name=\"value\""
    qsizetype attributeSize(const XmlAttribute &a) const
    {
        return fPrefixSize + writtenSize(a.name, false) + writtenSize(a.value, true) + 5;
    }

    static void collectNamespaces(const XmlElement &e, const QString &env, QStringList &namespaces, QSet<QString> &seen)
    {
        auto add = [&](const QString &ns) {
            if (!ns.isEmpty() && ns != env && ns != QLatin1String("http://www.w3.org/XML/1998/namespace")
                && !seen.contains(ns)) {
                seen.insert(ns);
                namespaces << ns;
            }
        };
        add(e.ns);
        for (const XmlAttribute &a : e.attributes)
            add(a.ns);
        for (const auto &c : e.children)
            collectNamespaces(*c, env, namespaces, seen);
    }

    // The running check: whatever the measure missed stops the writing as soon as it passes a limit.
    void written()
    {
        if (fOut.size() > fMaxBytes || fWritten > fMaxElements)
            beyondLimits();
    }

    void collectIds(const XmlElement &e)
    {
        if (const XmlAttribute *id = idOf(e)) {
            const QString key = xmlTrimmed(id->value).toString();
            if (fIds.contains(key))
                throw SoapParseError(QStringLiteral("The answer gives the id %1 to more than one value").arg(idText(key)));
            fIds.insert(key, &e);
        }
        for (const auto &c : e.children)
            collectIds(*c);
    }

    // The element whose content e stands for: the value a reference names, else e itself.
    const XmlElement &valueOf(const XmlElement &e) const
    {
        const std::optional<QString> ref = referenceOf(e.attributes, fForm);
        if (!ref) {
            // Without a value of its own such an element stands for what it points at.
            if (e.children.empty() && isXmlBlank(e.text))
                for (const XmlAttribute &a : e.attributes)
                    if (foreignReference(a.ns, a.name, a.value, fForm))
                        throw SoapParseError(QStringLiteral("The answer refers to a value the client cannot resolve: %1")
                                                 .arg(idText(a.value)));
            return e;
        }
        if (idOf(e))
            throw SoapParseError(QStringLiteral("The answer's value %1 is a reference as well").arg(idText(*ref)));
        if (!e.children.empty() || !isXmlBlank(e.text))
            throw SoapParseError(QStringLiteral("The answer's reference to %1 holds a value of its own").arg(idText(*ref)));
        const XmlElement *value = fIds.value(*ref);
        if (!value)
            throw SoapParseError(QStringLiteral("The answer refers to the id %1, which it does not hold").arg(idText(*ref)));
        return *value;
    }

    // Opens a value's content; a value reached again inside its own content refers to itself, and
    // its tree would never end.
    std::optional<QString> open(const XmlElement &value)
    {
        const XmlAttribute *a = idOf(value);
        if (!a)
            return std::nullopt;
        QString id = xmlTrimmed(a->value).toString();
        if (std::find(fOpen.begin(), fOpen.end(), id) != fOpen.end())
            throw SoapParseError(QStringLiteral("The answer's reference to %1 leads back to itself").arg(idText(id)));
        fOpen.push_back(id);
        return id;
    }

    void close(const std::optional<QString> &id)
    {
        if (id)
            fOpen.pop_back();
    }

    // e standing at the given level; each value's content is measured once.
    Size measure(const XmlElement &e, int depth)
    {
        if (depth > fMaxDepth)
            beyondLimits();
        const XmlElement &value = valueOf(e);
        Size content;
        if (const auto known = fSizes.constFind(&value); known != fSizes.cend()) {
            content = *known;
        } else {
            const std::optional<QString> id = open(value);
            content.bytes = writtenSize(value.text, false);
            for (const XmlAttribute &a : value.attributes)
                content.bytes += attributeSize(a);
            for (const auto &c : value.children) {
                content = content + measure(*c, depth + 1);
                if (content.elements > fMaxElements || content.bytes > fMaxBytes)
                    beyondLimits();
            }
            close(id);
            fSizes.insert(&value, content);
        }
        // "<p:name>" and "</p:name>", and the referring element's own attributes, which the value may lack.
        qsizetype own = 2 * (fPrefixSize + 1 + writtenSize(e.name, false)) + 5;
        if (&value != &e)
            for (const XmlAttribute &a : e.attributes)
                own += attributeSize(a);
        if (const auto result = fBody.resultNames.find(&e); result != fBody.resultNames.end())
            own += writtenSize(result->second.ns, true) + writtenSize(result->second.name, false) + 20;
        const Size size{content.elements + 1, content.bytes + own, content.height + 1};
        if (size.elements > fMaxElements || size.bytes > fMaxBytes || depth + content.height > fMaxDepth)
            beyondLimits();
        return size;
    }

    void element(const XmlElement &e)
    {
        const XmlElement &value = valueOf(e);
        ++fWritten;
        written();
        fW->writeStartElement(e.ns, e.name);
        // The value's attributes, then those of the referring element that the value lacks.
        auto marker = [&](const XmlAttribute &a) {
            return a.ns == fForm.ns && (a.name == fForm.idName || a.name == fForm.refName);
        };
        for (const XmlAttribute &a : value.attributes)
            if (!marker(a))
                fW->writeAttribute(a.ns, a.name, a.value);
        if (&value != &e)
            for (const XmlAttribute &a : e.attributes)
                if (!marker(a) && !value.attribute(a.ns, a.name))
                    fW->writeAttribute(a.ns, a.name, a.value);
        if (const auto result = fBody.resultNames.find(&e); result != fBody.resultNames.end()) {
            const QName &n = result->second;
            if (!n.ns.isEmpty())
                fW->writeNamespace(n.ns, QStringLiteral("r"));
            fW->writeCharacters(n.ns.isEmpty() ? n.name : QStringLiteral("r:") + n.name);
        } else {
            Writer(*fW).writeText(value.text, e.name);
        }
        const std::optional<QString> id = open(value);
        for (const auto &c : value.children)
            element(*c);
        close(id);
        fW->writeEndElement();
        written();
    }

    const EncodedBody &fBody;
    const ReferenceForm &fForm;
    qsizetype fMaxBytes;
    int fMaxDepth;
    qsizetype fMaxElements;
    QHash<QString, const XmlElement *> fIds;
    QHash<const XmlElement *, Size> fSizes;
    std::vector<QString> fOpen; // ids of the values being expanded, outermost first
    qsizetype fPrefixSize = 3;
    qsizetype fWritten = 0; // elements written
    QByteArray fOut;
    QXmlStreamWriter *fW = nullptr;
};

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

namespace {

// The element a method answers with when the answer is not the result element itself: the
// method's name with "Response", in the response namespace of its method information, else the
// service's.
QName responseElement(const InterfaceEntry &intf, const MethodEntry &m)
{
    return {m.responseNamespace.isEmpty() ? intf.ns : m.responseNamespace,
            (m.externalName.isEmpty() ? m.method.name : m.externalName) + QStringLiteral("Response")};
}

// expand: an encoded answer with references is written again with the values in their places and
// read from that; the second reading expands nothing.
std::unique_ptr<TRemotable> readAnswer(const InterfaceEntry &intf, const MethodEntry &m, const QByteArray &answer,
                                       const ReaderLimits &limits, bool expand)
{
    XmlStream in(answer, limits.maxBytes, limits.maxDepth, limits.maxElements, limits.maxAttributes);
    QXmlStreamReader &r = in.reader();
    if (in.nextElement() != QXmlStreamReader::StartElement)
        in.fail(QStringLiteral("no root element"));
    const QString env = r.namespaceUri().toString();
    if (r.name() != QLatin1String("Envelope") || (env != str(kSoap11Namespace) && env != str(kSoap12Namespace)))
        throw SoapParseError(QStringLiteral("The answer is not a SOAP envelope"));
    // The bindings in scope down to the body's first element, for QNames in values there.
    NamespaceScope scope;
    scope.enter(r);
    // The body, past a header if there is one.
    bool inBody = false;
    while (!inBody) {
        if (in.nextElement() != QXmlStreamReader::StartElement)
            throw SoapParseError(QStringLiteral("The answer has no SOAP body"));
        if (r.name() == QLatin1String("Body") && r.namespaceUri() == env)
            inBody = true;
        else
            in.skipElement();
    }
    scope.enter(r);
    const bool hasFirst = nextInBody(in) == QXmlStreamReader::StartElement;
    if (hasFirst) {
        scope.enter(r);
        if (r.name() == QLatin1String("Fault") && r.namespaceUri() == env)
            throwFault(in, env, scope);
    }
    const QName wrapper = responseElement(intf, m);
    auto atWrapper = [&] { return r.name() == wrapper.name && r.namespaceUri() == wrapper.ns; };
    auto unexpected = [&] {
        return SoapParseError(QStringLiteral("Unexpected answer element {%1}%2").arg(r.namespaceUri(), r.name()));
    };
    if (!m.method.resultType) {
        // A procedure answers with its response element or an empty body. Anything else is another
        // answer: taking it as done would tell the caller that what it asked for happened.
        if (hasFirst) {
            if (!atWrapper())
                throw unexpected();
            in.skipElement();
            finishBody(in);
        } else {
            in.finish();
        }
        return nullptr;
    }
    if (!hasFirst)
        throw SoapParseError(QStringLiteral("The answer's body is empty"));
    const TypeInfo &type = m.method.resultType();
    const auto entry = remotableRegistry().classEntry(type);
    if (!entry)
        throw Exception(QStringLiteral("%1: the result type is not registered").arg(m.method.name));
    // An RPC answer in SOAP encoding; the same method may answer with its result element as it
    // stands, which is read as a literal answer.
    const bool encoded = !(intf.options & invokeOption::Literal) && atWrapper();
    if (encoded && expand) {
        const ReferenceForm form = referenceForm(env);
        if (holdsReferences(answer, limits, form)) {
            const EncodedBody body = readEncodedBody(answer, limits);
            return readAnswer(intf, m, ReferenceExpander(body, form, limits).write(env), limits, false);
        }
    }
    Reader reader(in, encoded);
    std::unique_ptr<TRemotable> result;
    // The literal result element; an RPC answer wraps the result part in a method response element.
    if (r.name() == entry->xmlName && r.namespaceUri() == entry->ns) {
        result = reader.readObject(type, Path{nullptr, entry->xmlName});
    } else if (encoded) {
        result = readRpcResult(in, reader, type, Path{nullptr, entry->xmlName}, scope);
        if (!result)
            throw SoapParseError(QStringLiteral("The answer's {%1}%2 holds no return value").arg(wrapper.ns, wrapper.name));
    } else {
        throw unexpected();
    }
    finishBody(in); // the rest must be well formed, within the limits
    return result;
}

} // namespace

std::unique_ptr<TRemotable> readResponse(const QString &interfaceName, const QString &method, const QByteArray &answer,
                                         const ReaderLimits &limits)
{
    const InterfaceEntry intf = interfaceOf(interfaceName);
    return readAnswer(intf, methodOf(intf, method), answer, limits, true);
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
    const auto e = remotableRegistry().classEntry(type);
    if (!e)
        throw Exception(QStringLiteral("Type %1 is not registered").arg(latin(type.name)));
    XmlStream in(xml, limits.maxBytes, limits.maxDepth, limits.maxElements, limits.maxAttributes);
    QXmlStreamReader &r = in.reader();
    if (in.nextElement() != QXmlStreamReader::StartElement)
        in.fail(QStringLiteral("no root element"));
    if (r.name() != e->xmlName || r.namespaceUri() != e->ns)
        throw SoapParseError(QStringLiteral("Unexpected element {%1}%2").arg(r.namespaceUri(), r.name()));
    auto o = Reader(in).readObject(type, Path{nullptr, e->xmlName});
    in.finish();
    return o;
}

} // namespace soap
