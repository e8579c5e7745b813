#pragma once

// Builds SOAP requests from remotable objects and reads answers into new objects, as the
// registries describe them. Envelopes carry personal data: nothing here logs them.

#include "platform/soap/Registry.h"
#include "platform/soap/Remotable.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace soap {

inline constexpr char16_t kSoap11Namespace[] = u"http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char16_t kSoap12Namespace[] = u"http://www.w3.org/2003/05/soap-envelope";
inline constexpr char16_t kSoap12Encoding[] = u"http://www.w3.org/2003/05/soap-encoding";
inline constexpr char16_t kSoapRpcNamespace[] = u"http://www.w3.org/2003/05/soap-rpc";
inline constexpr char16_t kXsiNamespace[] = u"http://www.w3.org/2001/XMLSchema-instance";
inline constexpr char16_t kXopNamespace[] = u"http://www.w3.org/2004/08/xop/include";

// Answers are outside input: their size and nesting are limited.
struct ReaderLimits {
    qsizetype maxBytes = 64 * 1024 * 1024;
    int maxDepth = 64;
    // 0: as many as maxBytes can hold, so that every answer within the size limit is read; the
    // objects read grow with the answer's bytes, so the size limit bounds the memory as well.
    qsizetype maxElements = 0;
    int maxAttributes = 256;           // per start tag
};

struct Request {
    QByteArray body;
    QByteArray contentType;
    QString soapAction;   // empty: none
    bool soap12 = false;
};

// Sends a request and returns the answer's bytes (an HTTP client, or a fake one in tests).
using Transport = std::function<QByteArray(const Request &)>;

Request buildRequest(const QString &interfaceName, const QString &method, const TRemotable &argument);

// The result object of the method, or nullptr for a procedure. Throws SoapFault for a fault and
// SoapParseError for anything that is not a well-formed answer of the registered shape.
std::unique_ptr<TRemotable> readResponse(const QString &interfaceName, const QString &method,
                                         const QByteArray &answer, const ReaderLimits &limits = {});

std::unique_ptr<TRemotable> invoke(const QString &interfaceName, const QString &method, const TRemotable &argument,
                                   const Transport &transport, const ReaderLimits &limits = {});

// One object as a standalone XML document, and back; the element takes the class's registered name.
QByteArray writeDocument(const TRemotable &object);
std::unique_ptr<TRemotable> readDocument(const TypeInfo &type, const QByteArray &xml,
                                         const ReaderLimits &limits = {});

} // namespace soap
