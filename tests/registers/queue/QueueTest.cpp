#include "../common/IszrTestUtil.h"

#include "platform/soap/Envelope.h"
#include "platform/soap/SoapError.h"
#include "registers/Registration.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace iszrtest;

namespace {

class Queue : public ::testing::Test {
protected:
    void SetUp() override { registers::RegisterModules(); }
};

const QString kListOp = op(QStringLiteral("IszrAsyncVypisFronty"));
const QString kFetchOp = op(QStringLiteral("IszrAsyncOdpovedZFronty"));
const QString kDeleteOp = op(QStringLiteral("IszrAsyncSmazatFrontu"));

const soap::XmlElement *bodyOf(const soap::XmlElement &env)
{
    return env.child(env.ns, QStringLiteral("Body"));
}

QString statusOk()
{
    return QStringLiteral("<reg:CasOdpovedi>2024-05-06T07:08:10Z</reg:CasOdpovedi>"
                          "<reg:Status><reg:VysledekKod>OK</reg:VysledekKod></reg:Status>"
                          "<reg:AgendaZadostId>A-1</reg:AgendaZadostId>");
}

} // namespace

// ---- deleting ----------------------------------------------------------------------------------

TEST_F(Queue, DeletionOfTwoRequestsIsWrittenInTheOperationsNamespace)
{
    using namespace uProxyIszrAsyncSmazatFrontu;
    Zadost z;
    z.setZadostInfo(requestHeader());
    auto data = std::make_unique<IszrAsyncSmazatFrontuData>();
    data->setIszrZadostIdPolozky({QStringLiteral("ISZR-1"), QStringLiteral("ISZR-2")});
    z.setIszrAsyncSmazatFrontuData(std::move(data));

    soap::Request sent;
    IszrAsyncSmazatFrontuPortType port([&](const soap::Request &req) {
        sent = req;
        return envelope11(QStringLiteral("<d:IszrAsyncSmazatFrontuResponse xmlns:d=\"%1\"/>").arg(kDeleteOp));
    });
    port.IszrAsyncSmazatFrontu(z);

    EXPECT_FALSE(sent.soap12);
    EXPECT_EQ(sent.soapAction, QStringLiteral("IszrAsyncSmazatFrontu"));
    const auto env = soap::parseXml(sent.body, 1 << 20, 64);
    EXPECT_EQ(env->ns, kSoap11);
    const soap::XmlElement *wrapper = bodyOf(*env)->firstChild();
    ASSERT_TRUE(wrapper);
    EXPECT_EQ(wrapper->name, QStringLiteral("IszrAsyncSmazatFrontu"));
    EXPECT_EQ(wrapper->ns, kDeleteOp);
    const soap::XmlElement *zadost = wrapper->child(kDeleteOp, QStringLiteral("Zadost"));
    ASSERT_TRUE(zadost);
    ASSERT_TRUE(zadost->child(kDeleteOp, QStringLiteral("ZadostInfo")));
    EXPECT_EQ(path(zadost, {{kDeleteOp, QStringLiteral("ZadostInfo")}, {kReg, QStringLiteral("Agenda")}})->text,
              QStringLiteral("A1234"));
    const soap::XmlElement *d = zadost->child(kDeleteOp, QStringLiteral("IszrAsyncSmazatFrontuData"));
    ASSERT_TRUE(d);
    EXPECT_FALSE(d->child(kDeleteOp, QStringLiteral("SmazatVse")));
    const soap::XmlElement *ids = d->child(kDeleteOp, QStringLiteral("IszrZadostIdPolozky"));
    ASSERT_TRUE(ids);
    ASSERT_EQ(ids->children.size(), 2u);
    EXPECT_EQ(ids->children[0]->name, QStringLiteral("IszrZadostId"));
    EXPECT_EQ(ids->children[0]->ns, kDeleteOp);
    EXPECT_EQ(ids->children[1]->text, QStringLiteral("ISZR-2"));

    // Deleting everything writes the flag and no list.
    auto all = std::make_unique<IszrAsyncSmazatFrontuData>();
    all->setSmazatVse(true);
    z.setIszrAsyncSmazatFrontuData(std::move(all));
    port.IszrAsyncSmazatFrontu(z);
    const auto env2 = soap::parseXml(sent.body, 1 << 20, 64);
    const soap::XmlElement *d2 = path(bodyOf(*env2)->firstChild(), {{kDeleteOp, QStringLiteral("Zadost")},
                                                                    {kDeleteOp, QStringLiteral("IszrAsyncSmazatFrontuData")}});
    ASSERT_TRUE(d2);
    EXPECT_EQ(d2->child(kDeleteOp, QStringLiteral("SmazatVse"))->text, QStringLiteral("true"));
    EXPECT_FALSE(d2->child(kDeleteOp, QStringLiteral("IszrZadostIdPolozky")));
}

