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

std::unique_ptr<XmlElement> parseXml(const QByteArray &data, qsizetype maxBytes, int maxDepth);

} // namespace soap
