/*
 * Exercises the registration tables, reader and writer of the soap layer for two operations, with
 * no network involved. Static asserts first settle which classes the two operation modules,
 * aliased ra and rp, have in common. The helpers assemble XML from string fragments; the tests
 * pass it to soap::readResponse or soap::readDocument and inspect the object tree that comes back,
 * or build objects and check what is written. The fragments are coupled to the tests: several
 * negative cases cut or replace exact substrings of them, so rewording a fragment can change what
 * a case proves. Apart from these constants and the registries, the tests share no state.
 */
#include "../common/IszrTestUtil.h"

#include "platform/soap/Envelope.h"
#include "platform/soap/Registry.h"
#include "platform/soap/SoapError.h"
#include "registers/Registration.h"

#include <gtest/gtest.h>

#include <type_traits>

// The rights-and-duties register: both operations' models, their registration, requests and answers.

using namespace iszrtest;
namespace ra = uProxyIszrRppVypisAgendu;
namespace rp = uProxyIszrRppVypisPusobnostOvm;

namespace {


// The other module numbers these records the other way round; they are the same classes.
static_assert(std::is_same_v<rp::Agenda2, ra::Agenda3>);
// The numeric suffix belongs to the module, not to the record, so a type has to be read together
// with its alias: rp::PusobnostOvm4 in a test below is the same class as ra::PusobnostOvm3. Moving
// code from one alias to the other without swapping the number picks a different record.
static_assert(std::is_same_v<rp::Agenda3, ra::Agenda2>);
static_assert(std::is_same_v<rp::Array_Of_Agenda, ra::Array_Of_Agenda2>);
static_assert(std::is_same_v<rp::Array_Of_Agenda2, ra::Array_Of_Agenda>);
static_assert(std::is_same_v<rp::PusobnostOvm, ra::PusobnostOvm2>);
static_assert(std::is_same_v<rp::PusobnostOvm2, ra::PusobnostOvm>);
static_assert(std::is_same_v<rp::PusobnostOvm3, ra::PusobnostOvm4>);
static_assert(std::is_same_v<rp::PusobnostOvm4, ra::PusobnostOvm3>);
static_assert(std::is_same_v<rp::SeznamCinnosti, ra::SeznamCinnosti2>);
static_assert(std::is_same_v<rp::SeznamCinnosti2, ra::SeznamCinnosti>);
static_assert(std::is_same_v<rp::UstanoveniType, ra::UstanoveniType>);
// Each operation has its own request record and its own answer wrapper.
static_assert(!std::is_same_v<rp::Zadost, ra::Zadost>);
// RppOdpoved is registered in the namespace of its own operation, as the registry test checks, so
// one class could not serve both.
static_assert(!std::is_same_v<rp::RppOdpoved, ra::RppOdpoved>);

// Adds nothing to the shared base. No test here registers a type or an operation itself, although
// they look both up by name and by type.
class Rpp : public RegisteredModules {};

// A template because the model has its own date classes; T needs a default constructor and
// setDate. The result is a unique_ptr because the setters of the records take ownership of their
// children, so it can be passed straight in.
template <class T>
std::unique_ptr<T> date(int y, int m, int d)
{
    auto v = std::make_unique<T>();
    v->setDate(QDate(y, m, d));
    return v;
}

// The unchecked cast is valid only because the same T supplies the type description to read by;
// passing another type to the reader would break it. Ownership moves from the generic pointer to
// the typed one, and parse errors pass through to the caller as soap::SoapParseError.
template <class T>
std::unique_ptr<T> readAs(const QByteArray &xml)
{
    auto o = soap::readDocument(T::staticType(), xml);
    return std::unique_ptr<T>(static_cast<T *>(o.release()));
}

// Goes into the root start tag of each hand-written document below. The fragments use prefixes
// such as rpp, rppd and rppe without declaring them, so they cannot be parsed on their own.
const QString kNs = registerPrefixes();

// The header that precedes the operation's own answer. One error case removes the text
// <reg:VysledekKod>OK</reg:VysledekKod> from it, so it must keep that exact spelling.
const QString kOdpovedInfo = answerHeaderOk();

const QString kStatusOk = QStringLiteral("<rppd:AplikacniStatus><rpp:VysledekKod>OK</rpp:VysledekKod></rppd:AplikacniStatus>");

// Yields the eight state attributes of an agenda, of which only stavAgenda can be chosen. The
// fixed ones are a mix of both values, so a reader that gave them all one value would be caught.
// Callers also edit the result by exact text, for example to drop rpp:stavAgendaAis.
QString agendaStates(const QString &first = QStringLiteral("spravny"))
{
    return QStringLiteral("rpp:stavAgenda=\"%1\" rpp:stavCeleAgendy=\"nespravny\" rpp:stavUstanoveniPp=\"spravny\" "
                          "rpp:stavCinnostiAgendy=\"spravny\" rpp:stavAgendaAis=\"spravny\" rpp:stavPovolenychOvm=\"spravny\" "
                          "rpp:stavPrirazeniCinnosti=\"spravny\" rpp:stavOpravneniAis=\"nespravny\"")
        .arg(first);
}

// Passing all five strings to one arg() call substitutes them in a single pass, so a percent sign
// with a digit inside an argument is left alone. Chained arg() calls would look for placeholders
// in text already inserted. An empty status leaves the status element out altogether, which one
// error case relies on.
QString agendaAnswer(const QString &status, const QString &agendaAttrs, const QString &agendaInner)
{
    return QStringLiteral(
               "<op:RppVypisAgenduResponse xmlns:op=\"urn:cz:isvs:iszr:schemas:IszrRppVypisAgendu:v1\" %1>%2"
               "<op:RppOdpoved><op:RppVypisAgenduDataResponse>%3<rppd:Agenda %4>%5</rppd:Agenda>"
               "</op:RppVypisAgenduDataResponse></op:RppOdpoved></op:RppVypisAgenduResponse>")
        .arg(kNs, kOdpovedInfo, status, agendaAttrs, agendaInner);
}

// The port and operation names decide which type the reader builds, and the unchecked cast relies
// on them naming the operation whose answer is ra::RppVypisAgenduResponse. Change the names and
// the cast together.
std::unique_ptr<ra::RppVypisAgenduResponse> readAgendaAnswer(const QString &body)
{
    auto r = soap::readResponse(QStringLiteral("IszrRppVypisAgenduPortType"), QStringLiteral("IszrRppVypisAgendu"),
                                envelope11(body));
    return std::unique_ptr<ra::RppVypisAgenduResponse>(static_cast<ra::RppVypisAgenduResponse *>(r.release()));
}

// Optional parts appear both present and absent: the first IsAgendy has a state and the second
// none, activity CR1 has rights and CR2 none. The text rpp:stav="spravny" occurs only on the
// competence, and rppd:Souhlas only on the agenda's own consent, so the error cases can edit these
// by plain replacement without touching another element.
const QString kFullAgenda = QStringLiteral(
    "<rppd:Kod>A343</rppd:Kod><rppd:Nazev>Evidence obyvatel</rppd:Nazev>"
    "<rppd:DatumPlatnostiOd>2020-07-01</rppd:DatumPlatnostiOd><rppd:Souhlas>true</rppd:Souhlas>"
    "<rppd:RegistrujiciOvm><rpp:Kod>00007064</rpp:Kod><rpp:Nazev>Ministerstvo vnitra</rpp:Nazev></rppd:RegistrujiciOvm>"
    "<rppd:SeznamIs><rppd:IsAgendy rpp:stav=\"nespravny\"><rppe:Kod>12</rppe:Kod></rppd:IsAgendy>"
    "<rppd:IsAgendy><rppe:Kod>13</rppe:Kod><rppe:Souhlas>false</rppe:Souhlas></rppd:IsAgendy></rppd:SeznamIs>"
    "<rppd:SeznamPovolenychNazvuTypuOvm><rppd:NazevTypuOvm>Obec</rppd:NazevTypuOvm>"
    "<rppd:NazevTypuOvm>Kraj</rppd:NazevTypuOvm></rppd:SeznamPovolenychNazvuTypuOvm>"
    "<rppd:SeznamCinnosti><rppe:CinnostAgendy><rpp:Kod>CR1</rpp:Kod><rpp:Nazev>Vedeni</rpp:Nazev>"
    "<rpp:DatumPlatnostiOd>2020-07-01</rpp:DatumPlatnostiOd>"
    "<rppe:SeznamPovolenychOvm><rppe:KodOvm>00064581</rppe:KodOvm></rppe:SeznamPovolenychOvm>"
    "<rppe:SeznamOpravneni><rppe:Opravneni><rpp:Opravneni>cteni</rpp:Opravneni>"
    "<rpp:SeznamUdajuAis><rpp:UdajAisOpravneniAis><rpp:Nazev>Jmeno</rpp:Nazev><rpp:TypOpravneniUdaje>R</rpp:TypOpravneniUdaje>"
    "</rpp:UdajAisOpravneniAis></rpp:SeznamUdajuAis><rppe:KodAis>12</rppe:KodAis></rppe:Opravneni></rppe:SeznamOpravneni>"
    "</rppe:CinnostAgendy><rppe:CinnostAgendy><rpp:Kod>CR2</rpp:Kod><rpp:Nazev>Vydej</rpp:Nazev>"
    "<rpp:DatumPlatnostiOd>2021-01-01</rpp:DatumPlatnostiOd></rppe:CinnostAgendy></rppd:SeznamCinnosti>"
    "<rppd:SeznamPusobnosti><rppd:PusobnostOvm rpp:stav=\"spravny\"><rppd:PocetUrednikuOvm>3</rppd:PocetUrednikuOvm>"
    "<rppd:DatumPlatnostiOd>2020-07-01</rppd:DatumPlatnostiOd><rppd:Ovm><rpp:Kod>00064581</rpp:Kod>"
    "<rpp:Nazev>Praha</rpp:Nazev></rppd:Ovm></rppd:PusobnostOvm></rppd:SeznamPusobnosti>");

// The element argument may carry attributes after the name. The closing tag takes only the part
// before the first space: "rppd:PusobnostOvm rpp:stav=..." closes as "rppd:PusobnostOvm". With an
// empty inner text the result is the short form, holding just the agenda and its authority.
QString competence(const QString &element, const QString &inner)
{
    return QStringLiteral("<%1><rppdt:Agenda %2><rpp:Kod>A343</rpp:Kod><rpp:Nazev>Evidence</rpp:Nazev>"
                          "<rpp:DatumPlatnostiOd>2020-07-01</rpp:DatumPlatnostiOd><rppdt:Souhlas>true</rppdt:Souhlas>"
                          "</rppdt:Agenda><rppdt:Ovm><rpp:Kod>00064581</rpp:Kod><rpp:Nazev>Praha</rpp:Nazev></rppdt:Ovm>%3</%4>")
        .arg(element, agendaStates(), inner, element.section(u' ', 0, 0));
}

// A template for the fields that the activity records have in common: arg(7) gives the code CR7.
// The number lets a test tell which activity ended up in which list.
const QString kActivity = QStringLiteral("<rpp:Kod>CR%1</rpp:Kod><rpp:Nazev>Cinnost</rpp:Nazev>"
                                         "<rpp:DatumPlatnostiOd>2020-07-01</rpp:DatumPlatnostiOd>");

} // namespace

