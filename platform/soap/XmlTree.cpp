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

XmlStream::XmlStream(const QByteArray &data, qsizetype maxBytes, int maxDepth, qsizetype maxElements, int maxAttributes)
    : fMaxDepth(maxDepth), fMaxElements(maxElements)
{
    if (data.size() > maxBytes)
        throw SoapParseError(QStringLiteral("The answer is larger than %1 bytes").arg(maxBytes));
    checkAttributeCounts(data, maxAttributes);
    fReader.addData(data);
    fReader.setEntityExpansionLimit(0);
}

void XmlStream::fail(const QString &why) const
{
    throw SoapParseError(QStringLiteral("Malformed answer at line %1, column %2: %3")
                             .arg(fReader.lineNumber())
                             .arg(fReader.columnNumber())
                             .arg(why));
}

QXmlStreamReader::TokenType XmlStream::next()
{
    for (;;) {
        if (fReader.atEnd()) {
            if (fReader.error() == QXmlStreamReader::PrematureEndOfDocumentError)
                fail(QStringLiteral("the answer ends early"));
            if (fReader.hasError())
                fail(fReader.errorString());
            return QXmlStreamReader::EndDocument;
        }
        switch (const auto t = fReader.readNext()) {
        case QXmlStreamReader::DTD:
            fail(QStringLiteral("a document type declaration is not accepted"));
        case QXmlStreamReader::EntityReference:
            fail(QStringLiteral("entity references are not accepted"));
        case QXmlStreamReader::StartElement:
            if (fDepth >= fMaxDepth)
                fail(QStringLiteral("elements nested deeper than %1 levels").arg(fMaxDepth));
            if (++fElements > fMaxElements)
                fail(QStringLiteral("more than %1 elements").arg(fMaxElements));
            ++fDepth;
            return t;
        case QXmlStreamReader::EndElement:
            --fDepth;
            return t;
        case QXmlStreamReader::Characters:
            return t;
        case QXmlStreamReader::Invalid:
            fail(fReader.error() == QXmlStreamReader::PrematureEndOfDocumentError ? QStringLiteral("the answer ends early")
                                                                                : fReader.errorString());
        default:
            break; // declarations, comments and processing instructions carry nothing
        }
    }
}

QString XmlStream::intern(QStringView v)
{
    for (auto it = fPool.rbegin(); it != fPool.rend(); ++it)
        if (*it == v)
            return *it;
    QString s = v.toString();
    if (fPool.size() < 256)
        fPool.push_back(s);
    return s;
}

std::unique_ptr<XmlElement> XmlStream::readElement()
{
    auto e = std::make_unique<XmlElement>();
    e->ns = intern(fReader.namespaceUri());
    e->name = intern(fReader.name());
    for (const QXmlStreamAttribute &a : fReader.attributes())
        e->attributes.push_back({intern(a.namespaceUri()), intern(a.name()), a.value().toString()});
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::StartElement:
            e->children.push_back(readElement());
            break;
        case QXmlStreamReader::EndElement:
            return e;
        case QXmlStreamReader::Characters:
            e->text += fReader.text();
            break;
        default:
            fail(QStringLiteral("the document ends inside an element"));
        }
    }
}

void XmlStream::skipElement()
{
    for (int open = 1; open > 0;) {
        switch (next()) {
        case QXmlStreamReader::StartElement: ++open; break;
        case QXmlStreamReader::EndElement: --open; break;
        case QXmlStreamReader::Characters: break;
        default: fail(QStringLiteral("the document ends inside an element"));
        }
    }
}

QXmlStreamReader::TokenType XmlStream::nextElement()
{
    for (;;) {
        const auto t = next();
        if (t != QXmlStreamReader::Characters)
            return t;
    }
}

void XmlStream::finish()
{
    for (;;) {
        switch (next()) {
        case QXmlStreamReader::EndDocument:
            return;
        case QXmlStreamReader::StartElement:
            if (fDepth == 1)
                fail(QStringLiteral("more than one root element"));
            break;
        default:
            break;
        }
    }
}

std::unique_ptr<XmlElement> parseXml(const QByteArray &data, qsizetype maxBytes, int maxDepth, qsizetype maxElements,
                                     int maxAttributes)
{
    XmlStream s(data, maxBytes, maxDepth, maxElements, maxAttributes);
    if (s.nextElement() != QXmlStreamReader::StartElement)
        s.fail(QStringLiteral("no root element"));
    auto root = s.readElement();
    s.finish();
    return root;
}

} // namespace soap
