#include "TestModel.h"

#include "platform/soap/Envelope.h"
#include "platform/soap/SoapError.h"
#include "platform/soap/XmlTree.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <gtest/gtest.h>

using namespace soaptest;

namespace {

class Soap : public ::testing::Test {
protected:
    void SetUp() override { registerTestModel(); }
};

std::unique_ptr<Node> readNode(const QByteArray &xml)
{
    auto o = soap::readDocument(Node::staticType(), xml);
    return std::unique_ptr<Node>(static_cast<Node *>(o.release()));
}

QByteArray nodeDoc(const QString &inner, const QString &attrs = {})
{
    return QStringLiteral("<a:Node xmlns:a=\"urn:test:a\" xmlns:b=\"urn:test:b\" %1>%2</a:Node>")
        .arg(attrs, inner)
        .toUtf8();
}

const QString kMinimal = QStringLiteral("<a:Name>x</a:Name><a:Color>Red</a:Color><a:Head>h</a:Head>");

QString env11(const QString &body)
{
    return QStringLiteral("<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>%1</s:Body></s:Envelope>")
        .arg(body);
}

} // namespace

TEST_F(Soap, RoundTripKeepsEveryValueExactly)
{
    auto n = sampleNode();
    n->FBig = 9007199254740993LL; // 2^53 + 1: not representable as a double
    n->FBig_Specified = true;
    n->FFlag = true;
    n->FFlag_Specified = true;
    n->FData = QByteArray("\x00\x01\xfe\xff binary", 11);
    n->FData_Specified = true;
    n->FWhen = std::make_unique<soap::TXSDateTime>();
    n->FWhen->setContentText(QStringLiteral("2024-02-29T23:59:58.1234+02:00"));
    n->FWhen_Specified = true;
    n->FDay = std::make_unique<soap::TXSDate>();
    n->FDay->setContentText(QStringLiteral("2023-12-31Z"));
    n->FDay_Specified = true;
    n->FAmount = std::make_unique<soap::TXSDecimal>();
    n->FAmount->setValue(QStringLiteral("-12345678901234567890.000000000000000001"));
    n->FAmount_Specified = true;
    n->FColor = Color::Dark_Blue;
    n->FHead->Fcode = -7;
    n->FHead->Fcode_Specified = true;
    n->FRefd = std::make_unique<Leaf>();
    n->FRefd->FText = QStringLiteral("ref");
    n->FRefd_Specified = true;
    n->FChild = sampleNode();
    n->FChild_Specified = true;
    for (int i = 0; i < 3; ++i) {
        n->FLeaves.push_back(std::make_unique<Leaf>());
        n->FLeaves.back()->FText = QString::number(i);
    }
    n->FLeaves_Specified = true;
    n->FCodes = {QStringLiteral("A"), QString(), QStringLiteral(" spaced ")};
    n->FCodes_Specified = true;
    n->FColors = {Color::Green_Slash, Color::Red};
    n->FColors_Specified = true;

    const QByteArray xml = soap::writeDocument(*n);
    const auto r = readNode(xml);
    EXPECT_EQ(r->FName, n->FName);
    EXPECT_EQ(r->FBig, 9007199254740993LL);
    EXPECT_TRUE(r->FFlag && r->FFlag_Specified);
    EXPECT_EQ(r->FData, n->FData);
    EXPECT_EQ(r->FWhen->contentText(), QStringLiteral("2024-02-29T23:59:58.1234+02:00"));
    EXPECT_EQ(r->FWhen->time().msec(), 123);
    EXPECT_EQ(r->FWhen->utcOffsetMinutes(), 120);
    EXPECT_EQ(r->FDay->contentText(), QStringLiteral("2023-12-31Z"));
    EXPECT_EQ(r->FAmount->value(), QStringLiteral("-12345678901234567890.000000000000000001"));
    EXPECT_EQ(r->FColor, Color::Dark_Blue);
    EXPECT_EQ(r->FHead->Fcode, -7);
    EXPECT_EQ(r->FRefd->FText, QStringLiteral("ref"));
    ASSERT_TRUE(r->FChild);
    EXPECT_EQ(r->FChild->FName, n->FName);
    ASSERT_EQ(r->FLeaves.size(), 3u);
    EXPECT_EQ(r->FLeaves[2]->FText, QStringLiteral("2"));
    EXPECT_EQ(r->FCodes, n->FCodes);
    EXPECT_EQ(r->FColors, n->FColors);
    // Writing what was read gives the same document.
    EXPECT_EQ(soap::writeDocument(*r), xml);

    // Names and namespaces on the wire.
    const auto doc = soap::parseXml(xml, 1 << 20, 64);
    EXPECT_EQ(doc->ns, kNsA);
    EXPECT_EQ(doc->attribute({}, QStringLiteral("Flag"))->value, QStringLiteral("true"));
    EXPECT_EQ(doc->child(kNsA, QStringLiteral("Color"))->text, QStringLiteral("Dark Blue "));
    EXPECT_TRUE(doc->child(kNsRef, QStringLiteral("Refd")));
    const soap::XmlElement *codes = doc->child(kNsA, QStringLiteral("Codes"));
    ASSERT_TRUE(codes);
    ASSERT_EQ(codes->children.size(), 3u);
    EXPECT_EQ(codes->children[0]->name, QStringLiteral("Code"));
    EXPECT_EQ(doc->child(kNsA, QStringLiteral("Colors"))->children[0]->text, QStringLiteral("Green/Slash"));
    int leaves = 0;
    for (const auto &c : doc->children)
        leaves += c->name == QLatin1String("Leaves");
    EXPECT_EQ(leaves, 3);
}

