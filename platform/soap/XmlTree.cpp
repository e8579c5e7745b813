#include "platform/soap/XmlTree.h"

#include "platform/soap/Envelope.h"
#include "platform/soap/SoapError.h"

#include <QXmlStreamReader>

#include <cstring>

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

void checkAttributeCounts(const QByteArray &data, int maxAttributes)
{
    const char *p = data.constData();
    const qsizetype n = data.size();
    auto skipPast = [&](qsizetype from, const char *end) {
        const qsizetype at = data.indexOf(end, from);
        return at < 0 ? n : at + static_cast<qsizetype>(qstrlen(end));
    };
    qsizetype i = 0;
    while (i < n) {
        const char *lt = static_cast<const char *>(memchr(p + i, '<', static_cast<size_t>(n - i)));
        if (!lt)
            return;
        i = lt - p + 1;
        if (i >= n)
            return;
        auto at = [&](const char *what, qsizetype len) { return n - i >= len && memcmp(p + i, what, size_t(len)) == 0; };
        if (at("!--", 3)) {
            i = skipPast(i + 3, "-->");
            continue;
        }
        if (at("![CDATA[", 8)) {
            i = skipPast(i + 8, "]]>");
            continue;
        }
        if (p[i] == '?') {
            i = skipPast(i + 1, "?>");
            continue;
        }
        if (p[i] == '!' || p[i] == '/')
            continue; // declarations are refused by the reader; end tags carry nothing
        int count = 0;
        char quote = 0;
        for (; i < n; ++i) {
            const char c = p[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '=') {
                if (++count > maxAttributes)
                    throw SoapParseError(
                        QStringLiteral("Malformed answer: a start tag has more than %1 attributes").arg(maxAttributes));
            } else if (c == '>') {
                break;
            }
        }
    }
}

std::unique_ptr<XmlElement> parseXml(const QByteArray &data, qsizetype maxBytes, int maxDepth, qsizetype maxElements,
                                     int maxAttributes)
{
    if (data.size() > maxBytes)
        throw SoapParseError(QStringLiteral("The answer is larger than %1 bytes").arg(maxBytes));
    checkAttributeCounts(data, maxAttributes);
    qsizetype elements = 0;
    // Answers repeat a few names and namespaces many times: share one copy of each.
    std::vector<QString> pool;
    auto intern = [&pool](QStringView v) -> QString {
        for (auto it = pool.rbegin(); it != pool.rend(); ++it)
            if (*it == v)
                return *it;
        QString s = v.toString();
        if (pool.size() < 256)
            pool.push_back(s);
        return s;
    };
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
            if (++elements > maxElements)
                fail(QStringLiteral("more than %1 elements").arg(maxElements));
            auto e = std::make_unique<XmlElement>();
            e->ns = intern(r.namespaceUri());
            e->name = intern(r.name());
            for (const QXmlStreamAttribute &a : r.attributes())
                e->attributes.push_back({intern(a.namespaceUri()), intern(a.name()), a.value().toString()});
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
