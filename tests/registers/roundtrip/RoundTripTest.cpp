#include "../common/IszrTestUtil.h"

#include "platform/soap/Envelope.h"
#include "platform/soap/Registry.h"
#include "platform/soap/SoapError.h"
#include "registers/Registration.h"

#include <gtest/gtest.h>

#include <algorithm>

// Every registered class of the model, filled in every property, is written, read back and
// written again: both documents must be equal, and nothing may leak or be freed twice.

namespace {

void fill(soap::TRemotable &o, int depth, std::vector<const soap::TypeInfo *> &path);

void fillScalar(soap::Kind kind, const soap::PropertyInfo &p, void *f, int variant)
{
    switch (kind) {
    case soap::Kind::String: *static_cast<QString *>(f) = QStringLiteral("%1 ž<&>%2").arg(QLatin1String(p.name)).arg(variant); break;
    case soap::Kind::Int32: *static_cast<qint32 *>(f) = -2147483647 + variant; break;
    case soap::Kind::Int64: *static_cast<qint64 *>(f) = 9007199254740993LL + variant; break;
    case soap::Kind::Boolean: *static_cast<bool *>(f) = variant % 2 == 0; break;
    case soap::Kind::Bytes: *static_cast<QByteArray *>(f) = QByteArray("\x00\xff", 2) + QByteArray::number(variant); break;
    case soap::Kind::Enum: {
        const auto n = static_cast<int>(p.enumType().identifiers.size());
        p.enumSet(f, (n - 1 + variant) % n); // the last value first: it has an external name where any has
        break;
    }
    default: break;
    }
}

std::unique_ptr<soap::TRemotable> filledObject(const soap::TypeInfo &t, int depth,
                                               std::vector<const soap::TypeInfo *> &path)
{
    auto o = t.create();
    switch (t.effectiveContent()) {
    case soap::Content::DateTime: o->setContentText(QStringLiteral("2024-05-06T07:08:09.123-03:30")); break;
    case soap::Content::Date: o->setContentText(QStringLiteral("2024-05-06+01:00")); break;
    case soap::Content::Decimal: o->setContentText(QStringLiteral("123456789012345678901234567890.5")); break;
    case soap::Content::Elements: break;
    }
    path.push_back(&t);
    fill(*o, depth + 1, path);
    path.pop_back();
    return o;
}

// Types that hold themselves (a provision's provisions) are filled one level deep: an optional
// property whose type is already being filled stays unset.
void fill(soap::TRemotable &o, int depth, std::vector<const soap::TypeInfo *> &path)
{
    ASSERT_LT(depth, 20) << "the model's trees are not that deep";
    for (const auto &slot : o.type().allProperties()) {
        const soap::PropertyInfo &p = *slot.property;
        const bool holdsObjects = p.kind == soap::Kind::Object || p.itemKind == soap::Kind::Object;
        if (holdsObjects && p.optional() && std::find(path.begin(), path.end(), &p.type()) != path.end())
            continue;
        switch (p.kind) {
        case soap::Kind::Object:
            p.putObject(o, filledObject(p.type(), depth, path));
            break;
        case soap::Kind::Array:
            for (int i = 0; i < 2; ++i) {
                if (p.itemKind == soap::Kind::Object)
                    p.putObject(o, filledObject(p.type(), depth, path));
                else
                    fillScalar(p.itemKind, p, p.appendItem(o), i);
            }
            break;
        default:
            fillScalar(p.kind, p, p.field(o), 0);
            break;
        }
        if (p.markSpecified)
            p.markSpecified(o);
    }
}

} // namespace

TEST(IszrRoundTrip, EveryClassReadsBackAsWritten)
{
    registers::RegisterModules();
    const auto classes = soap::remotableRegistry().classes();
    ASSERT_GT(classes.size(), 100u);
    int checked = 0, unwritable = 0;
    for (const soap::TypeInfo *t : classes) {
        SCOPED_TRACE(t->name);
        std::vector<const soap::TypeInfo *> path;
        auto o = filledObject(*t, 0, path);
        QByteArray first;
        try {
            first = soap::writeDocument(*o);
        } catch (const soap::SoapWriteError &e) {
            // The shared module's reduced name record is held but not registered: the trees that
            // reach it cannot be written, and say so.
            EXPECT_TRUE(e.message().contains(QLatin1String("type NazevOsobyStavType is not registered"))) << e.what();
            ++unwritable;
            continue;
        }
        auto back = soap::readDocument(*t, first);
        ASSERT_EQ(&back->type(), t);
        EXPECT_EQ(soap::writeDocument(*back), first);
        EXPECT_EQ(back->serializationOptions(), o->serializationOptions());
        ++checked;
    }
    EXPECT_EQ(checked + unwritable, static_cast<int>(classes.size()));
    EXPECT_LE(unwritable, 10);
}