TEST_F(Soap, OptionalElementsFollowTheirSpecifiedFlags)
{
    auto n = sampleNode();
    const auto bare = soap::parseXml(soap::writeDocument(*n), 1 << 20, 64);
    EXPECT_EQ(bare->children.size(), 3u); // Name, Color, Head only
    EXPECT_TRUE(bare->attributes.empty());

    // Assigning zero or an empty value still writes the element.
    n->FBig_Specified = true;
    n->FCodes_Specified = true;
    const auto set = soap::parseXml(soap::writeDocument(*n), 1 << 20, 64);
    ASSERT_TRUE(set->child(kNsA, QStringLiteral("Big")));
    EXPECT_EQ(set->child(kNsA, QStringLiteral("Big"))->text, QStringLiteral("0"));
    ASSERT_TRUE(set->child(kNsA, QStringLiteral("Codes")));
    EXPECT_TRUE(set->child(kNsA, QStringLiteral("Codes"))->children.empty());

    const auto r = readNode(nodeDoc(kMinimal));
    EXPECT_FALSE(r->FBig_Specified);
    EXPECT_FALSE(r->FWhen_Specified);
    EXPECT_FALSE(r->FWhen);
    EXPECT_FALSE(r->FLeaves_Specified);
    EXPECT_TRUE(r->FLeaves.empty());
    EXPECT_FALSE(r->FHead->Fcode_Specified);

    const auto withEmpty = readNode(nodeDoc(kMinimal + QStringLiteral("<a:Codes/><a:Child xsi:nil=\"true\" "
                                                                      "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>")));
    EXPECT_TRUE(withEmpty->FCodes_Specified);
    EXPECT_TRUE(withEmpty->FCodes.empty());
    EXPECT_TRUE(withEmpty->FChild_Specified);
    EXPECT_FALSE(withEmpty->FChild);
}

TEST_F(Soap, NillableObjectIsWrittenNilAndRequiredObjectsMustBeSet)
{
    auto n = sampleNode();
    n->FChild_Specified = true; // set, but to nothing
    const auto doc = soap::parseXml(soap::writeDocument(*n), 1 << 20, 64);
    const soap::XmlElement *child = doc->child(kNsA, QStringLiteral("Child"));
    ASSERT_TRUE(child);
    EXPECT_TRUE(child->isNil());

    struct Case {
        const char *what;
        void (*spoil)(Node &);
        const char *path;
    } cases[] = {
        {"missing required object", [](Node &x) { x.FHead.reset(); }, "Node/Head"},
        {"unset enumeration", [](Node &x) { x.FColor = static_cast<Color>(-1); }, "Node/Color"},
        {"empty list item", [](Node &x) { x.FLeaves.emplace_back(); x.FLeaves_Specified = true; }, "Node/Leaves[0]"},
        {"nested required object", [](Node &x) { x.FChild = sampleNode(); x.FChild->FHead.reset(); x.FChild_Specified = true; },
         "Node/Child/Head"},
        {"optional object set to nothing",
         [](Node &x) { x.FRefd_Specified = true; }, "Node/Refd"},
    };
    for (const Case &c : cases) {
        auto x = sampleNode();
        c.spoil(*x);
        try {
            soap::writeDocument(*x);
            ADD_FAILURE() << c.what << ": written";
        } catch (const soap::SoapWriteError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.path))) << c.what << ": " << e.what();
        }
    }
}