TEST_F(Queue, DeletionAnswers)
{
    using namespace uProxyIszrAsyncSmazatFrontu;
    Zadost z;
    z.setZadostInfo(requestHeader());
    z.setIszrAsyncSmazatFrontuData(std::make_unique<IszrAsyncSmazatFrontuData>());
    QByteArray answer = envelope11({});
    IszrAsyncSmazatFrontuPortType port([&](const soap::Request &) { return answer; });
    EXPECT_NO_THROW(port.IszrAsyncSmazatFrontu(z));
    answer = envelope11(QStringLiteral("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>Fronta nedostupná"
                                       "</faultstring></soap:Fault>"));
    EXPECT_THROW(port.IszrAsyncSmazatFrontu(z), soap::SoapFault);
    answer = "<html>502 Bad Gateway</html>";
    EXPECT_THROW(port.IszrAsyncSmazatFrontu(z), soap::SoapParseError);
    // Without its header the request is not sent.
    z.setZadostInfo(nullptr);
    EXPECT_THROW(port.IszrAsyncSmazatFrontu(z), soap::SoapWriteError);
}

// ---- listing -----------------------------------------------------------------------------------

TEST_F(Queue, ListingIsAnEncodedSoap12CallWithoutAction)
{
    using namespace uProxyIszrAsyncVypisFronty;
    IszrAsyncVypisFronty req;
    auto header = std::make_unique<ZadostInfoIszrType>();
    auto when = std::make_unique<soap::TXSDateTime>();
    when->setContentText(QStringLiteral("2024-05-06T07:08:09+02:00"));
    header->setCasZadosti(std::move(when));
    header->setAgenda(QStringLiteral("A1234"));
    header->setAgendaZadostId(QStringLiteral("A-1"));
    header->setPrioritaAis(0);
    req.setZadostInfo(std::move(header));
    auto limits = std::make_unique<OmezeniVypisuType>();
    limits->setIdTransakceOd(9007199254740993LL);
    auto z = std::make_unique<Zadost>();
    z->setIszrAsyncVypisFrontyData(std::move(limits));
    req.setZadost(std::move(z));

    const soap::Request sent = soap::buildRequest(QStringLiteral("IszrAsyncVypisFrontyPortType"),
                                                  QStringLiteral("IszrAsyncVypisFronty"), req);
    EXPECT_TRUE(sent.soap12);
    EXPECT_TRUE(sent.soapAction.isEmpty());
    EXPECT_FALSE(sent.contentType.contains("action"));
    const auto env = soap::parseXml(sent.body, 1 << 20, 64);
    EXPECT_EQ(env->ns, kSoap12);
    const soap::XmlElement *method = bodyOf(*env)->firstChild();
    ASSERT_TRUE(method);
    EXPECT_EQ(method->name, QStringLiteral("IszrAsyncVypisFronty"));
    EXPECT_EQ(method->ns, svc(QStringLiteral("IszrAsyncVypisFronty")));
    const soap::XmlElement *part = method->child({}, QStringLiteral("parametry"));
    ASSERT_TRUE(part);
    const soap::XmlElement *info = part->child(kAbs, QStringLiteral("ZadostInfo"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->child(kAbs, QStringLiteral("PrioritaAis"))->text, QStringLiteral("0"));
    EXPECT_FALSE(info->child(kReg, QStringLiteral("Ais")));
    EXPECT_EQ(path(part, {{kListOp, QStringLiteral("Zadost")}, {kListOp, QStringLiteral("IszrAsyncVypisFrontyData")},
                          {kListOp, QStringLiteral("IdTransakceOd")}})->text,
              QStringLiteral("9007199254740993"));
    EXPECT_FALSE(path(part, {{kListOp, QStringLiteral("Zadost")}, {kListOp, QStringLiteral("IszrAsyncVypisFrontyData")},
                             {kListOp, QStringLiteral("CasVytvoreniOd")}}));
}

namespace {

QString listingAnswer(const QString &items, const QString &continuation)
{
    return QStringLiteral(
               "<l:IszrAsyncVypisFrontyResponse xmlns:l=\"%1\" xmlns:abs=\"%2\" xmlns:reg=\"%3\">"
               "<abs:OdpovedInfo>%4</abs:OdpovedInfo><l:IszrOdpoved><l:IszrAsyncVypisFrontyDataResponse>"
               "<l:IszrAplikacniStatus>%5</l:IszrAplikacniStatus><l:PolozkyFronty>%6</l:PolozkyFronty>"
               "</l:IszrAsyncVypisFrontyDataResponse></l:IszrOdpoved></l:IszrAsyncVypisFrontyResponse>")
        .arg(kListOp, kAbs, kReg, statusOk(), continuation, items);
}

QString queueItem(const QString &id, const QString &tx)
{
    return QStringLiteral("<l:PolozkaFronty><abs:KodAsyncSluzby>E50</abs:KodAsyncSluzby><abs:IszrZadostId>%1</abs:IszrZadostId>"
                          "<abs:IdTransakce>%2</abs:IdTransakce><abs:CasVytvoreni>2024-05-06T07:00:00.250+02:00</abs:CasVytvoreni>"
                          "<abs:CasExpirace>2024-05-13T07:00:00+02:00</abs:CasExpirace></l:PolozkaFronty>")
        .arg(id, tx);
}

std::unique_ptr<uProxyIszrAsyncVypisFronty::IszrAsyncVypisFrontyResponse> readListing(const QByteArray &answer)
{
    using R = uProxyIszrAsyncVypisFronty::IszrAsyncVypisFrontyResponse;
    auto r = soap::readResponse(QStringLiteral("IszrAsyncVypisFrontyPortType"), QStringLiteral("IszrAsyncVypisFronty"), answer);
    return std::unique_ptr<R>(static_cast<R *>(r.release()));
}

QByteArray envelope12Rpc(const QString &result)
{
    return QStringLiteral("<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body>"
                          "<s:IszrAsyncVypisFrontyResponse xmlns:s=\"%1\">%2</s:IszrAsyncVypisFrontyResponse>"
                          "</e:Body></e:Envelope>")
        .arg(svc(QStringLiteral("IszrAsyncVypisFronty")), result)
        .toUtf8();
}

} // namespace

TEST_F(Queue, ListingAnswerWithItemsInLiteralAndEncodedForm)
{
    const QString items = queueItem(QStringLiteral("ISZR-1"), QStringLiteral("9223372036854775807")) +
                          queueItem(QStringLiteral("ISZR-2"), QStringLiteral("9007199254740993"));
    const QString more = QStringLiteral("<l:VypisPokracuje>true</l:VypisPokracuje>"
                                        "<l:NasledujiciIdTransakce>9007199254740995</l:NasledujiciIdTransakce>");
    const QString literal = listingAnswer(items, more);
    // The encoded answer wraps the result part in the method's response element.
    QString part = literal;
    part.replace(QStringLiteral("l:IszrAsyncVypisFrontyResponse "), QStringLiteral("return "))
        .replace(QStringLiteral("</l:IszrAsyncVypisFrontyResponse>"), QStringLiteral("</return>"));
    // SOAP 1.2 RPC names the return value with rpc:result before it.
    QString named = literal;
    named.replace(QStringLiteral("<l:IszrAsyncVypisFrontyResponse "),
                  QStringLiteral("<rpc:result xmlns:rpc=\"http://www.w3.org/2003/05/soap-rpc\">s:return</rpc:result><s:return "))
        .replace(QStringLiteral("</l:IszrAsyncVypisFrontyResponse>"), QStringLiteral("</s:return>"));
    for (const QByteArray &answer : {envelope11(literal), envelope12Rpc(part), envelope12Rpc(named)}) {
        const auto r = readListing(answer);
        ASSERT_TRUE(r->IszrOdpoved_Specified());
        const auto *data = r->IszrOdpoved()->IszrAsyncVypisFrontyDataResponse();
        const auto &list = data->PolozkyFronty();
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(list[0]->IszrZadostId(), QStringLiteral("ISZR-1"));
        EXPECT_EQ(list[0]->IdTransakce(), std::numeric_limits<qint64>::max());
        EXPECT_EQ(list[1]->IdTransakce(), 9007199254740993LL);
        EXPECT_EQ(list[1]->CasVytvoreni()->time().msec(), 250);
        EXPECT_EQ(list[1]->CasExpirace()->utcOffsetMinutes(), 120);
        EXPECT_TRUE(data->IszrAplikacniStatus()->VypisPokracuje());
        EXPECT_EQ(data->IszrAplikacniStatus()->NasledujiciIdTransakce(), 9007199254740995LL);
        EXPECT_FALSE(data->IszrAplikacniStatus()->NasledujiciCasVytvoreni_Specified());
        EXPECT_EQ(r->OdpovedInfo()->Status()->VysledekKod(), uProxyIszrAsyncVypisFronty::VysledekKodType::OK);
    }
}

TEST_F(Queue, EmptyQueueAndFinishedListing)
{
    const auto r = readListing(envelope11(listingAnswer({}, QStringLiteral("<l:VypisPokracuje>false</l:VypisPokracuje>"))));
    const auto *data = r->IszrOdpoved()->IszrAsyncVypisFrontyDataResponse();
    EXPECT_TRUE(data->PolozkyFronty().empty());
    EXPECT_FALSE(data->IszrAplikacniStatus()->VypisPokracuje());
    EXPECT_FALSE(data->IszrAplikacniStatus()->NasledujiciIdTransakce_Specified());
    EXPECT_FALSE(data->IszrAplikacniStatus()->NasledujiciCasVytvoreni_Specified());
    EXPECT_FALSE(data->IszrAplikacniStatus()->NasledujiciCasVytvoreni());

    // The items' wrapper is required; a missing continuation flag is an error too.
    QString noWrapper = listingAnswer({}, QStringLiteral("<l:VypisPokracuje>false</l:VypisPokracuje>"));
    noWrapper.replace(QStringLiteral("<l:PolozkyFronty></l:PolozkyFronty>"), QString());
    EXPECT_THROW(readListing(envelope11(noWrapper)), soap::SoapParseError);
    EXPECT_THROW(readListing(envelope11(listingAnswer({}, {}))), soap::SoapParseError);
}

// ---- fetching an answer ------------------------------------------------------------------------

namespace {

QString fetchAnswer(const QString &data)
{
    return QStringLiteral(
               "<f:IszrAsyncOdpovedZFrontyResponse xmlns:f=\"%1\" xmlns:reg=\"%2\" xmlns:xop=\"%3\">"
               "<f:KodAsyncSluzby>E50</f:KodAsyncSluzby><f:OdpovedInfo>%4<f:CekaciCas>30</f:CekaciCas></f:OdpovedInfo>"
               "<f:IszrOdpoved><f:IszrAsyncOdpovedZFrontyDataResponse>%5</f:IszrAsyncOdpovedZFrontyDataResponse></f:IszrOdpoved>"
               "</f:IszrAsyncOdpovedZFrontyResponse>")
        .arg(kFetchOp, kReg, kXop, statusOk(), data);
}

std::unique_ptr<uProxyIszrAsyncOdpovedZFronty::IszrAsyncOdpovedZFrontyResponse> readFetch(const QString &data)
{
    using namespace uProxyIszrAsyncOdpovedZFronty;
    auto r = soap::readResponse(QStringLiteral("IszrAsyncOdpovedZFrontyPortType"), QStringLiteral("IszrAsyncOdpovedZFronty"),
                                envelope11(fetchAnswer(data)));
    return std::unique_ptr<IszrAsyncOdpovedZFrontyResponse>(static_cast<IszrAsyncOdpovedZFrontyResponse *>(r.release()));
}

} // namespace

TEST_F(Queue, FetchRequestCarriesHeaderAsField)
{
    using namespace uProxyIszrAsyncOdpovedZFronty;
    IszrAsyncOdpovedZFronty req;
    req.setKodAsyncSluzby(QStringLiteral("E50"));
    req.setZadostInfo(requestHeader());
    auto data = std::make_unique<IszrAsyncOdpovedZFrontyData>();
    data->setIszrZadostId(QStringLiteral("ISZR-7"));
    auto z = std::make_unique<Zadost>();
    z->setIszrAsyncOdpovedZFrontyData(std::move(data));
    req.setZadost(std::move(z));
    soap::Request sent;
    IszrAsyncOdpovedZFrontyPortType port([&](const soap::Request &r) {
        sent = r;
        return envelope11(fetchAnswer({}));
    });
    const auto answer = port.IszrAsyncOdpovedZFronty(req);
    EXPECT_EQ(sent.soapAction, QStringLiteral("IszrAsyncOdpovedZFronty"));
    const auto env = soap::parseXml(sent.body, 1 << 20, 64);
    const soap::XmlElement *el = bodyOf(*env)->firstChild();
    EXPECT_EQ(el->name, QStringLiteral("IszrAsyncOdpovedZFronty"));
    EXPECT_EQ(el->ns, kFetchOp);
    ASSERT_EQ(el->children.size(), 3u);
    EXPECT_EQ(el->children[0]->name, QStringLiteral("KodAsyncSluzby"));
    EXPECT_EQ(el->children[1]->name, QStringLiteral("ZadostInfo"));
    EXPECT_EQ(el->children[1]->ns, kFetchOp);
    EXPECT_EQ(path(el, {{kFetchOp, QStringLiteral("Zadost")}, {kFetchOp, QStringLiteral("IszrAsyncOdpovedZFrontyData")},
                        {kFetchOp, QStringLiteral("IszrZadostId")}})->text,
              QStringLiteral("ISZR-7"));
    EXPECT_EQ(answer->OdpovedInfo()->CekaciCas(), 30);
    EXPECT_TRUE(answer->OdpovedInfo()->CekaciCas_Specified());
    EXPECT_FALSE(answer->IszrOdpoved()->IszrAsyncOdpovedZFrontyDataResponse()->KomprimovanaData_Specified());
}

TEST_F(Queue, FetchedDataInlineOrByXopReference)
{
    using namespace uProxyIszrAsyncOdpovedZFronty;
    const auto inl = readFetch(QStringLiteral("<f:KomprimovanaData metoda=\"gzip\"><reg:Base64Data>H4sIAAAAAAAA/w==</reg:Base64Data>"
                                              "</f:KomprimovanaData>"));
    const KomprimovanaDataType *k = inl->IszrOdpoved()->IszrAsyncOdpovedZFrontyDataResponse()->KomprimovanaData();
    ASSERT_TRUE(k);
    EXPECT_EQ(k->metoda(), MetodaKompreseType::gzip);
    EXPECT_TRUE(k->Base64Data_Specified());
    EXPECT_EQ(k->Base64Data(), QByteArray::fromBase64("H4sIAAAAAAAA/w=="));
    EXPECT_FALSE(k->Include_Specified());
    EXPECT_FALSE(k->Include());

    // The include inside the data element, as MTOM writes it, and directly in the block.
    const QString forms[] = {
        QStringLiteral("<f:KomprimovanaData metoda=\"zadna\"><reg:Base64Data><xop:Include href=\"cid:part1@iszr\"/>"
                       "</reg:Base64Data></f:KomprimovanaData>"),
        QStringLiteral("<f:KomprimovanaData metoda=\"zadna\"><xop:Include href=\"cid:part1@iszr\"/></f:KomprimovanaData>"),
    };
    for (const QString &form : forms) {
        const auto ref = readFetch(form);
        const KomprimovanaDataType *x = ref->IszrOdpoved()->IszrAsyncOdpovedZFrontyDataResponse()->KomprimovanaData();
        ASSERT_TRUE(x);
        EXPECT_EQ(x->metoda(), MetodaKompreseType::zadna);
        EXPECT_FALSE(x->Base64Data_Specified());
        EXPECT_TRUE(x->Base64Data().isEmpty());
        ASSERT_TRUE(x->Include_Specified());
        ASSERT_TRUE(x->Include());
        EXPECT_EQ(x->Include()->href(), QStringLiteral("cid:part1@iszr"));
    }

    const struct {
        const char *what;
        QString data;
    } bad[] = {
        {"unknown compression", QStringLiteral("<f:KomprimovanaData metoda=\"zip\"/>")},
        {"no compression attribute", QStringLiteral("<f:KomprimovanaData/>")},
        {"broken base64", QStringLiteral("<f:KomprimovanaData metoda=\"gzip\"><reg:Base64Data>*</reg:Base64Data></f:KomprimovanaData>")},
    };
    for (const auto &b : bad)
        EXPECT_THROW(readFetch(b.data), soap::SoapParseError) << b.what;
}

// ---- references in the encoded listing ---------------------------------------------------------

namespace {

const QString kEnc = QStringLiteral("http://www.w3.org/2003/05/soap-encoding");

QString continuationDone()
{
    return QStringLiteral("<l:IszrAplikacniStatus><l:VypisPokracuje>false</l:VypisPokracuje></l:IszrAplikacniStatus>");
}

// The listing's encoded answer (SOAP 1.2, RPC) with the given response header and queue items.
QByteArray encodedListing(const QString &info, const QString &items)
{
    return envelope12Rpc(QStringLiteral("<return xmlns:l=\"%1\" xmlns:abs=\"%2\" xmlns:reg=\"%3\" xmlns:enc=\"%4\">"
                                        "<abs:OdpovedInfo>%5</abs:OdpovedInfo><l:IszrOdpoved>"
                                        "<l:IszrAsyncVypisFrontyDataResponse>%6<l:PolozkyFronty>%7</l:PolozkyFronty>"
                                        "</l:IszrAsyncVypisFrontyDataResponse></l:IszrOdpoved></return>")
                             .arg(kListOp, kAbs, kReg, kEnc, info, continuationDone(), items));
}

// A response header whose status holds one detail with the given originator and recipient.
QString headerWithDetail(const QString &systems, const QString &ids = QStringLiteral("<reg:AgendaZadostId>A-1</reg:AgendaZadostId>"),
                         const QString &time = QStringLiteral("<reg:CasOdpovedi>2024-05-06T07:08:10Z</reg:CasOdpovedi>"))
{
    return time + QStringLiteral("<reg:Status><reg:VysledekKod>VAROVANI</reg:VysledekKod><reg:VysledekDetail>"
                                 "<reg:VysledekSubKod>NENALEZENO</reg:VysledekSubKod>%1</reg:VysledekDetail></reg:Status>")
                      .arg(systems) +
           ids;
}

const QString kSystem = QStringLiteral("<reg:Agenda>A1234</reg:Agenda><reg:Ais>77</reg:Ais>");

} // namespace

TEST_F(Queue, EncodedListingReadsReferencesAsTheValuesTheyName)
{
    using namespace uProxyIszrAsyncVypisFronty;
    auto sameSystems = [](const IszrAsyncVypisFrontyResponse &r) {
        const auto &details = r.OdpovedInfo()->Status()->VysledekDetail();
        ASSERT_EQ(details.size(), 1u);
        for (const SystemType *s : {details[0]->Puvodce(), details[0]->Prijemce()}) {
            ASSERT_TRUE(s);
            EXPECT_EQ(s->Agenda(), QStringLiteral("A1234"));
            EXPECT_TRUE(s->Agenda_Specified());
            EXPECT_EQ(s->Ais(), 77);
            EXPECT_TRUE(s->Ais_Specified());
        }
        EXPECT_TRUE(details[0]->Prijemce_Specified());
    };
    auto sameIds = [](const IszrAsyncVypisFrontyResponse &r) {
        EXPECT_EQ(r.OdpovedInfo()->AgendaZadostId(), QStringLiteral("A-1"));
        EXPECT_EQ(r.OdpovedInfo()->IszrZadostId(), QStringLiteral("A-1"));
        EXPECT_TRUE(r.OdpovedInfo()->IszrZadostId_Specified());
    };
    const QString item = queueItem(QStringLiteral("ISZR-1"), QStringLiteral("5"));
    QString itemWithId = item;
    itemWithId.replace(QStringLiteral("<l:PolozkaFronty>"), QStringLiteral("<l:PolozkaFronty enc:id=\"p1\">"));
    QString itemTimeWithId = item;
    itemTimeWithId.replace(QStringLiteral("<abs:CasVytvoreni>"), QStringLiteral("<abs:CasVytvoreni enc:id=\"t1\">"));
    const struct {
        const char *what;
        QString info, items;
        std::function<void(const IszrAsyncVypisFrontyResponse &)> check;
    } cases[] = {
        {"object, backward",
         headerWithDetail(QStringLiteral("<reg:Puvodce enc:id=\"s1\">%1</reg:Puvodce><reg:Prijemce enc:ref=\"s1\"/>").arg(kSystem)),
         {}, sameSystems},
        {"object, forward",
         headerWithDetail(QStringLiteral("<reg:Puvodce enc:ref=\" s1 \"/><reg:Prijemce enc:id=\"s1\">%1</reg:Prijemce>").arg(kSystem)),
         {}, sameSystems},
        {"string, backward",
         headerWithDetail({}, QStringLiteral("<reg:AgendaZadostId enc:id=\"z1\">A-1</reg:AgendaZadostId>"
                                             "<reg:IszrZadostId enc:ref=\"z1\"/>")),
         {}, sameIds},
        {"string, forward",
         headerWithDetail({}, QStringLiteral("<reg:AgendaZadostId enc:ref=\"z1\"/><reg:IszrZadostId enc:id=\"z1\">A-1</reg:IszrZadostId>")),
         {}, sameIds},
        {"required date-time, forward",
         headerWithDetail({}, QStringLiteral("<reg:AgendaZadostId>A-1</reg:AgendaZadostId>"),
                          QStringLiteral("<reg:CasOdpovedi enc:ref=\"t1\"/>")),
         itemTimeWithId,
         [](const IszrAsyncVypisFrontyResponse &r) {
             ASSERT_TRUE(r.OdpovedInfo()->CasOdpovedi());
             EXPECT_EQ(r.OdpovedInfo()->CasOdpovedi()->contentText(), QStringLiteral("2024-05-06T07:00:00.250+02:00"));
         }},
        {"queue item, under another name",
         headerWithDetail({}), itemWithId + QStringLiteral("<item enc:ref=\"p1\"/>"),
         [](const IszrAsyncVypisFrontyResponse &r) {
             const auto &list = r.IszrOdpoved()->IszrAsyncVypisFrontyDataResponse()->PolozkyFronty();
             ASSERT_EQ(list.size(), 2u);
             EXPECT_NE(list[0], list[1]); // each item is an object of its own, freed once
             EXPECT_EQ(list[1]->IszrZadostId(), QStringLiteral("ISZR-1"));
             EXPECT_EQ(list[1]->IdTransakce(), 5);
             EXPECT_EQ(list[1]->CasExpirace()->contentText(), QStringLiteral("2024-05-13T07:00:00+02:00"));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<IszrAsyncVypisFrontyResponse> r;
        ASSERT_NO_THROW(r = readListing(encodedListing(c.info, c.items)));
        c.check(*r);
    }

    // SOAP 1.1 encoding refers by href to a fragment id; an href is a URI, white space around it is none of it.
    for (const char *href : {"#s1", " #s1 ", "#s1 ", "\t#s1\n"}) {
        SCOPED_TRACE(href);
        QByteArray soap11 = encodedListing(
            headerWithDetail(QStringLiteral("<reg:Puvodce id=\"s1\">%1</reg:Puvodce><reg:Prijemce href=\"%2\"/>")
                                 .arg(kSystem, QString::fromLatin1(href).replace(u'\t', QStringLiteral("&#9;")).replace(u'\n', QStringLiteral("&#10;")))),
            {});
        soap11.replace("http://www.w3.org/2003/05/soap-envelope", "http://schemas.xmlsoap.org/soap/envelope/");
        sameSystems(*readListing(soap11));
    }
}

TEST_F(Queue, EncodedListingRefusesBrokenReferences)
{
    // Values doubling at each of 24 levels: a few hundred bytes that would expand to gigabytes.
    QString bomb = QStringLiteral("<x:b0 xmlns:x=\"urn:jina\" enc:id=\"b0\">Příliš žluťoučký kůň</x:b0>");
    for (int i = 1; i <= 24; ++i)
        bomb += QStringLiteral("<x:b%1 xmlns:x=\"urn:jina\" enc:id=\"b%1\"><x:r enc:ref=\"b%2\"/><x:r enc:ref=\"b%2\"/></x:b%1>")
                    .arg(i)
                    .arg(i - 1);
    const struct {
        const char *what;
        QString info;
        const char *message;
    } cases[] = {
        {"unknown id", headerWithDetail(QStringLiteral("<reg:Prijemce enc:ref=\"s9\"/>")), "s9, which it does not hold"},
        {"reference to itself",
         headerWithDetail(QStringLiteral("<reg:Puvodce enc:id=\"s1\"><reg:Agenda enc:ref=\"s1\"/></reg:Puvodce>")),
         "s1 leads back to itself"},
        {"cycle of two",
         headerWithDetail(QStringLiteral("<reg:Puvodce enc:id=\"s1\"><reg:Agenda enc:ref=\"s2\"/></reg:Puvodce>"
                                         "<reg:Prijemce enc:id=\"s2\"><reg:Agenda enc:ref=\"s1\"/></reg:Prijemce>")),
         "leads back to itself"},
        {"reference bomb", headerWithDetail(bomb), "beyond the limits of an answer"},
        {"one id twice",
         headerWithDetail(QStringLiteral("<reg:Puvodce enc:id=\"s1\">%1</reg:Puvodce><reg:Prijemce enc:id=\"s1\">%1</reg:Prijemce>"
                                         "<x:y xmlns:x=\"urn:jina\" enc:ref=\"s1\"/>").arg(kSystem)),
         "s1 to more than one value"},
        {"reference with a value of its own",
         headerWithDetail(QStringLiteral("<reg:Puvodce enc:id=\"s1\">%1</reg:Puvodce><reg:Prijemce enc:ref=\"s1\">%1</reg:Prijemce>")
                              .arg(kSystem)),
         "holds a value of its own"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            readListing(encodedListing(c.info, {}));
            ADD_FAILURE() << "read";
        } catch (const soap::SoapParseError &e) {
            EXPECT_TRUE(e.message().contains(QLatin1String(c.message))) << qPrintable(e.message());
        }
    }

    // A reference the client cannot follow is no empty value: an href outside the message, the
    // other SOAP version's reference. Elements with content keep such attributes as plain links.
    const QString puvodce = QStringLiteral("<reg:Puvodce enc:id=\"s1\" id=\"s1\">%1</reg:Puvodce>").arg(kSystem);
    const struct {
        const char *what;
        bool soap11;
        QString reference;
        bool refused;
    } foreign[] = {
        {"SOAP 1.1 href in SOAP 1.2", false, QStringLiteral("<reg:Prijemce href=\"#s1\"/>"), true},
        {"href to another document in SOAP 1.2", false, QStringLiteral("<reg:Prijemce href=\"http://x/#s1\"/>"), true},
        {"href to another document", true, QStringLiteral("<reg:Prijemce href=\"http://x/#s1\"/>"), true},
        {"href to a part of the message", true, QStringLiteral("<reg:Prijemce href=\"cid:part1\"> </reg:Prijemce>"), true},
        {"SOAP 1.2 reference in SOAP 1.1", true, QStringLiteral("<reg:Prijemce enc:ref=\"s1\"/>"), true},
        {"link beside a value", true, QStringLiteral("<reg:Prijemce href=\"http://x/\">%1</reg:Prijemce>").arg(kSystem), false},
        {"link beside a value in SOAP 1.2", false, QStringLiteral("<reg:Prijemce href=\"#s1\">%1</reg:Prijemce>").arg(kSystem), false},
    };
    for (const auto &c : foreign) {
        SCOPED_TRACE(c.what);
        QByteArray answer = encodedListing(headerWithDetail(puvodce + c.reference), {});
        if (c.soap11)
            answer.replace("http://www.w3.org/2003/05/soap-envelope", "http://schemas.xmlsoap.org/soap/envelope/");
        try {
            const auto r = readListing(answer);
            EXPECT_FALSE(c.refused) << "read";
            EXPECT_EQ(r->OdpovedInfo()->Status()->VysledekDetail()[0]->Prijemce()->Ais(), 77);
        } catch (const soap::SoapParseError &e) {
            EXPECT_TRUE(c.refused) << qPrintable(e.message());
            EXPECT_TRUE(e.message().contains(QLatin1String("refers to a value the client cannot resolve"))) << qPrintable(e.message());
        }
    }

    // The limits are those of an answer that holds the expanded values as they are: a few levels of
    // the same chain are read, and a limit that the plain answer would break refuses the references.
    QString chain = QStringLiteral("<x:b0 xmlns:x=\"urn:jina\" enc:id=\"b0\">Příliš žluťoučký kůň</x:b0>");
    for (int i = 1; i <= 4; ++i)
        chain += QStringLiteral("<x:b%1 xmlns:x=\"urn:jina\" enc:id=\"b%1\"><x:r enc:ref=\"b%2\"/><x:r enc:ref=\"b%2\"/></x:b%1>")
                     .arg(i)
                     .arg(i - 1);
    const QByteArray answer = encodedListing(headerWithDetail(chain), {});
    EXPECT_NO_THROW(readListing(answer));
    soap::ReaderLimits limits;
    limits.maxElements = 60; // the answer as sent has fewer, the expanded one more
    EXPECT_THROW(soap::readResponse(QStringLiteral("IszrAsyncVypisFrontyPortType"), QStringLiteral("IszrAsyncVypisFronty"),
                                    answer, limits),
                 soap::SoapParseError);
}

namespace {

// Reads the listing in a child process with its memory and time capped: a reader that would build
// an expansion without bound fails there instead of taking the machine down. The child's exit code:
// 10 read, 11 refused with the message, anything else a failure (1 is the sanitizer's).
int readInCappedChild(const QByteArray &answer, const char *message)
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        alarm(300);
        std::ifstream status("/proc/self/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmSize:", 0) == 0) {
                const rlim_t cap = (std::stoull(line.substr(7)) + 512 * 1024) * 1024; // what it has and 512 MB more
                const rlimit limit{cap, cap};
                setrlimit(RLIMIT_AS, &limit);
            }
        try {
            readListing(answer);
            _exit(10);
        } catch (const soap::SoapParseError &e) {
            _exit(e.message().contains(QLatin1String(message)) ? 11 : 3);
        } catch (...) {
            _exit(4);
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

} // namespace

// A value referred to twice at each level doubles with every level; what it doubles may be the
// referring element's own attributes or the namespaces it uses, not only the values themselves.
// Namespaces are declared once in the expanded answer, so only the elements multiply with them.
TEST_F(Queue, EncodedListingRefusesReferenceBombsBeforeBuildingThem)
{
    const QString big(64 * 1024, u'n');
    const struct {
        const char *what;
        QString base;
        int exitAt10; // 10 read, 11 refused
    } kinds[] = {
        {"attribute of the reference",
         QStringLiteral("<x:b0 xmlns:x=\"urn:x\" enc:id=\"b0\"><x:r enc:ref=\"w\" x:big=\"%1\"/></x:b0>").arg(big), 11},
        {"namespace of the reference",
         QStringLiteral("<x:b0 xmlns:x=\"urn:x\" xmlns:y=\"urn:%1\" enc:id=\"b0\"><y:r enc:ref=\"w\"/></x:b0>").arg(big), 10},
        {"text of the value", QStringLiteral("<x:b0 xmlns:x=\"urn:x\" enc:id=\"b0\">%1</x:b0>").arg(big), 11},
    };
    for (const auto &kind : kinds) {
        for (const int levels : {10, 20}) {
            SCOPED_TRACE(kind.what + std::string(", levels ") + std::to_string(levels));
            QString bomb = QStringLiteral("<x:w xmlns:x=\"urn:x\" enc:id=\"w\"/>") + kind.base;
            for (int i = 1; i <= levels; ++i)
                bomb += QStringLiteral("<x:b%1 xmlns:x=\"urn:x\" enc:id=\"b%1\"><x:r enc:ref=\"b%2\"/><x:r enc:ref=\"b%2\"/></x:b%1>")
                            .arg(i)
                            .arg(i - 1);
            EXPECT_EQ(readInCappedChild(encodedListing(headerWithDetail(bomb), {}), "beyond the limits of an answer"),
                      levels == 10 ? kind.exitAt10 : 11);
        }
    }
}

TEST_F(Queue, EncodedArrayItemsAreReadWhateverTheirNames)
{
    auto named = [](const QString &id, const QString &name) {
        return queueItem(id, id.right(1))
            .replace(QStringLiteral("<l:PolozkaFronty>"), u'<' + name + u'>')
            .replace(QStringLiteral("</l:PolozkaFronty>"), QStringLiteral("</") + name + u'>');
    };
    const QString items = named(QStringLiteral("ISZR-1"), QStringLiteral("item")) + named(QStringLiteral("ISZR-2"), QStringLiteral("l:Jina")) +
                          named(QStringLiteral("ISZR-3"), QStringLiteral("PolozkaFronty"));
    const auto r = readListing(encodedListing(headerWithDetail({}), items));
    const auto &list = r->IszrOdpoved()->IszrAsyncVypisFrontyDataResponse()->PolozkyFronty();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0]->IszrZadostId(), QStringLiteral("ISZR-1"));
    EXPECT_EQ(list[2]->IdTransakce(), 3);

    // A literal answer names its items: another name is another shape.
    EXPECT_THROW(readListing(envelope11(listingAnswer(items, QStringLiteral("<l:VypisPokracuje>false</l:VypisPokracuje>")))),
                 soap::SoapParseError);
}
