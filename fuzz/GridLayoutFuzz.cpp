// libFuzzer entry: arbitrary bytes as a stored column layout (KVOR$PARAMS.VALUE_M). The reader
// refuses or reads; whatever it reads is written back and read again to the same columns.

#include "components/GridLayout.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const auto columns = GridLayout::ReadLayout(text);
    if (columns) {
        const auto again = GridLayout::ReadLayout(GridLayout::WriteLayout(*columns));
        if (!again || again->size() != columns->size())
            std::abort();
        for (qsizetype i = 0; i < columns->size(); ++i)
            if ((*again)[i].fieldName != (*columns)[i].fieldName || (*again)[i].title != (*columns)[i].title
                || (*again)[i].width != (*columns)[i].width)
                std::abort();
    }
    return 0;
}
