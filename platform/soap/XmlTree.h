#pragma once

// A small element tree read from untrusted XML: no DTD, no entities beyond the predefined ones,
// limited size and depth. Failures are SoapParseError.

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace soap {

struct XmlAttribute {
    QString ns;
    QString name;
    QString value;
};

struct XmlElement {
    QString ns;
    QString name;
    std::vector<XmlAttribute> attributes;
    QString text; // the element's own character data
    std::vector<std::unique_ptr<XmlElement>> children;

    const XmlAttribute *attribute(const QString &ns, const QString &name) const;
    const XmlElement *firstChild() const;
    const XmlElement *child(const QString &ns, const QString &name) const;
    bool isNil() const;
};

// maxElements bounds the tree's memory; maxAttributes bounds the attributes of one start tag,
// checked on the bytes before the stream reader sees them (its duplicate check is quadratic).
std::unique_ptr<XmlElement> parseXml(const QByteArray &data, qsizetype maxBytes, int maxDepth,
                                     qsizetype maxElements = 1'000'000, int maxAttributes = 256);

// Fails when a start tag of data has more than maxAttributes attributes (namespace declarations
// included). Comments, CDATA sections and processing instructions are skipped.
void checkAttributeCounts(const QByteArray &data, int maxAttributes);

} // namespace soap
