// libFuzzer entry: reads arbitrary bytes as the answer of each operation whose answer the client reads.
// Any failure must be one of the program's exceptions; crashes, leaks and hangs are findings.

#include "platform/core/Exception.h"
#include "platform/soap/Envelope.h"
#include "registers/Registration.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const bool registered = (registers::RegisterModules(), true);
    (void)registered;
    static const char *const operations[][2] = {
        {"IszrRppVypisAgenduPortType", "IszrRppVypisAgendu"},
        {"IszrRppVypisPusobnostOvmPortType", "IszrRppVypisPusobnostOvm"},
        {"IszrRobCtiPodleUdajuPortType", "IszrRobCtiPodleUdaju"},
        {"IszrRosCtiIcoPortType", "IszrRosCtiIco"},
        {"IszrRosCtiZmenyPortType", "IszrRosCtiZmeny"},
        {"IszrRosCtiSeznamIcoPortType", "IszrRosCtiSeznamIco"},
        {"IszrRuianCtiAdresuPortType", "IszrRuianCtiAdresu"},
        {"IszrAsyncVypisFrontyPortType", "IszrAsyncVypisFronty"},
        {"IszrAsyncOdpovedZFrontyPortType", "IszrAsyncOdpovedZFronty"},
        {"IszrAsyncSmazatFrontuPortType", "IszrAsyncSmazatFrontu"},
    };
    const QByteArray answer(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    for (const auto &op : operations) {
        try {
            soap::readResponse(QString::fromLatin1(op[0]), QString::fromLatin1(op[1]), answer);
        } catch (const Exception &) {
            // A refused answer is the expected outcome for most inputs.
        }
    }
    return 0;
}
