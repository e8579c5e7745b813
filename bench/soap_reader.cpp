// The SOAP reader on a 1 MB persons-register change list, beside a bare stream-reader token loop
// over the same bytes (the reader's goal: at most 1.5 times the loop), and the writer on the
// matching request set: the change query and the list query for every changed IČO.

#include "platform/soap/Envelope.h"
#include "registers/IszrModel.h"
#include "registers/Registration.h"

#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

namespace {

namespace zm = uProxyIszrRosCtiZmeny;
namespace sez = uProxyIszrRosCtiSeznamIco;

constexpr int kChanges = 5200; // about 1 MB

QByteArray changeList()
{
    QByteArray b = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                   "<op:RosCtiZmenyResponse xmlns:op=\"urn:cz:isvs:iszr:schemas:IszrRosCtiZmeny:v1\" "
                   "xmlns:abs=\"urn:cz:isvs:iszr:schemas:IszrAbstract:v1\" xmlns:reg=\"urn:cz:isvs:reg:schemas:RegTypy:v1\" "
                   "xmlns:ros=\"urn:cz:isvs:ros:schemas:RosTypy:v2\" xmlns:rosd=\"urn:cz:isvs:ros:schemas:RosDotazyData:v2\">"
                   "<abs:OdpovedInfo><reg:CasOdpovedi>2024-05-06T07:08:10+02:00</reg:CasOdpovedi><reg:Status>"
                   "<reg:VysledekKod>OK</reg:VysledekKod></reg:Status><reg:AgendaZadostId>a</reg:AgendaZadostId></abs:OdpovedInfo>"
                   "<op:RosOdpoved><op:RosCtiZmenyDataResponse><rosd:AplikacniStatus><ros:VysledekKod>OK</ros:VysledekKod>"
                   "</rosd:AplikacniStatus><rosd:Zmeny>";
    for (int i = 0; i < kChanges; ++i)
        b += "<rosd:Zmena><rosd:Ico>" + QByteArray::number(25596641 + i) + "</rosd:Ico><rosd:TypZmeny>" + "IUD"[i % 3] +
             "</rosd:TypZmeny><rosd:CasZmeny>2024-01-02T03:04:" + QByteArray::number(10 + i % 50) +
             ".123456+01:00</rosd:CasZmeny><rosd:IdZmeny>" + QByteArray::number(9007199254740993LL + i) +
             "</rosd:IdZmeny></rosd:Zmena>\n";
    return b + "</rosd:Zmeny></op:RosCtiZmenyDataResponse></op:RosOdpoved></op:RosCtiZmenyResponse></soap:Body></soap:Envelope>";
}

const QByteArray &answer()
{
    static const QByteArray a = changeList();
    return a;
}

void BM_ReadRosCtiZmenyAnswer(benchmark::State &state)
{
    registers::RegisterModules();
    const QByteArray &a = answer();
    for (auto _ : state) {
        auto r = soap::readResponse(QStringLiteral("IszrRosCtiZmenyPortType"), QStringLiteral("IszrRosCtiZmeny"), a);
        benchmark::DoNotOptimize(r.get());
    }
    state.SetBytesProcessed(state.iterations() * a.size());
    state.counters["changes"] = kChanges;
}
BENCHMARK(BM_ReadRosCtiZmenyAnswer)->Unit(benchmark::kMillisecond);

// The floor: every token of the same bytes, nothing kept.
void BM_BareTokenLoop(benchmark::State &state)
{
    const QByteArray &a = answer();
    for (auto _ : state) {
        QXmlStreamReader r(a);
        qint64 tokens = 0;
        while (!r.atEnd()) {
            r.readNext();
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(state.iterations() * a.size());
}
BENCHMARK(BM_BareTokenLoop)->Unit(benchmark::kMillisecond);

std::unique_ptr<zm::RosCtiZmeny> changeQuery()
{
    auto data = std::make_unique<zm::RosCtiZmenyDataType>();
    data->setMaximalniPocet(kChanges);
    auto from = std::make_unique<zm::ZmenaCasType>();
    from->setContentText(QStringLiteral("2024-01-01T00:00:00Z"));
    data->setCasZmenyOd(std::move(from));
    data->setIdZmeny(9007199254740993LL);
    data->setTypZmeny(zm::TypZmenyType::V);
    auto zadost = std::make_unique<zm::Zadost>();
    zadost->setRosCtiZmenyData(std::move(data));
    auto header = std::make_unique<zm::ZadostInfoIszrType>();
    auto t = std::make_unique<zm::CasovaZnackaType>();
    t->setContentText(QStringLiteral("2024-05-06T07:08:09.123+02:00"));
    header->setCasZadosti(std::move(t));
    header->setAgenda(QStringLiteral("A1234"));
    header->setAgendovaRole(QStringLiteral("CR1234"));
    header->setOvm(QStringLiteral("00012345"));
    header->setAgendaZadostId(QStringLiteral("3f1c0d9e-0000-4000-8000-000000000001"));
    auto req = std::make_unique<zm::RosCtiZmeny>();
    req->setZadostInfo(std::move(header));
    req->setZadost(std::move(zadost));
    return req;
}

void BM_WriteChangeQueryAndListQuery(benchmark::State &state)
{
    registers::RegisterModules();
    const auto changes = changeQuery();
    sez::RosCtiSeznamIco list;
    {
        auto header = std::make_unique<sez::ZadostInfoIszrType>();
        auto t = std::make_unique<sez::CasovaZnackaType>();
        t->setContentText(QStringLiteral("2024-05-06T07:08:09.123+02:00"));
        header->setCasZadosti(std::move(t));
        header->setAgendaZadostId(QStringLiteral("b"));
        list.setZadostInfo(std::move(header));
        auto data = std::make_unique<sez::RosCtiSeznamIcoDataType>();
        std::vector<qint32> icos;
        for (int i = 0; i < kChanges; ++i)
            icos.push_back(25596641 + i);
        data->setIco(std::move(icos));
        auto zadost = std::make_unique<sez::Zadost>();
        zadost->setRosCtiSeznamIcoData(std::move(data));
        list.setZadost(std::move(zadost));
    }
    qint64 bytes = 0;
    for (auto _ : state) {
        const auto a = soap::buildRequest(QStringLiteral("IszrRosCtiZmenyPortType"), QStringLiteral("IszrRosCtiZmeny"), *changes);
        const auto b = soap::buildRequest(QStringLiteral("IszrRosCtiSeznamIcoPortType"), QStringLiteral("IszrRosCtiSeznamIco"), list);
        bytes += a.body.size() + b.body.size();
        benchmark::DoNotOptimize(b.body.constData());
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteChangeQueryAndListQuery)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