// Compares the registered names, namespaces, item names, flags and options with literal tables.
// Several C++ classes may stand for one element name, so the lookups start from the type and not
// from the name.
TEST_F(Rpp, RegistryHoldsTheNamesTheTablesGive)
{
    const struct {
        const soap::TypeInfo &type;
        const char *xmlName;
        // A temporary bound here by the braced initialization lives as long as the array, so a row
        // may name a computed namespace as well as a constant. Parentheses instead of braces would
        // lose that guarantee.
        const QString &ns;
    } classes[] = {
        {ra::Agenda::staticType(), "Agenda", kRppd},
        {ra::Agenda2::staticType(), "Agenda", kRppd},
        {ra::Agenda3::staticType(), "Agenda", kRppd},
        {ra::PusobnostOvm::staticType(), "PusobnostOvm", kRppd},
        {ra::PusobnostOvm2::staticType(), "PusobnostOvm", kRppd},
        {ra::PusobnostOvm3::staticType(), "PusobnostOvm", kRppd},
        {ra::PusobnostOvm4::staticType(), "PusobnostOvm", kRppd},
        {ra::CinnostAgendyPusobnostiOvm::staticType(), "CinnostAgendyPusobnostiOvm", kRppd},
        {ra::CinnostAgendyPusobnostiOvm2::staticType(), "CinnostAgendyPusobnostiOvm", kRppd},
        {ra::CinnostAgendyPusobnostiOvm3::staticType(), "CinnostAgendyPusobnostiOvm", kRppd},
        {ra::SeznamCinnostiAgendy2::staticType(), "SeznamCinnostiAgendy", kRppd},
        {ra::SeznamIdentifikatoruReferencnihoUdaje2::staticType(), "SeznamIdentifikatoruReferencnihoUdaje", kRpp},
        {ra::IdentifikaceZaznamuTypR2::staticType(), "IdentifikaceZaznamuTypR", kRppd},
        {ra::Sluzba2::staticType(), "Sluzba", kRppd},
        {ra::Ais2::staticType(), "Ais", kRppd},
        {ra::AgendaStavType::staticType(), "AgendaStavType", kRppdt},
        {ra::IsEditType::staticType(), "IsEditType", kRppe},
        {ra::RppVypisAgenduData::staticType(), "RppVypisAgenduData", kRppd},
        {ra::RppOdpoved::staticType(), "RppOdpoved", op(QStringLiteral("IszrRppVypisAgendu"))},
        {rp::RppOdpoved::staticType(), "RppOdpoved", op(QStringLiteral("IszrRppVypisPusobnostOvm"))},
        {ra::Za::staticType(), "Za", kRppd},
        {rp::za::staticType(), "za", kRppd},
        {ra::IszrZadostRAifoIcoAbstractType::staticType(), "IszrZadostRAifoIcoAbstractType", kAbs},
        {ra::InformacniSystemEditType::staticType(), "InformacniSystemEditType", kRppe},
        {ra::KodAisAgendyEditStavType::staticType(), "KodAisAgendyEditStavType", kRppe},
    };
    // Name and namespace are joined with an @ so that one comparison covers both. The C++ suffix
    // must not reach the wire: Agenda, Agenda2 and Agenda3 all answer with "Agenda" in kRppd.
    for (const auto &c : classes)
        EXPECT_EQ(xmlNameOf(c.type), QLatin1String(c.xmlName) + u'@' + c.ns) << c.type.name;
    // The records of annual use differ between the modules only in the case of their names.
    EXPECT_NE(&ra::Za::staticType(), &rp::za::staticType());

    auto &reg = soap::remotableRegistry();
    const struct {
        const soap::TypeInfo &type;
        const char *property;
        // Empty means that nothing is registered: no namespace of its own for the property, or no
        // name for list items. A null QString compares equal to an empty one, so the {} in the
        // rows matches either.
        QString ns, item;
    } props[] = {
        {ra::Agenda3::staticType(), "stavAgenda", kRpp, {}},
        {ra::Agenda3::staticType(), "stavOpravneniAis", kRpp, {}},
        {ra::Agenda3::staticType(), "SeznamIs", {}, QStringLiteral("IsAgendy")},
        {ra::Agenda3::staticType(), "SeznamPusobnosti", {}, QStringLiteral("PusobnostOvm")},
        {ra::Agenda3::staticType(), "SeznamUstanoveni", {}, QStringLiteral("PravniUstanoveniPredpis")},
        {ra::Agenda2::staticType(), "stavCeleAgendy", kRpp, {}},
        {ra::IsAgendyStavType::staticType(), "stav", kRpp, {}},
        {ra::PusobnostOvm3::staticType(), "stav", kRpp, {}},
        {ra::RozhodnutiStavType::staticType(), "stavCelehoRozhodnuti", kRpp, {}},
        {ra::RozhodnutiStavType::staticType(), "SeznamUstanoveni", {}, QStringLiteral("UstanoveniPpRozhodnuti")},
        {ra::PusobnostOvm::staticType(), "SeznamCinnostiAgendy", {}, QStringLiteral("CinnostAgendyPusobnostiOvm")},
        {ra::UstanoveniType::staticType(), "SeznamUstanoveni", {}, QStringLiteral("Ustanoveni")},
        {ra::Za::staticType(), "Svy", {}, QStringLiteral("Uvy")},
        {rp::za::staticType(), "svy", {}, QStringLiteral("uvy")},
        {ra::Uvy::staticType(), "Sud", {}, QStringLiteral("Ud")},
        {rp::uvy::staticType(), "sud", {}, QStringLiteral("ud")},
        {ra::PopisnySouborSluzbyType::staticType(), "popisnySouborTyp", {}, {}},
        {ra::SluzbaType::staticType(), "SeznamVolanychSluzeb", {}, QStringLiteral("VolanaSluzba")},
    };
    for (const auto &p : props) {
        // Both lookups run for each row, so an attribute row also proves that the property has no
        // item name, and a list row that it has no namespace of its own. The popisnySouborTyp row
        // expects neither.
        EXPECT_EQ(reg.propertyNamespace(p.type, QLatin1String(p.property)), p.ns) << p.type.name << '.' << p.property;
        EXPECT_EQ(reg.arrayItemName(p.type, QLatin1String(p.property)), p.item) << p.type.name << '.' << p.property;
    }

    // Flags of a few fields: optional, list, attribute, text.
    auto flagsOf = [](const soap::TypeInfo &t, const char *name) -> unsigned {
        // The name is matched exactly, case included, against the property table of the type.
        for (const auto &p : t.properties)
            if (qstrcmp(p.name, name) == 0)
                return p.flags;
        // Differs from each value expected below. Returning 0 instead would let a renamed or
        // mistyped property pass the check that expects 0u.
        return 0xFFFF;
    };
    using namespace soap::flag;
    // The flags are compared whole, not masked. Attribute alone therefore also states that
    // stavAgenda is required, since Optional is absent; stav of IsAgendyStavType carries both.
    EXPECT_EQ(flagsOf(ra::Agenda3::staticType(), "stavAgenda"), Attribute);
    EXPECT_EQ(flagsOf(ra::Agenda3::staticType(), "Kod"), Optional);
    EXPECT_EQ(flagsOf(ra::IsAgendyStavType::staticType(), "stav"), Optional | Attribute);
    // List marks elements that repeat directly inside their parent, as VysledekDetail does in the
    // status. A list with a wrapper element has a registered item name instead.
    EXPECT_EQ(flagsOf(ra::AplikacniStatusType::staticType(), "VysledekDetail"), Optional | List);
    EXPECT_EQ(flagsOf(ra::SeznamCinnostiAgendy2::staticType(), "CinnostAgendy"), List);
    EXPECT_EQ(flagsOf(ra::KodAisAgendyEditStavType::staticType(), "Text"), Text);
    // No flags means a required plain element. This property is a wrapped list, with its item name
    // checked in the table above; because it is not Optional, an extended competence without it is
    // a parse error in a later test.
    EXPECT_EQ(flagsOf(ra::PusobnostOvm::staticType(), "SeznamCinnostiAgendy"), 0u);

    // Simple types and enumerations are registered in their namespaces.
    for (const char *name : {"StavRppType", "VysledekSubKodRppType", "ZpravaIdType", "KodSluzbyType",
                             "SubTypInformacnihoSystemuType", "Array_Of_Agenda", "SeznamCinnosti"})
        EXPECT_FALSE(reg.simpleTypes(QLatin1String(name)).empty()) << name;
    // Here the lookup goes by wire name and namespace together, so a type registered under the
    // right name in a wrong namespace is not found.
    EXPECT_FALSE(reg.simpleTypesByXmlName(QStringLiteral("ZpravaIdType"), kRppdt).empty());
    EXPECT_FALSE(reg.simpleTypesByXmlName(QStringLiteral("TypInformacnihoSystemuType"), kRppe).empty());

    // The operations' wrappers are literal parameters; their element classes inherit the option.
    EXPECT_EQ(reg.classEntry(ra::RppVypisAgenduType::staticType())->options, soap::option::LiteralParam);
    EXPECT_EQ(reg.classEntry(rp::RppVypisPusobnostOvmResponseType::staticType())->options, soap::option::LiteralParam);
    EXPECT_EQ(ra::RppVypisAgendu().serializationOptions(), soap::option::LiteralParam);
    EXPECT_EQ(rp::RppVypisPusobnostOvmResponse().serializationOptions(), soap::option::LiteralParam);

    // Both operations now carry their argument and result types.
    for (const char *port : {"IszrRppVypisAgenduPortType", "IszrRppVypisPusobnostOvmPortType"}) {
        const auto e = soap::invokableRegistry().find(QLatin1String(port));
        ASSERT_TRUE(e);
        // An assertion that ends the test, because resultType is called through right after the
        // loop and must not be null there.
        ASSERT_TRUE(e->methods.front().method.argumentType && e->methods.front().method.resultType) << port;
    }
    // Types are compared by the address of their description, so this holds only for the very same
    // class, not for one with an equal name.
    EXPECT_EQ(&soap::invokableRegistry().find(QStringLiteral("IszrRppVypisPusobnostOvmPortType"))->methods.front().method.resultType(),
              &rp::RppVypisPusobnostOvmResponse::staticType());
}