TEST_F(Soap, MalformedValuesAreParseErrors)
{
    const struct {
        const char *what;
        QString inner;
        QString attrs;
    } cases[] = {
        {"missing required element", QStringLiteral("<a:Name>x</a:Name><a:Color>Red</a:Color>"), {}},
        {"required element in another namespace", QStringLiteral("<a:Name>x</a:Name><a:Color>Red</a:Color><b:Head>h</b:Head>"), {}},
        {"unknown enumeration text", QStringLiteral("<a:Name>x</a:Name><a:Color>Blue</a:Color><a:Head>h</a:Head>"), {}},
        {"enumeration identifier instead of its wire text", QStringLiteral("<a:Name>x</a:Name><a:Color>Dark_Blue</a:Color><a:Head>h</a:Head>"), {}},
        {"enumeration text without its trailing blank", QStringLiteral("<a:Name>x</a:Name><a:Color>Dark Blue</a:Color><a:Head>h</a:Head>"), {}},
        {"not a number", kMinimal + QStringLiteral("<a:Big>12a</a:Big>"), {}},
        {"int64 overflow", kMinimal + QStringLiteral("<a:Big>9223372036854775808</a:Big>"), {}},
        {"int32 overflow", QStringLiteral("<a:Name>x</a:Name><a:Color>Red</a:Color><a:Head code=\"2147483648\">h</a:Head>"), {}},
        {"bad Boolean", kMinimal, QStringLiteral("Flag=\"yes\"")},
        {"bad base64", kMinimal + QStringLiteral("<a:Data>@@@@</a:Data>"), {}},
        {"bad date-time", kMinimal + QStringLiteral("<a:When>2024-02-30T10:00:00</a:When>"), {}},
        {"bad zone", kMinimal + QStringLiteral("<a:When>2024-02-10T10:00:00+15:00</a:When>"), {}},
        {"bad date", kMinimal + QStringLiteral("<a:Day>31.12.2023</a:Day>"), {}},
        {"bad decimal", kMinimal + QStringLiteral("<a:Amount>1e5</a:Amount>"), {}},
        {"repeated single element", kMinimal + QStringLiteral("<a:Big>1</a:Big><a:Big>2</a:Big>"), {}},
        {"nil list item", kMinimal + QStringLiteral("<a:Leaves xsi:nil=\"true\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"/>"), {}},
    };
    for (const auto &c : cases)
        EXPECT_THROW(readNode(nodeDoc(c.inner, c.attrs)), soap::SoapParseError) << c.what;
    // The message names the place, never the value (answers carry personal data).
    try {
        readNode(nodeDoc(kMinimal + QStringLiteral("<a:Data>Jan Novák</a:Data>")));
        ADD_FAILURE() << "read";
    } catch (const soap::SoapParseError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("Node/Data"))) << e.what();
        EXPECT_FALSE(e.message().contains(QStringLiteral("Novák"))) << e.what();
    }
    // Whitespace around numbers and leading signs are fine; unknown elements are skipped.
    const auto ok = readNode(nodeDoc(kMinimal + QStringLiteral("<a:Big> +42 </a:Big><a:Unknown><x/></a:Unknown>")));
    EXPECT_EQ(ok->FBig, 42);
}

TEST_F(Soap, HostileInputIsRefused)
{
    const QByteArray deep = QByteArray("<a>").repeated(200) + QByteArray("</a>").repeated(200);
    const struct {
        const char *what;
        QByteArray xml;
    } cases[] = {
        {"internal entity", "<!DOCTYPE a [<!ENTITY x \"yyyy\">]><a:Node xmlns:a=\"urn:test:a\"><a:Name>&x;</a:Name></a:Node>"},
        {"external entity", "<!DOCTYPE a [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><a:Node xmlns:a=\"urn:test:a\">&x;</a:Node>"},
        {"undeclared entity", "<a:Node xmlns:a=\"urn:test:a\"><a:Name>&x;</a:Name></a:Node>"},
        {"deep nesting", deep},
        {"not XML", "HTTP/1.1 500 oops"},
        {"truncated", "<a:Node xmlns:a=\"urn:test:a\"><a:Name>x"},
        {"empty", ""},
        {"wrong root", "<a:Other xmlns:a=\"urn:test:a\"/>"},
    };
    for (const auto &c : cases)
        EXPECT_THROW(readNode(c.xml), soap::SoapParseError) << c.what;

    soap::ReaderLimits small;
    small.maxBytes = 64;
    EXPECT_THROW(soap::readDocument(Node::staticType(), nodeDoc(kMinimal), small), soap::SoapParseError);
    small.maxBytes = 1 << 20;
    small.maxDepth = 1;
    EXPECT_THROW(soap::readDocument(Node::staticType(), nodeDoc(kMinimal), small), soap::SoapParseError);
}

TEST_F(Soap, DerivedClassKeepsInheritedElementsInTheBaseNamespace)
{
    Derived d;
    d.FName = QStringLiteral("n");
    d.FColor = Color::Red;
    d.FHead = std::make_unique<Leaf>();
    d.FExtra = QStringLiteral("e");
    d.FExtra_Specified = true;
    const QByteArray xml = soap::writeDocument(d);
    const auto doc = soap::parseXml(xml, 1 << 20, 64);
    EXPECT_EQ(doc->ns, kNsB);
    EXPECT_EQ(doc->name, QStringLiteral("Derived"));
    ASSERT_EQ(doc->children.size(), 4u);
    EXPECT_EQ(doc->children[0]->ns, kNsA);   // Name, declared by Node
    EXPECT_EQ(doc->children[3]->ns, kNsB);   // Extra, declared by Derived
    EXPECT_EQ(doc->children[3]->name, QStringLiteral("Extra"));
    auto r = soap::readDocument(Derived::staticType(), xml);
    EXPECT_EQ(static_cast<Derived &>(*r).FExtra, QStringLiteral("e"));
}

