// libFuzzer entry: arbitrary text as the calculator's expression. Each gives a finite value or one
// of the evaluator's own messages; an expression that has a value keeps it in brackets and turns
// sign behind a minus (while the brackets stay within the nesting limit).

#include "FuzzSupport.h"
#include "components/aCalc.h"
#include "platform/core/Exception.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

std::optional<long double> value(const QString &expression)
{
    static const QStringList messages = {QStringLiteral("Chybně zadaný výraz!"), QStringLiteral("Nelze dělit nulou!"),
                                         QStringLiteral("Počet otevíracích a uzavíracích závorek se liší!")};
    try {
        TVyraz vyraz;
        const long double v = vyraz.p_GetValue(expression);
        FUZZ_CHECK(std::isfinite(double(v)), expression);
        return v;
    } catch (const Exception &e) {
        FUZZ_CHECK(messages.contains(e.message()), e.message());
        return std::nullopt;
    }
}

int nesting(const QString &text)
{
    int level = 0;
    int deepest = 0;
    for (QChar c : text) {
        if (c == QLatin1Char('('))
            deepest = std::max(deepest, ++level);
        else if (c == QLatin1Char(')'))
            --level;
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString expression = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<long double> v = value(expression);
    if (!v || nesting(expression) >= TVyraz::kMaxDepth)
        return 0;
    const QString inner = expression.trimmed().isEmpty() ? QStringLiteral("0") : expression;
    const std::optional<long double> bracketed = value(QLatin1Char('(') + inner + QLatin1Char(')'));
    FUZZ_CHECK(bracketed && *bracketed == *v, expression);
    const std::optional<long double> negated = value(QStringLiteral("-(") + inner + QLatin1Char(')'));
    FUZZ_CHECK(negated && *negated == -*v, expression);
    return 0;
}