// Takes a sample from each enumeration through both directions. Some texts differ from their
// identifiers, with spaces for underscores (JINY_TYP is written "JINY TYP"), while others, such as
// nespravny or W, are identical.
TEST_F(Rpp, EnumerationWireTextsBothWays)
{
    auto &reg = soap::remotableRegistry();
    const struct {
        // The value-initialized enum handed to soapEnumInfo serves for its type; the info that
        // comes back covers the whole enumeration, which is why rows with different values can
        // pass the same argument.
        const soap::EnumInfo &info;
        int value;
        const char *wire;
    } rows[] = {
        {soapEnumInfo(ra::VysledekSubKodRppType{}), int(ra::VysledekSubKodRppType::OBECNA_CHYBA_SLUZBY), "OBECNA CHYBA SLUZBY"},
        {soapEnumInfo(ra::VysledekSubKodRppType{}), int(ra::VysledekSubKodRppType::NEPOVOLENY_NAZEV_TYPU_OVM), "NEPOVOLENY NAZEV TYPU OVM"},
        {soapEnumInfo(ra::VysledekSubKodRppType{}), int(ra::VysledekSubKodRppType::NEPOVOLENY_TYP_VAZBY_K_CINNOSTI_PRO_TYP_SLUZBY),
         "NEPOVOLENY TYP VAZBY K CINNOSTI PRO TYP SLUZBY"},
        {soapEnumInfo(ra::VysledekSubKodRppType{}), int(ra::VysledekSubKodRppType::CHYBA_OPRAVNENI), "CHYBA OPRAVNENI"},
        {soapEnumInfo(ra::TypVazbyKCinnostiType{}), int(ra::TypVazbyKCinnostiType::BEZ_KONTROLY), "BEZ KONTROLY"},
        {soapEnumInfo(ra::TypVazbyKCinnostiType{}), int(ra::TypVazbyKCinnostiType::SPECIALNI), "SPECIALNI"},
        {soapEnumInfo(ra::TypVazbyKCinnostiType{}), int(ra::TypVazbyKCinnostiType::INTERNI), "INTERNI"},
        {soapEnumInfo(ra::TypUstanoveniType{}), int(ra::TypUstanoveniType::JINY_TYP), "JINY TYP"},
        {soapEnumInfo(ra::TypUstanoveniType{}), int(ra::TypUstanoveniType::HLAVA), "HLAVA"},
        {soapEnumInfo(ra::TypPravnihoPredpisuType{}), int(ra::TypPravnihoPredpisuType::PRAVNI_PREDPIS_SBIRKY_ZAKONU),
         "PRAVNI PREDPIS SBIRKY ZAKONU"},
        {soapEnumInfo(ra::StavRppType{}), int(ra::StavRppType::nespravny), "nespravny"},
        {soapEnumInfo(ra::TypOpravneniUdajeAisType{}), int(ra::TypOpravneniUdajeAisType::W), "W"},
        {soapEnumInfo(ra::SubTypInformacnihoSystemuType{}), int(ra::SubTypInformacnihoSystemuType::RPP2), "RPP2"},
    };
    // Each row must survive the round trip. NEPOVOLENY_NAZEV_TYPU_OVM2 cannot be a row, since its
    // text reads back as the constant without the 2; it is checked on its own below.
    for (const auto &r : rows) {
        EXPECT_EQ(reg.enumToWire(r.info, r.value), QLatin1String(r.wire)) << r.wire;
        EXPECT_EQ(reg.enumFromWire(r.info, QLatin1String(r.wire)), r.value) << r.wire;
    }
    const auto &sub = soapEnumInfo(ra::VysledekSubKodRppType{});
    // Counts identifiers, not distinct texts, as two identifiers may share a text. A constant
    // added to or dropped from the enumeration has to be matched here.
    EXPECT_EQ(sub.identifiers.size(), 75u);
    // The duplicate writes the shared text, which always reads as the first of the two.
    EXPECT_EQ(reg.enumToWire(sub, int(ra::VysledekSubKodRppType::NEPOVOLENY_NAZEV_TYPU_OVM2)),
              QStringLiteral("NEPOVOLENY NAZEV TYPU OVM"));
    // Identifiers are not wire texts; texts are exact.
    EXPECT_FALSE(reg.enumFromWire(sub, QStringLiteral("NEVALIDNI_DATA")));
    // The trailing blank counts as part of the text: nothing is trimmed before the lookup.
    EXPECT_FALSE(reg.enumFromWire(sub, QStringLiteral("NEVALIDNI DATA ")));
    EXPECT_FALSE(reg.enumFromWire(soapEnumInfo(ra::TypUstanoveniType{}), QStringLiteral("JINY_TYP")));
}