TEST_F(Soap, RequestsFollowTheInterfaceStyle)
{
    auto n = sampleNode();
    const soap::Request lit = soap::buildRequest(QStringLiteral("TestPort"), QStringLiteral("Get"), *n);
    EXPECT_FALSE(lit.soap12);
    EXPECT_EQ(lit.soapAction, QStringLiteral("Get"));
    EXPECT_EQ(lit.contentType, QByteArray("text/xml; charset=utf-8"));
    auto env = soap::parseXml(lit.body, 1 << 20, 64);
    EXPECT_EQ(env->ns, QString::fromUtf16(soap::kSoap11Namespace));
    const soap::XmlElement *body = env->child(env->ns, QStringLiteral("Body"));
    ASSERT_TRUE(body && body->firstChild());
    EXPECT_EQ(body->firstChild()->name, QStringLiteral("Node"));
    EXPECT_EQ(body->firstChild()->ns, kNsA);

    const soap::Request rpc = soap::buildRequest(QStringLiteral("TestRpc"), QStringLiteral("Get"), *n);
    EXPECT_TRUE(rpc.soap12);
    EXPECT_TRUE(rpc.soapAction.isEmpty());
    EXPECT_EQ(rpc.contentType, QByteArray("application/soap+xml; charset=utf-8"));
    env = soap::parseXml(rpc.body, 1 << 20, 64);
    EXPECT_EQ(env->ns, QString::fromUtf16(soap::kSoap12Namespace));
    const soap::XmlElement *method = env->child(env->ns, QStringLiteral("Body"))->firstChild();
    ASSERT_TRUE(method);
    EXPECT_EQ(method->name, QStringLiteral("Get"));
    EXPECT_EQ(method->ns, kService);
    EXPECT_EQ(method->attribute(env->ns, QStringLiteral("encodingStyle"))->value,
              QString::fromUtf16(soap::kSoap12Encoding));
    ASSERT_TRUE(method->firstChild());
    EXPECT_EQ(method->firstChild()->name, QStringLiteral("parametry"));
    EXPECT_TRUE(method->firstChild()->child(kNsA, QStringLiteral("Name")));

    const soap::Request doc = soap::buildRequest(QStringLiteral("TestDoc"), QStringLiteral("Delete"), *n);
    env = soap::parseXml(doc.body, 1 << 20, 64);
    method = env->child(env->ns, QStringLiteral("Body"))->firstChild();
    EXPECT_EQ(method->name, QStringLiteral("Delete"));
    EXPECT_EQ(method->ns, QStringLiteral("urn:test:req"));
    EXPECT_EQ(method->firstChild()->name, QStringLiteral("Zadost"));

    // The argument must be of the method's class.
    Leaf wrong;
    EXPECT_THROW(soap::buildRequest(QStringLiteral("TestPort"), QStringLiteral("Get"), wrong), soap::SoapWriteError);
}

TEST_F(Soap, AnswersAreReadInBothRpcAndLiteralForm)
{
    const QString node = QStringLiteral("<a:Node xmlns:a=\"urn:test:a\">%1</a:Node>").arg(kMinimal);
    auto lit = soap::readResponse(QStringLiteral("TestPort"), QStringLiteral("Get"), env11(node).toUtf8());
    EXPECT_EQ(static_cast<Node &>(*lit).FName, QStringLiteral("x"));

    const QString rpc = QStringLiteral(
        "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body>"
        "<m:GetResponse xmlns:m=\"urn:test:service\"><return xmlns:a=\"urn:test:a\">%1</return></m:GetResponse>"
        "</e:Body></e:Envelope>").arg(kMinimal);
    auto r1 = soap::readResponse(QStringLiteral("TestRpc"), QStringLiteral("Get"), rpc.toUtf8());
    EXPECT_EQ(static_cast<Node &>(*r1).FName, QStringLiteral("x"));
    auto r2 = soap::readResponse(QStringLiteral("TestRpc"), QStringLiteral("Get"), env11(node).toUtf8());
    EXPECT_EQ(static_cast<Node &>(*r2).FName, QStringLiteral("x"));

    // A literal interface does not take a wrapped answer, and no answer element is a parse error.
    EXPECT_THROW(soap::readResponse(QStringLiteral("TestPort"), QStringLiteral("Get"), rpc.toUtf8()), soap::SoapParseError);
    EXPECT_THROW(soap::readResponse(QStringLiteral("TestPort"), QStringLiteral("Get"), env11({}).toUtf8()), soap::SoapParseError);
    EXPECT_THROW(soap::readResponse(QStringLiteral("TestPort"), QStringLiteral("Get"), node.toUtf8()), soap::SoapParseError);
    // A procedure reads an empty body or its empty response wrapper as nothing.
    EXPECT_EQ(soap::readResponse(QStringLiteral("TestDoc"), QStringLiteral("Delete"), env11({}).toUtf8()), nullptr);
    EXPECT_EQ(soap::readResponse(QStringLiteral("TestDoc"), QStringLiteral("Delete"),
                                 env11(QStringLiteral("<r:DeleteResponse xmlns:r=\"urn:test:req\"/>")).toUtf8()),
              nullptr);
}

TEST_F(Soap, FaultsRaiseTheirCodeAndText)
{
    const QByteArray f11 = env11(QStringLiteral("<s:Fault><faultcode>s:Server</faultcode><faultstring>Neplatný "
                                                "certifikát</faultstring><detail>d</detail></s:Fault>")).toUtf8();
    const QByteArray f12 = QByteArray(
        "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><e:Fault>"
        "<e:Code><e:Value>e:Sender</e:Value></e:Code><e:Reason><e:Text xml:lang=\"cs\">Chyba</e:Text></e:Reason>"
        "</e:Fault></e:Body></e:Envelope>");
    const struct {
        QString port, method;
        QByteArray answer;
        QString code, text;
    } cases[] = {
        {QStringLiteral("TestPort"), QStringLiteral("Get"), f11, QStringLiteral("s:Server"), QStringLiteral("Neplatný certifikát")},
        {QStringLiteral("TestRpc"), QStringLiteral("Get"), f12, QStringLiteral("e:Sender"), QStringLiteral("Chyba")},
        {QStringLiteral("TestDoc"), QStringLiteral("Delete"), f11, QStringLiteral("s:Server"), QStringLiteral("Neplatný certifikát")},
    };
    for (const auto &c : cases) {
        try {
            soap::readResponse(c.port, c.method, c.answer);
            ADD_FAILURE() << qPrintable(c.port) << ": no fault raised";
        } catch (const soap::SoapFault &e) {
            EXPECT_EQ(e.faultCode(), c.code);
            EXPECT_EQ(e.faultText(), c.text);
            EXPECT_TRUE(e.message().contains(c.text));
        }
    }
}

