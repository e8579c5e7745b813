// libFuzzer entry: reads arbitrary bytes as the answer of each operation whose answer the client reads.
// Any failure must be one of the program's exceptions; crashes, leaks and hangs are findings. What
// is read must survive writing and reading again with the same values: a write error or a
// difference is a finding too.

#include "platform/core/Exception.h"
#include "platform/soap/Envelope.h"
#include "registers/Registration.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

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
        std::unique_ptr<soap::TRemotable> read;
        try {
            read = soap::readResponse(QString::fromLatin1(op[0]), QString::fromLatin1(op[1]), answer);
        } catch (const Exception &) {
            continue; // a refused answer is the expected outcome for most inputs
        }
        if (!read)
            continue; // the deletion from the queue has no result
        // The writer puts every value in a fixed form, so equal writings mean equal values.
        const QByteArray once = soap::writeDocument(*read);
        const auto again = soap::readDocument(read->type(), once);
        if (soap::writeDocument(*again) != once) {
            std::fprintf(stderr, "%s: the answer read, written and read again differs\n", op[1]);
            std::abort();
        }
    }
    return 0;
}