// Builds each request through the setters, sends it through the port class with a fake transport,
// and compares the captured body with a stored fixture. The answer given back must itself be
// readable, because the port parses it before it returns.
TEST_F(Rpp, RequestsMatchTheGoldenEnvelopes)
{
    // Shared by both blocks and overwritten by each call, so it has to be compared before the next
    // request is sent.
    QByteArray sent;
    auto transport = [&](const QByteArray &answer) {
        // The answer is captured by value because this inner function outlives the call to
        // transport() that makes it. The sent body is captured by reference, so that the test sees
        // what was written.
        return [&sent, answer](const soap::Request &req) {
            sent = req.body;
            return answer;
        };
    };
    {
        auto data = std::make_unique<ra::RppVypisAgenduDataType>();
        data->setKodAgendy(QStringLiteral("A343"));
        data->setDatumPlatnostiOd(date<ra::DatumPlatnostiOdType>(2020, 7, 1));
        data->setBudouciPlatnost(false);
        auto zadost = std::make_unique<ra::Zadost>();
        // Records are assembled from the inside out, and each move leaves the local pointer null.
        // A field has to be set before its record is handed to the parent.
        zadost->setRppVypisAgenduData(std::move(data));
        ra::RppVypisAgendu req;
        req.setZadostInfo(requestHeader());
        req.setZadost(std::move(zadost));
        ra::IszrRppVypisAgenduPortType port(transport(envelope11(agendaAnswer(kStatusOk, agendaStates(), kFullAgenda))));
        const auto r = port.IszrRppVypisAgendu(req);
        ASSERT_TRUE(r);
        // An empty difference stands for agreement, hence the comparison with an empty string. On
        // failure the envelope actually sent is printed, to be held against the fixture.
        EXPECT_EQ(xmlDifference(readFixture(QStringLiteral("rpp/RppVypisAgenduRequest.xml")), sent), QString()) << sent.constData();
    }
    {
        auto id = std::make_unique<rp::IdentifikacePusobnostiType>();
        id->setKodAgendy(QStringLiteral("A343"));
        id->setDatumPlatnostiAgendyOd(date<rp::DatumPlatnostiOdType>(2020, 7, 1));
        id->setKodOvm(QStringLiteral("00064581"));
        auto data = std::make_unique<rp::RppVypisPusobnostOvmDataType>();
        data->setKompletniIdentifikace(std::move(id));
        auto zadost = std::make_unique<rp::Zadost>();
        zadost->setRppVypisPusobnostOvmData(std::move(data));
        rp::RppVypisPusobnostOvm req;
        req.setZadostInfo(requestHeader());
        auto auth = std::make_unique<rp::AutorizaceType>();
        auth->setSeznamUdaju(QStringLiteral("pusobnost"));
        req.setAutorizaceInfo(std::move(auth));
        req.setZadost(std::move(zadost));
        // Consists of the header alone. The wrapper RppOdpoved may be missing from a readable
        // answer; the test then expects it to be reported as not specified.
        const QString answer = QStringLiteral(
            "<op:RppVypisPusobnostOvmResponse xmlns:op=\"urn:cz:isvs:iszr:schemas:IszrRppVypisPusobnostOvm:v1\" %1>%2"
            "</op:RppVypisPusobnostOvmResponse>").arg(kNs, kOdpovedInfo);
        rp::IszrRppVypisPusobnostOvmPortType port(transport(envelope11(answer)));
        const auto r = port.IszrRppVypisPusobnostOvm(req);
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->RppOdpoved_Specified());
        EXPECT_EQ(xmlDifference(readFixture(QStringLiteral("rpp/RppVypisPusobnostOvmRequest.xml")), sent), QString())
            << sent.constData();
    }
}