TEST_F(Soap, InvokeSendsTheRequestThroughTheTransport)
{
    auto n = sampleNode();
    soap::Request seen;
    auto r = soap::invoke(QStringLiteral("TestPort"), QStringLiteral("Get"), *n, [&](const soap::Request &req) {
        seen = req;
        return env11(QStringLiteral("<a:Node xmlns:a=\"urn:test:a\">%1</a:Node>").arg(kMinimal)).toUtf8();
    });
    EXPECT_EQ(seen.soapAction, QStringLiteral("Get"));
    EXPECT_TRUE(seen.body.contains("Node"));
    EXPECT_EQ(static_cast<Node &>(*r).FHead->FText, QStringLiteral("h"));
}

TEST(SoapValues, DateTimeTextsReadBackAsWritten)
{
    const char *texts[] = {"2024-01-01T00:00:00", "1999-12-31T23:59:59Z", "2024-06-30T12:00:00.5-09:30",
                           "2024-06-30T12:00:00.000+00:00", "2000-02-29T01:02:03.999999999+14:00"};
    for (const char *t : texts) {
        soap::TXSDateTime d;
        d.setContentText(QString::fromLatin1(t));
        EXPECT_EQ(d.contentText(), QString::fromLatin1(t));
    }
    soap::TXSDateTime d;
    d.setDateTime(QDate(2024, 3, 1), QTime(8, 5, 7, 42), -60);
    EXPECT_EQ(d.contentText(), QStringLiteral("2024-03-01T08:05:07.042-01:00"));
    EXPECT_THROW(d.setContentText(QStringLiteral("2024-03-01 08:05:07")), EConvertError);
    EXPECT_EQ(d.contentText(), QStringLiteral("2024-03-01T08:05:07.042-01:00")); // unchanged after a failure
}

TEST_F(Soap, FloodsOfElementsAndAttributesAreParseErrors)
{
    // 80,000 attributes in one start tag: refused by the byte scan before the stream reader's
    // quadratic duplicate check runs.
    QByteArray attrs;
    for (int i = 0; i < 80000; ++i)
        attrs += " x" + QByteArray::number(i) + "=\"\"";
    EXPECT_THROW(readNode("<a:Node xmlns:a=\"urn:test:a\"" + attrs + "/>"), soap::SoapParseError);
    // Quoted '=' and '>' and markup in comments, CDATA and instructions do not count.
    QByteArray quiet = "<?pi a=b c=d?><!-- " + QByteArray(" x=y").repeated(300) + " -->";
    const QByteArray ok = quiet + nodeDoc(kMinimal + QStringLiteral("<a:Codes><a:Code><![CDATA[") +
                                          QString(QStringLiteral("p=q ")).repeated(300) +
                                          QStringLiteral("]]></a:Code></a:Codes>"),
                                          QStringLiteral("Flag=\"%1\"").arg(QStringLiteral("true")));
    EXPECT_NO_THROW(readNode(ok));

    soap::ReaderLimits limits;
    limits.maxElements = 1000;
    const QString many = QStringLiteral("<a:Unknown/>").repeated(1000);
    EXPECT_THROW(soap::readDocument(Node::staticType(), nodeDoc(kMinimal + many), limits), soap::SoapParseError);
    limits.maxElements = 1010;
    EXPECT_NO_THROW(soap::readDocument(Node::staticType(), nodeDoc(kMinimal + many), limits));
    limits.maxAttributes = 2;
    EXPECT_THROW(soap::readDocument(Node::staticType(), nodeDoc(kMinimal, QStringLiteral("p=\"1\" q=\"2\"")), limits),
                 soap::SoapParseError);
}

TEST_F(Soap, KnownElementInAnotherNamespaceAndMixedContentAreParseErrors)
{
    const struct {
        const char *what;
        QString inner;
    } cases[] = {
        {"optional element in another namespace", kMinimal + QStringLiteral("<b:Big>1</b:Big>")},
        {"list item in another namespace", kMinimal + QStringLiteral("<b:Leaves>x</b:Leaves>")},
        {"mixed content in a number", kMinimal + QStringLiteral("<a:Big>55<a:x/>4782</a:Big>")},
        {"element inside a text property", QStringLiteral("<a:Name>x</a:Name><a:Color>Red</a:Color><a:Head>h<a:y/></a:Head>")},
        {"element inside a date", kMinimal + QStringLiteral("<a:Day>2024-01-01<a:z/></a:Day>")},
        {"element inside a string array item", kMinimal + QStringLiteral("<a:Codes><a:Code>A<a:b/>B</a:Code></a:Codes>")},
    };
    for (const auto &c : cases)
        EXPECT_THROW(readNode(nodeDoc(c.inner)), soap::SoapParseError) << c.what;
    // Comments inside a value are not content; unknown names in any namespace are still skipped.
    const auto n = readNode(nodeDoc(kMinimal + QStringLiteral("<a:Big>55<!-- c -->4782</a:Big><b:Other>1</b:Other>")));
    EXPECT_EQ(n->FBig, 554782);
}

