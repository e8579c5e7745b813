// Values through the data layer compared with what the server itself stores: each value is
// bound in one statement and read back as the server's own text in a second one.

#include "platform/core/Decimal.h"
#include "platform/data/DataError.h"
#include "tests/platform/data/FbFixture.h"

#include <limits>

using namespace db;

namespace {

// The server's text of the single value of a select.
QString serverText(Database &database, const QString &sql, const QVariantMap &params = {})
{
    // A null value and a select without rows both come back as "<null>", since scalar() gives an
    // invalid QVariant when there is no row. A caller that must tell them apart has to count rows.
    const QVariant v = fbtest::scalar(database, sql, params);
    return v.isNull() ? QStringLiteral("<null>") : v.toString();
}

// Binds `value` into column C of a fresh row; the server's error message when it refuses it.
QString store(fbtest::EmbeddedDb &t, const QString &table, const QVariant &value)
{
    // exec() commits this delete before the insert runs, so after a refusal the table is empty and
    // not left with the previous case's row.
    t.exec(QStringLiteral("delete from %1").arg(table));
    try {
        // Only the server's own errors are caught here. A DatabaseError of another kind, raised
        // before the server has its say, passes on to the caller.
        t.exec(QStringLiteral("insert into %1 (C) values (:V)").arg(table), {{QStringLiteral("V"), value}});
    } catch (const FirebirdError &e) {
        // The throw skipped the commit inside exec(), so the failed work is undone here. The
        // retaining form keeps the fixture's one transaction active, and the next exec() needs it.
        t.transaction.rollbackRetaining();
        return QStringLiteral("error: ") + e.message();
    }
    // An empty text means the value was stored, and callers test for exactly that.
    return {};
}

// The type held by the QVariant is part of the case: the same number as text, double, qint64 or
// quint64 may be bound in a different way.
struct NumberCase {
    const char *table;
    QVariant value;
    const char *stored; // the server's text, or a part of its error message
};

} // namespace

// Each case goes in through store() and is then checked three ways: as the server's text, as the
// field's value and as the user's text with a decimal comma. Refused cases end at the error
// message.
TEST(ExactValues, NumericAndBigintStoreAndReadWithoutADouble)
{
    fbtest::EmbeddedDb t;
    // The server keeps numeric(18,4) as a 64-bit integer scaled by 10000, so the column's range is
    // wider than 18 nines: 9223372036854775807 reads as 922337203685477.5807, and one step more
    // overflows.
    t.exec(QStringLiteral("create table N4 (C numeric(18,4))"));
    t.exec(QStringLiteral("create table BI (C bigint)"));
    // With 32 bits and two decimals the lowest value is -2147483648 / 100 = -21474836.48. The same
    // number without the sign is one step past the top, which is why only that one is refused.
    t.exec(QStringLiteral("create table N2 (C numeric(9,2))"));
    const char *outOfRange = "numeric value is out of range";
    // Rounding is half away from zero: 0.00005 gives 0.0001 and -0.00005 gives -0.0001. The double
    // 2.675 lies slightly below its decimal text and still has to become 2.68. 1e15 fits 64 bits
    // by itself but not once scaled to 1e19. 9007199254740993 is 2^53 + 1, which a double would
    // turn into ...992.
    const NumberCase cases[] = {
        {"N4", QStringLiteral("99999999999999.9999"), "99999999999999.9999"},
        {"N4", QStringLiteral("12345678901234.5678"), "12345678901234.5678"},
        {"N4", QStringLiteral("922337203685477.5807"), "922337203685477.5807"},
        {"N4", QStringLiteral("-922337203685477.5808"), "-922337203685477.5808"},
        {"N4", QStringLiteral(" 1234,56 "), "1234.5600"},
        {"N4", QStringLiteral("0.00005"), "0.0001"},
        {"N4", QStringLiteral("-0.00005"), "-0.0001"},
        {"N4", QStringLiteral("2.5E-3"), "0.0025"},
        {"N4", 0.1, "0.1000"},
        {"N2", 2.675, "2.68"},
        {"N4", Q_INT64_C(42), "42.0000"},
        {"N4", Decimal(-12345, 2).toVariant(), "-123.4500"},
        {"N4", QStringLiteral("922337203685477.5808"), outOfRange},
        {"N4", QStringLiteral("1e15"), outOfRange},
        {"N4", 1e15, outOfRange},
        {"N4", std::numeric_limits<quint64>::max(), outOfRange},
        {"BI", QStringLiteral("9223372036854775807"), "9223372036854775807"},
        {"BI", QStringLiteral("-9223372036854775808"), "-9223372036854775808"},
        {"BI", std::numeric_limits<qint64>::min(), "-9223372036854775808"},
        {"BI", quint64(std::numeric_limits<qint64>::max()), "9223372036854775807"},
        {"BI", QStringLiteral("9007199254740993"), "9007199254740993"},
        {"BI", std::numeric_limits<quint64>::max(), outOfRange},
        {"BI", QStringLiteral("9223372036854775808"), outOfRange},
        {"N2", QStringLiteral("9999999.99"), "9999999.99"},
        {"N2", QStringLiteral("-21474836.48"), "-21474836.48"},
        {"N2", QStringLiteral("21474836.48"), outOfRange},
        {"BI", QString(70000, QLatin1Char('9')), "Hodnota parametru 'V' je mimo rozsah"},
    };
    for (const NumberCase &c : cases) {
        const QString table = QString::fromLatin1(c.table);
        const QString what = table + QStringLiteral(" <- ") + c.value.toString();
        QString error;
        try {
            error = store(t, table, c.value);
        } catch (const DatabaseError &e) {
            // Errors that store() lets through land in the same variable, so the check below
            // accepts the expected message from either source.
            error = QStringLiteral("refused: ") + e.message();
        }
        const QString expected = QString::fromUtf8(c.stored);
        // The expected text itself selects the branch: the out-of-range message or one starting
        // with "Hodnota" means a refusal, anything else a stored value. A new kind of refusal has
        // to be added to this condition.
        if (expected == QLatin1String(outOfRange) || expected.startsWith(QStringLiteral("Hodnota"))) {
            EXPECT_TRUE(error.contains(expected)) << what.toStdString() << ": " << error.toStdString();
            continue;
        }
        // The reads below need the row, so a failure here ends the whole test and the remaining
        // cases do not run.
        ASSERT_TRUE(error.isEmpty()) << what.toStdString() << ": " << error.toStdString();
        // The cast makes the server write the digits, so no number conversion on the client can
        // hide a wrongly stored value.
        EXPECT_EQ(serverText(t.database, QStringLiteral("select cast(C as varchar(40)) from %1").arg(table)), expected)
            << what.toStdString();
        // Read back exactly, also as the user's text.
        Query q;
        q.setDatabase(&t.database);
        q.setSQL(QStringLiteral("select C from %1").arg(table));
        q.execQuery();
        EXPECT_EQ(q.field(0)->value().toString(), expected) << what.toStdString();
        // Only the decimal sign differs, 1234.5600 becoming 1234,5600 with its trailing zeros
        // kept. Bigint texts have no point and stay as they are.
        QString userText = expected;
        userText.replace(QLatin1Char('.'), QLatin1Char(','));
        EXPECT_EQ(q.field(0)->asString(), userText) << what.toStdString();
    }
}