// Follows one answer down to its deepest lists, checking values together with the _Specified flags
// that tell an absent element from an empty or default one. Sizes are asserted before indexing, so
// a short list ends the test instead of reading past its end.
TEST_F(Rpp, FullAgendaAnswerIsReadWithItsStatesAndLists)
{
    // A warning with two details. The second leaves out VysledekPopis, so the flags can be checked
    // for one detail without those of the other.
    const QString status = QStringLiteral(
        "<rppd:AplikacniStatus><rpp:VysledekKod>VAROVANI</rpp:VysledekKod><rpp:VysledekDetail>"
        "<rpp:VysledekSubKod>NEPOVOLENY NAZEV TYPU OVM</rpp:VysledekSubKod><rpp:VysledekPopis>typ</rpp:VysledekPopis>"
        "</rpp:VysledekDetail><rpp:VysledekDetail><rpp:VysledekSubKod>CHYBI CINNOST</rpp:VysledekSubKod>"
        "</rpp:VysledekDetail></rppd:AplikacniStatus>");
    // stavAgenda is switched to nespravny here while stavUstanoveniPp stays spravny, so a value
    // read into the neighbouring field would show.
    const auto r = readAgendaAnswer(agendaAnswer(status, agendaStates(QStringLiteral("nespravny")), kFullAgenda));
    ASSERT_TRUE(r->RppOdpoved_Specified());
    // This pointer, like the agenda pointer below, refers into the tree owned by r and is valid
    // only while r lives.
    const ra::RppVypisAgenduDataResponseType *data = r->RppOdpoved()->RppVypisAgenduDataResponse();
    ASSERT_TRUE(data);
    EXPECT_EQ(data->AplikacniStatus()->VysledekKod(), uProxyCommon::VysledekKodType::VAROVANI);
    ASSERT_EQ(data->AplikacniStatus()->VysledekDetail().size(), 2u);
    EXPECT_EQ(data->AplikacniStatus()->VysledekDetail()[0]->VysledekSubKod(), ra::VysledekSubKodRppType::NEPOVOLENY_NAZEV_TYPU_OVM);
    EXPECT_EQ(data->AplikacniStatus()->VysledekDetail()[1]->VysledekSubKod(), ra::VysledekSubKodRppType::CHYBI_CINNOST);
    EXPECT_FALSE(data->AplikacniStatus()->VysledekDetail()[1]->VysledekPopis_Specified());

    const ra::Agenda3 *a = data->Agenda();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->stavAgenda(), ra::StavRppType::nespravny);
    EXPECT_EQ(a->stavCeleAgendy(), ra::StavRppType::nespravny);
    EXPECT_EQ(a->stavUstanoveniPp(), ra::StavRppType::spravny);
    EXPECT_EQ(a->stavOpravneniAis(), ra::StavRppType::nespravny);
    EXPECT_TRUE(a->Kod_Specified());
    EXPECT_EQ(a->Kod(), QStringLiteral("A343"));
    EXPECT_EQ(a->DatumPlatnostiOd()->date(), QDate(2020, 7, 1));
    EXPECT_FALSE(a->DatumPlatnostiDo_Specified());
    EXPECT_TRUE(a->Souhlas());
    EXPECT_EQ(a->RegistrujiciOvm()->Nazev(), QStringLiteral("Ministerstvo vnitra"));
    ASSERT_EQ(a->SeznamIs().size(), 2u);
    EXPECT_TRUE(a->SeznamIs()[0]->stav_Specified());
    EXPECT_EQ(a->SeznamIs()[0]->stav(), ra::StavRppType::nespravny);
    // The second system has no state attribute. Only the flag can say so, because the getter
    // returns a plain enumeration value.
    EXPECT_FALSE(a->SeznamIs()[1]->stav_Specified());
    EXPECT_EQ(a->SeznamIs()[1]->Kod(), 13);
    EXPECT_EQ(a->SeznamPovolenychNazvuTypuOvm(), (std::vector<QString>{QStringLiteral("Obec"), QStringLiteral("Kraj")}));
    ASSERT_TRUE(a->SeznamCinnosti());
    const auto &activities = a->SeznamCinnosti()->CinnostAgendy();
    ASSERT_EQ(activities.size(), 2u);
    EXPECT_EQ(activities[0]->Kod(), QStringLiteral("CR1"));
    EXPECT_EQ(activities[0]->SeznamPovolenychOvm(), std::vector<QString>{QStringLiteral("00064581")});
    ASSERT_EQ(activities[0]->SeznamOpravneni().size(), 1u);
    EXPECT_EQ(activities[0]->SeznamOpravneni()[0]->KodAis(), 12);
    ASSERT_EQ(activities[0]->SeznamOpravneni()[0]->SeznamUdajuAis().size(), 1u);
    EXPECT_EQ(activities[0]->SeznamOpravneni()[0]->SeznamUdajuAis()[0]->TypOpravneniUdaje(), ra::TypOpravneniUdajeAisType::R);
    // CR2 comes without the element, and that is recorded as not specified and not merely as an
    // empty list.
    EXPECT_FALSE(activities[1]->SeznamOpravneni_Specified());
    ASSERT_EQ(a->SeznamPusobnosti().size(), 1u);
    EXPECT_EQ(a->SeznamPusobnosti()[0]->PocetUrednikuOvm(), 3);
    EXPECT_EQ(a->SeznamPusobnosti()[0]->Ovm()->Kod(), QStringLiteral("00064581"));

    // A full agenda without its code: the code stays empty and is not written back.
    QString noCode = kFullAgenda;
    // Works on a copy. The prefix and the value together pick out the agenda's own code; the other
    // codes in the fragment use rpp or rppe and stay.
    noCode.remove(QStringLiteral("<rppd:Kod>A343</rppd:Kod>"));
    const auto r2 = readAgendaAnswer(agendaAnswer(kStatusOk, agendaStates(), noCode));
    const ra::Agenda3 *a2 = r2->RppOdpoved()->RppVypisAgenduDataResponse()->Agenda();
    EXPECT_FALSE(a2->Kod_Specified());
    EXPECT_TRUE(a2->Kod().isEmpty());
    // The colon before the name keeps the search independent of which prefix the writer chooses.
    EXPECT_FALSE(soap::writeDocument(*a2).contains(":Kod>A343"));
}

