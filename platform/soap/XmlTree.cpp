#include "platform/soap/XmlTree.h"

#include "platform/soap/Envelope.h"
#include "platform/soap/SoapError.h"

#include <QXmlStreamReader>

namespace soap {

const XmlAttribute *XmlElement::attribute(const QString &ns, const QString &name) const
{
    for (const XmlAttribute &a : attributes)
        if (a.name == name && a.ns == ns)
            return &a;
    return nullptr;
}

const XmlElement *XmlElement::firstChild() const
{
    return children.empty() ? nullptr : children.front().get();
}

const XmlElement *XmlElement::child(const QString &ns, const QString &name) const
{
    for (const auto &c : children)
        if (c->name == name && c->ns == ns)
            return c.get();
    return nullptr;
}

bool XmlElement::isNil() const
{
    const XmlAttribute *a = attribute(QString::fromUtf16(kXsiNamespace), QStringLiteral("nil"));
    return a && (a->value.trimmed() == QLatin1String("true") || a->value.trimmed() == QLatin1String("1"));
}

std::unique_ptr<XmlElement> parseXml(const QByteArray &data, qsizetype maxBytes, int maxDepth)
{
    if (data.size() > maxBytes)
        throw SoapParseError(QStringLiteral("The answer is larger than %1 bytes").arg(maxBytes));
    QXmlStreamReader r(data);
    r.setEntityExpansionLimit(0);
    std::unique_ptr<XmlElement> root;
    std::vector<XmlElement *> stack;
    auto fail = [&](const QString &why) {
        throw SoapParseError(QStringLiteral("Malformed answer at line %1, column %2: %3")
                                 .arg(r.lineNumber())
                                 .arg(r.columnNumber())
                                 .arg(why));
    };
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::DTD:
            fail(QStringLiteral("a document type declaration is not accepted"));
            break;
        case QXmlStreamReader::EntityReference:
            fail(QStringLiteral("entity references are not accepted"));
            break;
        case QXmlStreamReader::StartElement: {
            if (static_cast<int>(stack.size()) >= maxDepth)
                fail(QStringLiteral("elements nested deeper than %1 levels").arg(maxDepth));
            auto e = std::make_unique<XmlElement>();
            e->ns = r.namespaceUri().toString();
            e->name = r.name().toString();
            for (const QXmlStreamAttribute &a : r.attributes())
                e->attributes.push_back({a.namespaceUri().toString(), a.name().toString(), a.value().toString()});
            XmlElement *raw = e.get();
            if (stack.empty()) {
                if (root)
                    fail(QStringLiteral("more than one root element"));
                root = std::move(e);
            } else {
                stack.back()->children.push_back(std::move(e));
            }
            stack.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!stack.empty())
                stack.back()->text += r.text();
            break;
        default:
            break;
        }
    }
    if (r.hasError())
        fail(r.errorString());
    if (!root)
        fail(QStringLiteral("no root element"));
    return root;
}

} // namespace soap