TEST(ExactValues, ServerWrittenNumbersReadExactlyAndAsFloatOnRequest)
{
    fbtest::EmbeddedDb t;
    Query q;
    q.setDatabase(&t.database);
    // No parameters are bound here, so only reading is tested. The first value is the lowest
    // 64-bit integer, and -0.05 has a whole part of zero, where the minus sign is easily lost.
    q.setSQL(QStringLiteral("select cast(-922337203685477.5808 as numeric(18,4)), cast(0.1 as numeric(18,1)), "
                            "cast(-0.05 as numeric(4,2)), cast(42 as numeric(18,2)) from rdb$database"));
    q.execQuery();
    EXPECT_EQ(q.field(0)->value().toString(), QStringLiteral("-922337203685477.5808"));
    EXPECT_EQ(q.field(0)->asString(), QStringLiteral("-922337203685477,5808"));
    // The comparison is exact on purpose: the scaled integer 1 with one decimal has to give the
    // same double as the literal 0.1.
    EXPECT_EQ(q.field(1)->asFloat(), 0.1);
    EXPECT_EQ(q.field(2)->asString(), QStringLiteral("-0,05"));
    // The column holds 4200 with two decimals, so the scale must be taken off to get 42.
    EXPECT_EQ(q.field(3)->asInt64(), 42);
    // A value read goes back unchanged.
    const QVariant min = q.field(0)->value();
    q.close();
    t.exec(QStringLiteral("create table N (C numeric(18,4))"));
    t.exec(QStringLiteral("insert into N values (:V)"), {{QStringLiteral("V"), min}});
    EXPECT_EQ(serverText(t.database, QStringLiteral("select cast(C as varchar(40)) from N")),
              QStringLiteral("-922337203685477.5808"));
}