// A fault in a status or a state must stop the reading. If a default were filled in instead, a
// damaged answer could pass for a good one.
TEST_F(Rpp, MissingStatusOrStateIsAParseErrorNeverOk)
{
    // Each row damages one thing in an answer that otherwise reads, as the preceding test shows.
    // If a fragment is reworded so that a replacement finds nothing, the answer stays intact and
    // the row fails for want of an exception. The equals sign in "rpp:stavAgenda=" keeps that edit
    // away from rpp:stavAgendaAis, and the code "ok" is unknown because wire texts are matched
    // with their case.
    const struct {
        const char *what;
        QString body;
    } cases[] = {
        {"application status without its code",
         agendaAnswer(QStringLiteral("<rppd:AplikacniStatus/>"), agendaStates(), kFullAgenda)},
        {"no application status", agendaAnswer({}, agendaStates(), kFullAgenda)},
        {"required state attribute missing",
         agendaAnswer(kStatusOk, agendaStates().remove(QStringLiteral("rpp:stavAgendaAis=\"spravny\"")), kFullAgenda)},
        {"state attribute unqualified", agendaAnswer(kStatusOk, agendaStates().replace(QStringLiteral("rpp:stavAgenda="),
                                                                                    QStringLiteral("stavAgenda=")), kFullAgenda)},
        {"competence without its state", agendaAnswer(kStatusOk, agendaStates(),
                                                      QString(kFullAgenda).remove(QStringLiteral(" rpp:stav=\"spravny\"")))},
        {"unknown result code", agendaAnswer(QStringLiteral("<rppd:AplikacniStatus><rpp:VysledekKod>ok</rpp:VysledekKod>"
                                                            "</rppd:AplikacniStatus>"), agendaStates(), kFullAgenda)},
        {"header status without its code",
         QString(agendaAnswer(kStatusOk, agendaStates(), kFullAgenda)).replace(QStringLiteral("<reg:VysledekKod>OK</reg:VysledekKod>"), QString())},
        {"element of the agenda in the wrong namespace",
         agendaAnswer(kStatusOk, agendaStates(), QString(kFullAgenda).replace(QStringLiteral("rppd:Souhlas"), QStringLiteral("rpp:Souhlas")))},
    };
    for (const auto &c : cases)
        EXPECT_THROW(readAgendaAnswer(c.body), soap::SoapParseError) << c.what;
}

// Covers the writing side of the same rule: a required field that was never set is reported and
// not written with a default.
TEST_F(Rpp, UnsetRequiredStateIsAWriteErrorNamingItsPath)
{
    ra::PusobnostOvm4 p;
    p.setPocetUrednikuOvm(1);
    p.setDatumPlatnostiOd(date<ra::DatumPlatnostiOdType>(2020, 7, 1));
    auto ovm = std::make_unique<ra::OvmType>();
    ovm->setKod(QStringLiteral("1"));
    ovm->setNazev(QStringLiteral("x"));
    p.setOvm(std::move(ovm));
    // Caught by hand and not with EXPECT_THROW, because the message is examined too: it must
    // contain the path to the field, where @ marks an attribute. A different exception type would
    // escape and fail the test.
    try {
        soap::writeDocument(p);
        ADD_FAILURE() << "written without its state";
    } catch (const soap::SoapWriteError &e) {
        EXPECT_TRUE(e.message().contains(QLatin1String("PusobnostOvm/@stav"))) << e.what();
    }
    // The same object is completed and written again, so the refused write must have left it
    // usable.
    p.setstav(ra::StavRppType::spravny);
    const QByteArray xml = soap::writeDocument(p);
    // The output is parsed and the attribute looked up by namespace, so the check does not depend
    // on the prefix that the writer picked.
    const auto doc = soap::parseXml(xml, 1 << 20, 64);
    EXPECT_EQ(doc->ns, kRppd);
    ASSERT_TRUE(doc->attribute(kRpp, QStringLiteral("stav")));
    EXPECT_EQ(doc->attribute(kRpp, QStringLiteral("stav"))->value, QStringLiteral("spravny"));

    // An optional state is written only once set; a required date left without a value is refused.
    ra::IsAgendyStavType is;
    is.setKod(5);
    // The search is case-sensitive: a capital "Stav" in a type name would not count as the
    // attribute.
    EXPECT_FALSE(soap::writeDocument(is).contains("stav"));
    ra::IdentifikacePusobnostiType id;
    id.setDatumPlatnostiAgendyOd(std::make_unique<ra::DatumPlatnostiOdType>());
    EXPECT_THROW(soap::writeDocument(id), soap::SoapWriteError);
}

