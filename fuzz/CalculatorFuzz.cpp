// libFuzzer entry: arbitrary text as the calculator's expression. Each gives a finite value or one
// of the evaluator's own messages; an expression that has a value keeps it in brackets and turns
// sign behind a minus (while the brackets stay within the nesting limit); a plain number in the
// program's format ("123,45") is that number. Runs under the users' C locale (cs_CZ when installed), as a Qt program does.

#include "FuzzSupport.h"
#include "components/aCalc.h"
#include "platform/core/Exception.h"
#include "platform/regional/RegionalSettings.h"

#include <QRegularExpression>

#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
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
    static const bool prepared = [] {
        if (!std::setlocale(LC_ALL, "cs_CZ.UTF-8"))
            std::setlocale(LC_ALL, "");
        // The format settings live in the registry store: a private one, with the users' comma.
        const QString store = fuzzsupport::scratchDir() + QStringLiteral("/registry");
        ::setenv("KVOR_REGISTRY_DIR", qPrintable(store), 1);
        return regional::setDecimalSeparator(QStringLiteral(","));
    }();
    FUZZ_CHECK(prepared, QStringLiteral("decimal separator not stored"));
    const QString expression = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<long double> v = value(expression);
    static const QRegularExpression plain(QStringLiteral("^(\\d{1,9}),(\\d{1,6})$"));
    if (const QRegularExpressionMatch m = plain.match(expression); m.hasMatch()) {
        const double expected = m.captured(1).toDouble() + m.captured(2).toDouble() / std::pow(10.0, m.captured(2).size());
        FUZZ_CHECK(v && std::abs(double(*v) - expected) <= expected * 1e-15, expression);
    }
    if (!v || nesting(expression) >= TVyraz::kMaxDepth)
        return 0;
    const QString inner = expression.trimmed().isEmpty() ? QStringLiteral("0") : expression;
    const std::optional<long double> bracketed = value(QLatin1Char('(') + inner + QLatin1Char(')'));
    FUZZ_CHECK(bracketed && *bracketed == *v, expression);
    const std::optional<long double> negated = value(QStringLiteral("-(") + inner + QLatin1Char(')'));
    FUZZ_CHECK(negated && *negated == -*v, expression);
    return 0;
}