TEST_F(Soap, FaultsKeepTheServiceDetail)
{
    const QByteArray f11 = env11(QStringLiteral(
        "<s:Fault><s:faultcode>s:Client</s:faultcode><s:faultstring>Zadost odmitnuta</s:faultstring>"
        "<detail><k:Chyba xmlns:k=\"urn:test:k\"><k:Kod>E042</k:Kod></k:Chyba></detail></s:Fault>")).toUtf8();
    try {
        soap::readResponse(QStringLiteral("TestPort"), QStringLiteral("Get"), f11);
        ADD_FAILURE() << "no fault";
    } catch (const soap::SoapFault &e) {
        EXPECT_EQ(e.faultCode(), QStringLiteral("s:Client"));
        EXPECT_EQ(e.faultText(), QStringLiteral("Zadost odmitnuta"));
        EXPECT_TRUE(e.faultDetail().contains(QLatin1String("E042"))) << qPrintable(e.faultDetail());
        EXPECT_TRUE(e.faultDetail().contains(QLatin1String("Kod"))) << qPrintable(e.faultDetail());
    }
    const QByteArray f12(
        "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><e:Fault>"
        "<e:Code><e:Value>e:Receiver</e:Value><e:Subcode><e:Value>m:Prekroceno</e:Value>"
        "<e:Subcode><e:Value>m:Cas</e:Value></e:Subcode></e:Subcode></e:Code>"
        "<e:Reason><e:Text xml:lang=\"cs\">Chyba</e:Text></e:Reason>"
        "<e:Detail><m:Kod xmlns:m=\"urn:test:m\">77</m:Kod></e:Detail></e:Fault></e:Body></e:Envelope>");
    try {
        soap::readResponse(QStringLiteral("TestRpc"), QStringLiteral("Get"), f12);
        ADD_FAILURE() << "no fault";
    } catch (const soap::SoapFault &e) {
        EXPECT_EQ(e.faultCode(), QStringLiteral("e:Receiver"));
        EXPECT_EQ(e.faultSubcodes(), QStringList({QStringLiteral("m:Prekroceno"), QStringLiteral("m:Cas")}));
        EXPECT_TRUE(e.faultDetail().contains(QLatin1String(">77<"))) << qPrintable(e.faultDetail());
    }
}

TEST_F(Soap, WriterRefusesWhatXmlCannotCarry)
{
    const struct {
        const char *what;
        QString text;
    } bad[] = {
        {"control character", QStringLiteral("A\x01")},
        {"vertical tab", QStringLiteral("A\vB")},
        {"U+FFFF", QString(QChar(0xFFFF))},
        {"lone surrogate", QString(QChar(0xD800)) + QLatin1Char('x')},
    };
    for (const auto &c : bad) {
        auto n = sampleNode();
        n->FName = c.text;
        try {
            soap::writeDocument(*n);
            ADD_FAILURE() << c.what << ": written";
        } catch (const soap::SoapWriteError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("Node/Name"))) << c.what << ": " << e.what();
        }
    }
    // A carriage return survives the trip; so do tabs, line feeds and characters beyond the BMP.
    auto n = sampleNode();
    n->FName = QStringLiteral("a\r\nb\rc\td ") + QString::fromUcs4(U"\U0001F600");
    n->FCodes = {QStringLiteral("\r")};
    n->FCodes_Specified = true;
    const QByteArray xml = soap::writeDocument(*n);
    EXPECT_TRUE(xml.contains("&#13;")) << xml.constData();
    const auto r = readNode(xml);
    EXPECT_EQ(r->FName, n->FName);
    EXPECT_EQ(r->FCodes, n->FCodes);
}

TEST_F(Soap, UnsetDateAndDateTimeAreWriteErrorsNamingTheirPath)
{
    auto n = sampleNode();
    n->FWhen = std::make_unique<soap::TXSDateTime>();
    n->FWhen_Specified = true;
    try {
        soap::writeDocument(*n);
        ADD_FAILURE() << "written";
    } catch (const soap::SoapWriteError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("Node/When"))) << e.what();
    }
    n = sampleNode();
    n->FDay = std::make_unique<soap::TXSDate>();
    n->FDay_Specified = true;
    EXPECT_THROW(soap::writeDocument(*n), soap::SoapWriteError);
    n->FDay->setDate(QDate(2024, 2, 29));
    EXPECT_NO_THROW(soap::writeDocument(*n));
}

TEST(SoapValues, MalformedDateTimeTextsAreRefused)
{
    const char16_t *const bad[] = {u"2024-01-01T00:00:00.", u"2024-01-01T00:00:00.1234567890", u"2024-01-01T00:00:00+0100",
                                   u"2024-01-01T00:00:00+01:00Z", u"2024-01-01 00:00:00", u"2024-1-01T00:00:00",
                                   u"\u0662\u0660\u0662\u0664-01-01T00:00:00", u"2024-02-30T00:00:00", u"2024-01-01T24:00:00",
                                   u"2024-01-01T00:00:00+14:30", u"2024-01-01T00:00", u""};
    for (const char16_t *t : bad) {
        soap::TXSDateTime d;
        EXPECT_THROW(d.setContentText(QString::fromUtf16(t)), EConvertError) << QString::fromUtf16(t).toStdString();
    }
    soap::TXSDateTime d;
    d.setContentText(QStringLiteral("  2024-01-01T00:00:00.000000001-14:00 "));
    EXPECT_EQ(d.contentText(), QStringLiteral("2024-01-01T00:00:00.000000001-14:00"));
}