// Looks at names that occur in more than one role: two kinds of activity side by side in one list,
// then one element name standing for two records, depending on the wrapper around it.
TEST_F(Rpp, CompetenceActivitiesOfBothKindsAndTheSharedItemName)
{
    // The inner text has its own placeholders filled before it goes into competence(), and that
    // result is finished before the outer call, so the %1 to %3 of the inner text never meet those
    // of the envelope.
    const QString answer = QStringLiteral(
        "<op:RppVypisPusobnostOvmResponse xmlns:op=\"urn:cz:isvs:iszr:schemas:IszrRppVypisPusobnostOvm:v1\" %1>%2"
        "<op:RppOdpoved><op:RppVypisPusobnostOvmDataResponse>%3%4</op:RppVypisPusobnostOvmDataResponse></op:RppOdpoved>"
        "</op:RppVypisPusobnostOvmResponse>")
        .arg(kNs, kOdpovedInfo, kStatusOk,
             competence(QStringLiteral("rppd:PusobnostOvm rpp:stav=\"nespravny\""),
                        QStringLiteral("<rppd:PocetUrednikuOvm>5</rppd:PocetUrednikuOvm>"
                                       "<rppd:DatumPlatnostiOd>2020-07-01</rppd:DatumPlatnostiOd>"
                                       "<rppd:SeznamCinnostiAgendy><rppd:CinnostAgendyPusobnostiOvm>%1"
                                       "<rppd:PocetUvazku>1.25</rppd:PocetUvazku></rppd:CinnostAgendyPusobnostiOvm>"
                                       "<rppd:CinnostAgendy>%2</rppd:CinnostAgendy>"
                                       "<rppd:CinnostAgendyPusobnostiOvm>%3<rppd:PocetUvazku>0.5</rppd:PocetUvazku>"
                                       "</rppd:CinnostAgendyPusobnostiOvm></rppd:SeznamCinnostiAgendy>")
                            .arg(kActivity.arg(1), kActivity.arg(2), kActivity.arg(3))));
    auto o = soap::readResponse(QStringLiteral("IszrRppVypisPusobnostOvmPortType"), QStringLiteral("IszrRppVypisPusobnostOvm"),
                                envelope11(answer));
    std::unique_ptr<rp::RppVypisPusobnostOvmResponse> r(static_cast<rp::RppVypisPusobnostOvmResponse *>(o.release()));
    // In this module the record that holds both kinds of activity has the suffix 4; in ra the same
    // class ends in 3.
    const rp::PusobnostOvm4 *p = r->RppOdpoved()->RppVypisPusobnostOvmDataResponse()->PusobnostOvm();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->stav(), rp::StavRppType::nespravny);
    EXPECT_EQ(p->Agenda()->stavCeleAgendy(), rp::StavRppType::nespravny);
    EXPECT_EQ(p->Agenda()->Kod(), QStringLiteral("A343"));
    EXPECT_EQ(p->Ovm()->Nazev(), QStringLiteral("Praha"));
    EXPECT_EQ(p->PocetUrednikuOvm(), 5);
    // The activities alternate in the document: CR1 with a workload, CR2 without, CR3 with. They
    // are sorted by element name into two lists, and each keeps document order, so this one holds
    // CR1 and CR3.
    const auto &withFte = p->SeznamCinnostiAgendy()->CinnostAgendyPusobnostiOvm();
    ASSERT_EQ(withFte.size(), 2u);
    EXPECT_EQ(withFte[0]->Kod(), QStringLiteral("CR1"));
    // The decimal is held and compared as text, so 1.25 involves no rounding.
    EXPECT_EQ(withFte[0]->PocetUvazku()->value(), QStringLiteral("1.25"));
    EXPECT_EQ(withFte[1]->Kod(), QStringLiteral("CR3"));
    ASSERT_EQ(p->SeznamCinnostiAgendy()->CinnostAgendy().size(), 1u);
    EXPECT_EQ(p->SeznamCinnostiAgendy()->CinnostAgendy()[0]->Kod(), QStringLiteral("CR2"));

    // Two lists with items named "PusobnostOvm": the wrapper decides the record.
    const QByteArray lists = QStringLiteral(
        "<rppd:RppVypisSeznamPusobnostiOvmDataResponse %1>%2<rppd:SeznamPusobnostiOvmZakladni>%3%4"
        "</rppd:SeznamPusobnostiOvmZakladni><rppd:SeznamPusobnostiOvmRozsireny>%5</rppd:SeznamPusobnostiOvmRozsireny>"
        "</rppd:RppVypisSeznamPusobnostiOvmDataResponse>")
        .arg(kNs, kStatusOk, competence(QStringLiteral("rppd:PusobnostOvm"), {}), competence(QStringLiteral("rppd:PusobnostOvm"), {}),
             competence(QStringLiteral("rppd:PusobnostOvm"),
                        QStringLiteral("<rppd:SeznamCinnostiAgendy><rppd:CinnostAgendyPusobnostiOvm>%1"
                                       "</rppd:CinnostAgendyPusobnostiOvm></rppd:SeznamCinnostiAgendy>").arg(kActivity.arg(7))))
        .toUtf8();
    const auto l = readAs<ra::RppVypisSeznamPusobnostiOvmDataResponse>(lists);
    ASSERT_EQ(l->SeznamPusobnostiOvmZakladni().size(), 2u);
    // type() reports the class of the object that was actually created, and comparing addresses
    // tells PusobnostOvm2 from PusobnostOvm although both are called "PusobnostOvm" on the wire.
    EXPECT_EQ(&l->SeznamPusobnostiOvmZakladni()[0]->type(), &ra::PusobnostOvm2::staticType());
    ASSERT_EQ(l->SeznamPusobnostiOvmRozsireny().size(), 1u);
    const ra::PusobnostOvm &ext = *l->SeznamPusobnostiOvmRozsireny()[0];
    EXPECT_EQ(&ext.type(), &ra::PusobnostOvm::staticType());
    ASSERT_EQ(ext.SeznamCinnostiAgendy().size(), 1u);
    EXPECT_EQ(ext.SeznamCinnostiAgendy()[0]->Kod(), QStringLiteral("CR7"));
    // The extended form requires its list of activities.
    QByteArray noList = lists;
    // Puts a short competence at the front of the extended list. The same fragment was accepted in
    // the basic list just above, so the failure comes from the place it stands in. The searched
    // text is the opening tag only; the closing one has a slash and is not matched.
    noList.replace("<rppd:SeznamPusobnostiOvmRozsireny>", "<rppd:SeznamPusobnostiOvmRozsireny>" +
                   competence(QStringLiteral("rppd:PusobnostOvm"), {}).toUtf8());
    EXPECT_THROW(readAs<ra::RppVypisSeznamPusobnostiOvmDataResponse>(noList), soap::SoapParseError);
}

