#pragma once

// Reading back what a writer of XML wrote, through Qt's reader and through another conforming
// parser (python3's xml.etree), for tests that every character comes back as it was stored.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace testsupport {

// Values a reader changes unless the writer writes them as character references: CR (alone, in
// CR LF, doubled), LF, tab, blanks at either end, Czech text and the characters XML marks up.
const QStringList &xmlRoundTripValues();

// The text (character data of the element and all inside it) of every element of that local name,
// or the value of its attribute when attribute is given, in document order.
QStringList qtXmlValues(const QByteArray &xml, const QString &localName, const QString &attribute = QString());
// The same through python3's XML parser; nothing when python3 is not installed.
std::optional<QStringList> pythonXmlValues(const QByteArray &xml, const QString &localName, const QString &attribute = QString());

} // namespace testsupport
