#pragma once

#include "platform/soap/XmlTree.h"
#include "registers/IszrModel.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

namespace iszrtest {

// Namespaces as the service's schemas name them.
inline const QString kAbs = QStringLiteral("urn:cz:isvs:iszr:schemas:IszrAbstract:v1");
inline const QString kReg = QStringLiteral("urn:cz:isvs:reg:schemas:RegTypy:v1");
inline const QString kRuiana = QStringLiteral("urn:cz:isvs:ruian:schemas:CtiAdresa:v1");
inline const QString kRuianb = QStringLiteral("urn:cz:isvs:ruian:schemas:BaseTypy:v1");
inline const QString kRuianc = QStringLiteral("urn:cz:isvs:ruian:schemas:CommonTypy:v1");
inline const QString kXop = QStringLiteral("http://www.w3.org/2004/08/xop/include");
inline const QString kSoap11 = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
inline const QString kSoap12 = QStringLiteral("http://www.w3.org/2003/05/soap-envelope");
inline const QString kRpp = QStringLiteral("urn:cz:isvs:rpp:schemas:RppTypy:v1");
inline const QString kRppd = QStringLiteral("urn:cz:isvs:rpp:schemas:RppDotazyData:v1");
inline const QString kRppdt = QStringLiteral("urn:cz:isvs:rpp:schemas:RppDotazyTypy:v1");
inline const QString kRppe = QStringLiteral("urn:cz:isvs:rpp:schemas:RppEditaceTypy:v1");
inline const QString kRob = QStringLiteral("urn:cz:isvs:rob:schemas:RobTypy:v1");
inline const QString kRobd = QStringLiteral("urn:cz:isvs:rob:schemas:RobDotazyData:v1");
inline const QString kOrg = QStringLiteral("urn:cz:isvs:org:schemas:OrgTypy:v1");
inline const QString kOrgr = QStringLiteral("urn:cz:isvs:org:schemas:OrgRozhrani:v1");
inline const QString kRuianr = QStringLiteral("urn:cz:isvs:ruian:schemas:CtiProRob:v1");
inline const QString kRos = QStringLiteral("urn:cz:isvs:ros:schemas:RosTypy:v2");
inline const QString kRosd = QStringLiteral("urn:cz:isvs:ros:schemas:RosDotazyData:v2");
inline const QString kRosdt = QStringLiteral("urn:cz:isvs:ros:schemas:RosDotazyTypy:v1");
inline const QString kRose = QStringLiteral("urn:cz:isvs:ros:schemas:RosEditaceTypy:v1");
QString op(const QString &operation);
QString svc(const QString &operation);

// A test whose modules are registered.
class RegisteredModules : public ::testing::Test {
protected:
    void SetUp() override;
};

// Declarations of the prefixes abs, reg, rpp, rppd, rppdt, rppe, rob, robd, org, orgr, ruianr, ros,
// rosd, rosdt, rose and xsi, for hand-written answers.
QString registerPrefixes();

// An answer header with result OK.
QString answerHeaderOk();

// "XmlName@namespace" of a registered class, empty when it is not registered.
QString xmlNameOf(const soap::TypeInfo &type);

// A SOAP 1.1 envelope around a body.
QByteArray envelope11(const QString &body);

// The request header every test request carries (the fixed values the golden files hold).
std::unique_ptr<uProxyCommon::ZadostInfoIszrType> requestHeader();

// Compares two documents by namespace and local name of every element and attribute, attribute
// values and trimmed text; prefixes and declarations do not matter. Empty when equal.
QString xmlDifference(const QByteArray &expected, const QByteArray &actual);

// The tests folder: KVOR_TEST_DATA, else the one this build was configured from.
QString testsRoot();
QByteArray readFixture(const QString &relativePath);

const soap::XmlElement *path(const soap::XmlElement *from, std::initializer_list<std::pair<QString, QString>> steps);

} // namespace iszrtest
