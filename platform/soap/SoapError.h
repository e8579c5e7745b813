#pragma once

#include "platform/core/Exception.h"

#include <QStringList>

namespace soap {

// An answer that cannot be read: not XML, hostile, or not the shape the registered types expect.
class SoapParseError : public Exception {
public:
    using Exception::Exception;
};

// A request that cannot be written: an unregistered type or a required value left empty.
class SoapWriteError : public Exception {
public:
    using Exception::Exception;
};

// The service answered with a SOAP fault.
class SoapFault : public Exception {
public:
    // detail: the fault's detail content as XML (its text when it holds no element);
    // subcodes: the SOAP 1.2 subcode values, outermost first.
    SoapFault(QString code, QString text, QString detail = {}, QStringList subcodes = {});
    const QString &faultCode() const noexcept { return fCode; }
    const QString &faultText() const noexcept { return fText; }
    const QString &faultDetail() const noexcept { return fDetail; }
    const QStringList &faultSubcodes() const noexcept { return fSubcodes; }

private:
    QString fCode;
    QString fText;
    QString fDetail;
    QStringList fSubcodes;
};

} // namespace soap