// Uses a record that contains itself to check deep reading, writing and the refusal of documents
// that go too deep.
TEST_F(Rpp, ProvisionsNestToTheReadersDepthLimit)
{
    auto nested = [](int levels) {
        QString inner;
        // Builds from the innermost level outwards, wrapping the previous result each time, so the
        // outermost provision ends up as number 1. Odd levels are PARAGRAF and even ones JINY TYP.
        // The nested text is the last argument inserted, and the deepest level gets no list
        // element at all.
        for (int i = levels; i > 0; --i)
            inner = QStringLiteral("<rpp:Ustanoveni><rpp:Paragraf>%1</rpp:Paragraf><rpp:Typ>%2</rpp:Typ>%3</rpp:Ustanoveni>")
                        .arg(i)
                        .arg(i % 2 ? QStringLiteral("PARAGRAF") : QStringLiteral("JINY TYP"))
                        .arg(inner.isEmpty() ? QString() : QStringLiteral("<rpp:SeznamUstanoveni>%1</rpp:SeznamUstanoveni>").arg(inner));
        inner.replace(QStringLiteral("<rpp:Ustanoveni>"), QStringLiteral("<rpp:Ustanoveni>"), Qt::CaseSensitive);
        // The outermost list belongs to the regulation (rppd); inner lists to provisions (rpp).
        QString first = inner;
        // Renames just the outermost provision, by position: its opening tag is the first text in
        // the string and its closing tag the last. A replacement by text would move the inner
        // levels to the wrong namespace too.
        first.replace(0, QStringLiteral("<rpp:Ustanoveni>").size(), QStringLiteral("<rppd:Ustanoveni>"));
        first.chop(QStringLiteral("</rpp:Ustanoveni>").size());
        first += QStringLiteral("</rppd:Ustanoveni>");
        return QStringLiteral("<rppd:PravniPredpis %1><rpp:Cislo>89</rpp:Cislo><rpp:Rok>2012</rpp:Rok>"
                              "<rpp:Typ>PRAVNI PREDPIS SBIRKY ZAKONU</rpp:Typ><rppd:SeznamUstanoveni>%2</rppd:SeznamUstanoveni>"
                              "</rppd:PravniPredpis>")
            .arg(kNs, first)
            .toUtf8();
    };
    // Each level adds two nested elements, the provision and its list. With the root, the first
    // list and the leaf, 25 levels open 52 elements at once and the 40 used at the end open 82, so
    // the reader's limit has to lie between the two.
    const QByteArray xml = nested(25);
    const auto p = readAs<ra::PravniPredpis>(xml);
    EXPECT_EQ(p->Typ(), ra::TypPravnihoPredpisuType::PRAVNI_PREDPIS_SBIRKY_ZAKONU);
    int depth = 0;
    // Follows the first child at each level and stops at an empty list. Since numbering starts
    // outside, the running depth must equal the number stored in Paragraf, and its parity must
    // give the type.
    for (const ra::UstanoveniType *u = p->SeznamUstanoveni().front().get(); u;
         u = u->SeznamUstanoveni().empty() ? nullptr : u->SeznamUstanoveni().front().get()) {
        ++depth;
        EXPECT_EQ(u->Paragraf(), QString::number(depth));
        EXPECT_EQ(u->Typ(), depth % 2 ? ra::TypUstanoveniType::PARAGRAF : ra::TypUstanoveniType::JINY_TYP);
    }
    EXPECT_EQ(depth, 25);
    // Written and read again, the whole tree comes back; freeing it frees every level (ASan watches).
    const QByteArray again = soap::writeDocument(*p);
    // Two written forms are compared, not the output with the hand-made input, whose prefixes or
    // spacing may differ from the writer's. The walk above already vouches for the first reading.
    EXPECT_EQ(soap::writeDocument(*readAs<ra::PravniPredpis>(again)), again);
    // Deeper than the reader's limit: a parse error, never a crash.
    EXPECT_THROW(readAs<ra::PravniPredpis>(nested(40)), soap::SoapParseError);
}

// The two modules describe annual use with the same structure but with names in different case.
// XML names are case-sensitive, so each form must be accepted by its own module and rejected by
// the other.
TEST_F(Rpp, AnnualUseFormsDoNotReadEachOther)
{
    const QString capital = QStringLiteral(
        "<rppd:Za><rppd:Ic>25596641</rppd:Ic><rppd:La>1234</rppd:La><rppd:Ka>A343</rppd:Ka><rppd:Kas>12</rppd:Kas>"
        "<rppd:Pcz>1</rppd:Pcz><rppd:Svy><rppd:Uvy><rppd:Cz>2024-01-02T03:04:05</rppd:Cz><rppd:Iz>77</rppd:Iz>"
        "<rppd:Na>Evidence</rppd:Na><rppd:Ar>CR1</rppd:Ar><rppd:No>Praha</rppd:No><rppd:Sud><rppd:Ud>Jmeno</rppd:Ud>"
        "<rppd:Ud>Prijmeni</rppd:Ud></rppd:Sud><rppd:Siv><rppd:Ia><rppd:Ka>A1</rppd:Ka><rppd:Dpa>2020-07-01</rppd:Dpa>"
        "</rppd:Ia></rppd:Siv></rppd:Uvy></rppd:Svy></rppd:Za>");
    QString lower = capital;
    // Has to list each element name used in the text above. One left in capitals would make the
    // lower-case document unreadable for rp as well.
    for (const char *tag : {"Za", "Ic", "La", "Ka", "Kas", "Pcz", "Svy", "Uvy", "Cz", "Iz", "Na", "Ar", "No", "Sud", "Ud",
                            "Siv", "Ia", "Dpa"}) {
        const QString t = QLatin1String(tag);
        // The prefix and the closing bracket delimit the name: "rppd:Ka>" becomes "rppd:ka>" in
        // opening and closing tags alike, while "rppd:Kas>" and the values between the tags are
        // left for their own turn or untouched.
        lower.replace(QStringLiteral("rppd:%1>").arg(t), QStringLiteral("rppd:%1>").arg(t.toLower()));
    }
    // Guards the final checks: if no replacement matched, both documents would be the same and the
    // cross-reading would prove nothing.
    ASSERT_NE(lower, capital);
    auto doc = [](const QString &inner) {
        return QStringLiteral("<rppd:RppVypisVyuzitiRocniDataResponse %1>%2%3</rppd:RppVypisVyuzitiRocniDataResponse>")
            .arg(kNs, kStatusOk, inner)
            .toUtf8();
    };
    const auto a = readAs<ra::RppVypisVyuzitiRocniDataResponse>(doc(capital));
    ASSERT_EQ(a->Za().size(), 1u);
    EXPECT_EQ(a->Za()[0]->Ic(), 25596641);
    // The element has simple content, so its number is reached through Text() and not directly as
    // with Ic.
    EXPECT_EQ(a->Za()[0]->La()->Text(), 1234);
    ASSERT_EQ(a->Za()[0]->Svy().size(), 1u);
    const ra::Uvy &use = *a->Za()[0]->Svy()[0];
    EXPECT_EQ(use.Iz(), 77);
    EXPECT_EQ(use.Sud(), (std::vector<QString>{QStringLiteral("Jmeno"), QStringLiteral("Prijmeni")}));
    ASSERT_EQ(use.Siv()->Ia().size(), 1u);
    EXPECT_EQ(use.Siv()->Ia()[0]->Dpa()->date(), QDate(2020, 7, 1));

    // The root and the status are the same for both modules; only the records below them differ in
    // case, so the outcome rests on those names alone.
    const auto b = readAs<rp::RppVypisVyuzitiRocniDataResponse>(doc(lower));
    ASSERT_EQ(b->za().size(), 1u);
    EXPECT_EQ(b->za()[0]->ka(), QStringLiteral("A343"));
    EXPECT_EQ(b->za()[0]->svy()[0]->sud().size(), 2u);

    // Neither module fills its records from the other form.
    EXPECT_THROW(readAs<ra::RppVypisVyuzitiRocniDataResponse>(doc(lower)), soap::SoapParseError);
    EXPECT_THROW(readAs<rp::RppVypisVyuzitiRocniDataResponse>(doc(capital)), soap::SoapParseError);
}