namespace {

// xml (written as UTF-8) in another encoding, with or without a byte-order mark.
QByteArray encoded(const QString &xml, QStringConverter::Encoding encoding, bool bom)
{
    QStringEncoder encode(encoding, bom ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
    return encode(xml);
}

const struct {
    const char *name;
    QStringConverter::Encoding encoding;
    bool bom;
    const char *declared;
} kEncodings[] = {
    {"UTF-8", QStringConverter::Utf8, false, "UTF-8"},
    {"UTF-8 with mark", QStringConverter::Utf8, true, nullptr},
    {"UTF-16LE with mark", QStringConverter::Utf16LE, true, "UTF-16"},
    {"UTF-16BE with mark", QStringConverter::Utf16BE, true, "UTF-16"},
    {"UTF-16LE without mark", QStringConverter::Utf16LE, false, nullptr},
    {"UTF-16BE without mark", QStringConverter::Utf16BE, false, "utf-16"},
};

QString declared(const char *encoding, const QString &doc)
{
    return encoding ? QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(QLatin1String(encoding)) + doc : doc;
}

} // namespace

TEST_F(Soap, EveryAcceptedEncodingReadsAlikeAndKeepsTheAttributeLimit)
{
    // U+0122 and U+2722 hold the byte of a quote; U+3D3D the bytes of '='.
    const QString tricky = QString::fromUtf16(u"Ģ✢㴽");
    QString flood;
    for (int i = 0; i < 300; ++i)
        flood += QStringLiteral(" x%1=\"\"").arg(i);
    const QString hostile = QStringLiteral("<a:Node xmlns:a=\"urn:test:a\" t=\"%1\"%2>%3</a:Node>").arg(tricky, flood, kMinimal);
    const QString good = QStringLiteral("<a:Node xmlns:a=\"urn:test:a\" Flag=\"true\" t=\"%1\"><a:Name>%1</a:Name>"
                                        "<a:Color>Red</a:Color><a:Head code=\"7\">h</a:Head></a:Node>").arg(tricky);
    QString firstError;
    for (const auto &e : kEncodings) {
        const auto r = readNode(encoded(declared(e.declared, good), e.encoding, e.bom));
        EXPECT_EQ(r->FName, tricky) << e.name;
        EXPECT_TRUE(r->FFlag) << e.name;
        EXPECT_EQ(r->FHead->Fcode, 7) << e.name;
        try {
            readNode(encoded(declared(e.declared, hostile), e.encoding, e.bom));
            ADD_FAILURE() << e.name << ": the flood of attributes was read";
        } catch (const soap::SoapParseError &x) {
            if (firstError.isEmpty())
                firstError = x.message();
            EXPECT_EQ(x.message(), firstError) << e.name;
            EXPECT_TRUE(x.message().contains(QLatin1String("256 attributes"))) << e.name << ": " << x.what();
        }
    }
}

TEST_F(Soap, OtherEncodingsAreRefusedByName)
{
    const QString doc = QStringLiteral("<a:Node xmlns:a=\"urn:test:a\">%1</a:Node>").arg(kMinimal);
    const struct {
        const char *what;
        QByteArray bytes;
        const char *named;
    } cases[] = {
        {"UTF-32LE with mark", encoded(doc, QStringConverter::Utf32LE, true), "UTF-32"},
        {"UTF-32BE with mark", encoded(doc, QStringConverter::Utf32BE, true), "UTF-32"},
        {"UTF-32LE without mark", encoded(doc, QStringConverter::Utf32LE, false), "UTF-32"},
        {"UTF-32BE without mark", encoded(doc, QStringConverter::Utf32BE, false), "UTF-32"},
        {"Latin-2 declared", "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>" + doc.toLatin1(), "ISO-8859-2"},
        {"UTF-16 declared over 8-bit text", "<?xml version='1.0' encoding='UTF-16'?>" + doc.toLatin1(), "UTF-16"},
        {"UTF-8 declared over UTF-16 text",
         encoded(declared("UTF-8", doc), QStringConverter::Utf16LE, true), "UTF-8"},
    };
    for (const auto &c : cases) {
        try {
            readNode(c.bytes);
            ADD_FAILURE() << c.what << ": read";
        } catch (const soap::SoapParseError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String("encoding"))) << c.what << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String(c.named))) << c.what << ": " << e.what();
        }
    }
    // Text that is not UTF-16 at all: a lone surrogate, or half a character at the end.
    QByteArray lone = encoded(doc, QStringConverter::Utf16LE, true);
    lone.insert(lone.indexOf(QByteArray("x\0", 2)), QByteArray("\x00\xD8", 2));
    EXPECT_THROW(readNode(lone), soap::SoapParseError);
    EXPECT_THROW(readNode(encoded(doc, QStringConverter::Utf16BE, true) + '\0'), soap::SoapParseError);
}