TEST(ExactValues, LongTextIsStoredWholeOrRefusedByTheServer)
{
    fbtest::EmbeddedDb t;
    t.exec(QStringLiteral("create table VC (C varchar(32765))"));
    t.exec(QStringLiteral("create table BT (C blob sub_type text)"));
    t.exec(QStringLiteral("create table OB (C blob sub_type binary)"));
    // Czech letters are one byte each in WIN1250.
    const QString unit = QStringLiteral("Příliš žluťoučký kůň ");
    // The lengths sit on both sides of the two limits, 32765 for the column and 65535 for a 16-bit
    // length. Cut to 16 bits, 65541 would become 5 and 70000 would become 4464, and such a
    // shortened text would fit the column unnoticed.
    for (int length : {32765, 32766, 65535, 65536, 65541, 70000}) {
        // The extra repeat makes up for the integer division: 32765 / 21 is 1560, which gives only
        // 32760 characters, so 1561 repeats are made and cut to length.
        const QString text = unit.repeated(length / unit.size() + 1).left(length);
        const QString what = QString::number(length);
        const QString error = store(t, QStringLiteral("VC"), text);
        if (length <= 32765) {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(serverText(t.database, QStringLiteral("select char_length(C) from VC")), what);
            EXPECT_EQ(serverText(t.database, QStringLiteral("select C from VC")), text);
        } else {
            // Up to the 16-bit length as text, beyond it as a text blob the server will not shorten.
            const QString refusal = length <= 65535 ? QStringLiteral("string right truncation")
                                                    : QStringLiteral("blob truncation when converting to a string");
            EXPECT_TRUE(error.contains(refusal)) << length << ": " << error.toStdString();
            // A refusal must not leave a shortened row behind.
            EXPECT_EQ(serverText(t.database, QStringLiteral("select count(*) from VC")), QStringLiteral("0"));
        }
        ASSERT_TRUE(store(t, QStringLiteral("BT"), text).isEmpty()) << length;
        EXPECT_EQ(serverText(t.database, QStringLiteral("select char_length(C) from BT")), what);
        EXPECT_EQ(serverText(t.database, QStringLiteral("select C from BT")), text);
        // Here the long text is bound as a search value instead of a stored one, and it has to
        // match the blob in full.
        EXPECT_EQ(serverText(t.database, QStringLiteral("select count(*) from BT where C = :V"), {{QStringLiteral("V"), text}}),
                  QStringLiteral("1"));
    }
    // Long binary values go whole into a binary blob.
    ASSERT_TRUE(store(t, QStringLiteral("OB"), QByteArray(70000, '\xFE')).isEmpty());
    EXPECT_EQ(serverText(t.database, QStringLiteral("select octet_length(C) from OB")), QStringLiteral("70000"));
}

TEST(ExactValues, OctetsTakeBytesAndRefuseOtherText)
{
    fbtest::EmbeddedDb t;
    t.exec(QStringLiteral("create table O (C varchar(8) character set octets)"));
    // The explicit length 5 keeps the leading zero byte, which would otherwise end the string. The
    // literal is split because a and b are hex digits and would be read as part of the \x80
    // escape.
    ASSERT_TRUE(store(t, QStringLiteral("O"), QByteArray("\x00\xFF\x80" "ab", 5)).isEmpty());
    EXPECT_EQ(serverText(t.database, QStringLiteral("select count(*) from O where C = x'00FF806162'")), QStringLiteral("1"));
    ASSERT_TRUE(store(t, QStringLiteral("O"), QStringLiteral("abc")).isEmpty());
    EXPECT_EQ(serverText(t.database, QStringLiteral("select count(*) from O where C = x'616263'")), QStringLiteral("1"));
    t.exec(QStringLiteral("delete from O"));
    // All three texts contain a character above U+00FF. WIN1250 has a byte for € and ř, yet they
    // must be refused too, so the connection's character set does not decide what counts as a
    // byte.
    for (const QString &notBytes : {QStringLiteral("Ω"), QStringLiteral("ab€"), QStringLiteral("ř")}) {
        Query q;
        q.setDatabase(&t.database);
        q.setSQL(QStringLiteral("insert into O values (:V)"));
        // The value is set outside the try, so the refusal is expected from execQuery().
        q.paramByName(QStringLiteral("V")).setValue(notBytes);
        try {
            q.execQuery();
            ADD_FAILURE() << "stored " << notBytes.toStdString();
        } catch (const FirebirdError &e) {
            // This handler has to come first, because handlers are tried in order: an error from
            // the server means the text got that far, which counts as a failure.
            ADD_FAILURE() << e.message().toStdString();
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("OCTETS"))) << e.message().toStdString();
        }
    }
    EXPECT_EQ(serverText(t.database, QStringLiteral("select count(*) from O")), QStringLiteral("0"));
}