TEST_F(Soap, ListWrapperHoldsOnlyItsItems)
{
    const struct {
        const char *what;
        QString inner;
        const char *named;
    } cases[] = {
        {"item of another name", QStringLiteral("<a:Codes><a:Code>A</a:Code><a:Kod>B</a:Kod></a:Codes>"), "}Kod"},
        {"item in another namespace", QStringLiteral("<a:Codes><b:Code>A</b:Code></a:Codes>"), "{urn:test:b}Code"},
        {"only foreign items", QStringLiteral("<a:Colors><a:Color>Red</a:Color></a:Colors>"), "}Color"},
        {"text beside the items", QStringLiteral("<a:Codes>A<a:Code>B</a:Code></a:Codes>"), "Node/Codes"},
    };
    for (const auto &c : cases) {
        try {
            const auto n = readNode(nodeDoc(kMinimal + c.inner));
            ADD_FAILURE() << c.what << ": read with " << n->FCodes.size() << " items";
        } catch (const soap::SoapParseError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.named))) << c.what << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String("Node/C"))) << c.what << ": " << e.what();
        }
    }
    // Blanks between the items are layout.
    const auto n = readNode(nodeDoc(kMinimal + QStringLiteral("<a:Codes>\n  <a:Code>A</a:Code>\n  <a:Code/>\n</a:Codes>")));
    EXPECT_EQ(n->FCodes, std::vector<QString>({QStringLiteral("A"), QString()}));
}

TEST_F(Soap, KnownAttributeInAnotherNamespaceIsAParseError)
{
    const struct {
        const char *what;
        QString inner;
        QString attrs;
        const char *named;
    } cases[] = {
        {"optional attribute qualified", kMinimal, QStringLiteral("b:Flag=\"true\""), "Node/@Flag"},
        {"optional attribute of a text element qualified",
         QStringLiteral("<a:Name>x</a:Name><a:Color>Red</a:Color><a:Head b:code=\"1\">h</a:Head>"), {}, "Node/Head/@code"},
        {"both forms", kMinimal, QStringLiteral("Flag=\"true\" a:Flag=\"false\""), "Node/@Flag"},
    };
    for (const auto &c : cases) {
        try {
            readNode(nodeDoc(c.inner, c.attrs));
            ADD_FAILURE() << c.what << ": read";
        } catch (const soap::SoapParseError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.named))) << c.what << ": " << e.what();
            EXPECT_TRUE(e.message().contains(QLatin1String("namespace"))) << c.what << ": " << e.what();
        }
    }
    // Attributes the model does not know are passed over in any namespace.
    EXPECT_NO_THROW(readNode(nodeDoc(kMinimal, QStringLiteral("b:Other=\"1\" Other2=\"2\""))));
}

TEST_F(Soap, EveryAnswerWithinTheSizeLimitIsRead)
{
    // More elements than the old fixed limit of a million, in far fewer bytes than the size limit.
    const int items = 1'100'000;
    QByteArray doc = "<Node xmlns=\"urn:test:a\"><Name>x</Name><Color>Red</Color><Head>h</Head><Codes>";
    doc.reserve(doc.size() + items * 7 + 64);
    for (int i = 0; i < items; ++i)
        doc += "<Code/>";
    doc += "</Codes></Node>";
    const auto n = readNode(doc);
    EXPECT_EQ(n->FCodes.size(), std::size_t(items));

    // A caller's own lower limits still hold.
    soap::ReaderLimits limits;
    limits.maxElements = 1000;
    EXPECT_THROW(soap::readDocument(Node::staticType(), doc, limits), soap::SoapParseError);
    limits = {};
    limits.maxBytes = doc.size() - 1;
    EXPECT_THROW(soap::readDocument(Node::staticType(), doc, limits), soap::SoapParseError);
}

TEST_F(Soap, FaultDetailReachesTheCallerAsSent)
{
    const QByteArray f12(
        "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body><e:Fault>"
        "<e:Code><e:Value>e:Receiver</e:Value></e:Code><e:Reason><e:Text xml:lang=\"cs\">Chyba</e:Text></e:Reason>"
        "<e:Detail> mixed <b>bold</b> tail &amp; <i k=\"v\">x</i> </e:Detail></e:Fault></e:Body></e:Envelope>");
    try {
        soap::readResponse(QStringLiteral("TestRpc"), QStringLiteral("Get"), f12);
        ADD_FAILURE() << "no fault";
    } catch (const soap::SoapFault &e) {
        EXPECT_EQ(e.faultDetail(), QStringLiteral(" mixed <b>bold</b> tail &amp; <i k=\"v\">x</i> "));
        EXPECT_EQ(e.faultText(), QStringLiteral("Chyba"));
    }
    // A detail of text alone is that text, untouched.
    const QByteArray f11 = env11(QStringLiteral("<s:Fault><faultcode>s:Server</faultcode><faultstring>F</faultstring>"
                                                "<detail>  kód &lt;42&gt; </detail></s:Fault>")).toUtf8();
    try {
        soap::readResponse(QStringLiteral("TestPort"), QStringLiteral("Get"), f11);
        ADD_FAILURE() << "no fault";
    } catch (const soap::SoapFault &e) {
        EXPECT_EQ(e.faultDetail(), QStringLiteral("  kód <42> "));
        EXPECT_EQ(e.faultCode(), QStringLiteral("s:Server"));
    }
}