TEST(ExactValues, TimestampsBefore1900KeepTheirTimeOfDay)
{
    fbtest::EmbeddedDb t;
    t.exec(QStringLiteral("create table TS (C timestamp)"));
    t.exec(QStringLiteral("create table D (C date)"));
    t.exec(QStringLiteral("create table TM (C time)"));
    // A double counts days from 1899-12-30, and its fraction is the time of day whatever the sign.
    // So -1.25 is day -1 at 0.25, 1899-12-29 06:00, and not 1899-12-28 18:00; -0.75 is day zero at
    // 18:00.
    struct Case {
        QVariant value;
        const char *stored;
    } cases[] = {
        {QDateTime(QDate(1899, 12, 29), QTime(6, 0)), "1899-12-29 06:00:00.0000"},
        {QDateTime(QDate(1899, 12, 30), QTime(18, 30)), "1899-12-30 18:30:00.0000"},
        {QDateTime(QDate(1800, 3, 1), QTime(13, 45, 30, 250)), "1800-03-01 13:45:30.2500"},
        {QDateTime(QDate(1, 1, 1), QTime(12, 0)), "0001-01-01 12:00:00.0000"},
        {QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999)), "2024-02-29 23:59:59.9990"},
        {-1.25, "1899-12-29 06:00:00.0000"},
        {-0.75, "1899-12-30 18:00:00.0000"},
        {QStringLiteral("29.12.1899 6:00"), "1899-12-29 06:00:00.0000"},
    };
    for (const Case &c : cases) {
        Query q;
        q.setDatabase(&t.database);
        q.setSQL(QStringLiteral("insert into TS values (:V)"));
        // Doubles stand for date values in this table and go through setAsDateTime(), while the
        // other types take the general setValue().
        if (c.value.typeId() == QMetaType::Double)
            q.paramByName(QStringLiteral("V")).setAsDateTime(c.value.toDouble());
        else
            q.paramByName(QStringLiteral("V")).setValue(c.value);
        // The insert is not committed yet. serverText() sees it because both run on the database's
        // default transaction.
        q.execQuery();
        EXPECT_EQ(serverText(t.database, QStringLiteral("select cast(C as varchar(30)) from TS")), QLatin1String(c.stored))
            << c.value.toString().toStdString();
        // This commits the insert together with the delete and leaves one row at most for the next
        // case's select.
        t.exec(QStringLiteral("delete from TS"));
    }
    // A date value before the zero day names its own day, also as a date alone or a time alone.
    Query q;
    q.setDatabase(&t.database);
    q.setSQL(QStringLiteral("insert into D values (:V)"));
    q.paramByName(QStringLiteral("V")).setAsDateTime(-1.25);
    q.execQuery();
    EXPECT_EQ(serverText(t.database, QStringLiteral("select cast(C as varchar(30)) from D")), QStringLiteral("1899-12-29"));
    q.setSQL(QStringLiteral("insert into TM values (:V)"));
    q.paramByName(QStringLiteral("V")).setAsDateTime(-1.25);
    q.execQuery();
    EXPECT_EQ(serverText(t.database, QStringLiteral("select cast(C as varchar(30)) from TM")), QStringLiteral("06:00:00.0000"));

    // What the server wrote reads back as the same moment.
    t.exec(QStringLiteral("insert into TS values ('1899-12-29 06:00')"));
    t.exec(QStringLiteral("insert into TS values ('1850-07-14 18:15:10')"));
    Query r;
    r.setDatabase(&t.database);
    // The order puts the 1850 row first, and the checks below rely on it.
    r.setSQL(QStringLiteral("select C from TS order by C"));
    r.execQuery();
    EXPECT_EQ(datetime::toQDateTime(r.field(0)->asDateTime()), QDateTime(QDate(1850, 7, 14), QTime(18, 15, 10)));
    r.next();
    EXPECT_EQ(r.field(0)->asDateTime(), -1.25);
    EXPECT_EQ(r.field(0)->asString(), QStringLiteral("29.12.1899 6:00:00"));
}

TEST(ExactValues, QLiteralsKeepTheirText)
{
    fbtest::EmbeddedDb t;
    Query q;
    q.setDatabase(&t.database);
    // The apostrophe in "it's" does not end a q literal, which runs to the closing brace, and #
    // closes itself. Reading these as ordinary quotes would turn :X or :Z into parameters.
    q.setSQL(QStringLiteral("select q'{it's :X}', cast(:Y as integer), Q'#:Z#' from rdb$database"));
    // Only :Y may count. The test stops here otherwise, as an extra parameter would have no value.
    ASSERT_EQ(q.paramCount(), 1);
    q.paramByName(QStringLiteral("Y")).setValue(7);
    q.execQuery();
    EXPECT_EQ(q.field(0)->asString(), QStringLiteral("it's :X"));
    EXPECT_EQ(q.field(1)->asString(), QStringLiteral("7"));
    EXPECT_EQ(q.field(2)->asString(), QStringLiteral(":Z"));
}
