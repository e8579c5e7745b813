/*
 * Runs the user log's insert, delete and XML export against a database and checks the rows, files
 * and message boxes that result. The fixture fixes the date format and answers message boxes
 * itself, so no user is needed. Rows whose time matters go in through addRow(), and exports come
 * back through readExport() as Event values to compare. Message boxes pile up in boxes.requests()
 * in call order over a whole test, so adding a failing call shifts the later indices. Rules about
 * links and file ownership are left to test-support helpers, which drive the export through
 * exportWriter().
 */
#include "platform/dialogs/FileDialog.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/regional/FormatSettings.h"
#include "runtime/users/uKXEventLog.h"
#include "tests/runtime/users/UsersDbFixture.h"
#include "tests/support/FileWriterCases.h"
#include "tests/support/XmlReadBack.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

// Expected on the root and on the values inside an event. The prefix ns0 is compared literally as
// well, which is stricter than XML itself requires.
const QString kNs = QStringLiteral("urn:korvel:ns:pelkan9_mavet9:schemas:user_log:v1.0");

// One exported event, with its values in file order. The time stays text, because its format
// follows the regional settings and is itself under test.
struct Event {
    QString time, type, subject, subjectType, oldValue, newValue;
    bool operator==(const Event &o) const
    {
        return time == o.time && type == o.type && subject == o.subject && subjectType == o.subjectType &&
               oldValue == o.oldValue && newValue == o.newValue;
    }
};

// GoogleTest finds this by argument-dependent lookup and uses it when a comparison fails, so it
// has to stay in the namespace of Event.
void PrintTo(const Event &e, std::ostream *os)
{
    const QStringList parts{e.time, e.type, e.subject, e.subjectType, e.oldValue, e.newValue};
    *os << parts.join(QLatin1Char('|')).toStdString();
}

// Reads an export back: the events in document order; fails the test on anything unexpected.
QList<Event> readExport(const QString &path)
{
    QList<Event> events;
    QFile f(path);
    // Checks here are EXPECT_, since ASSERT_ works only in functions returning void; reading goes
    // on after a failure.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Compared as raw bytes, because the XML reader would also accept a differently written
    // declaration.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>")) << bytes.left(60).constData();
    QXmlStreamReader xml(bytes);
    EXPECT_TRUE(xml.readNextStartElement());
    EXPECT_EQ(xml.qualifiedName(), QStringLiteral("ns0:UZI_LOG"));
    EXPECT_EQ(xml.namespaceUri(), kNs);
    // readNextStartElement() returns false at the end of the current element, so this loop walks
    // the events and the inner one the values of a single event.
    while (xml.readNextStartElement()) {
        EXPECT_EQ(xml.qualifiedName(), QStringLiteral("ns0:EVENT"));
        QStringList names, values;
        while (xml.readNextStartElement()) {
            EXPECT_EQ(xml.namespaceUri(), kNs);
            names.append(xml.qualifiedName().toString());
            // Reads up to the closing tag, which leaves the reader ready for the next sibling. The
            // name has to be taken before this, while the reader is still on the start tag.
            values.append(xml.readElementText());
        }
        EXPECT_EQ(names, (QStringList{QStringLiteral("ns0:eventTime"), QStringLiteral("ns0:typeOfChange"), QStringLiteral("ns0:subjektID"),
                                      QStringLiteral("ns0:subjektType"), QStringLiteral("ns0:oldValue"), QStringLiteral("ns0:newValue")}));
        // Guards the indexing below; an event with another number of values has already failed the
        // comparison of names.
        if (values.size() == 6)
            events.append({values[0], values[1], values[2], values[3], values[4], values[5]});
    }
    // Malformed XML ends the loops just as a normal end does, so the error can only be told apart
    // here.
    EXPECT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    return events;
}

// A file that cannot be opened gives a marker, so a failed comparison tells it from an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The ASSERT_ here leaves only this helper; the calling test goes on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

class EventLog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The expected times below are written in this pattern: 2 January 2024 is 2.1.2024.
        regional::setFormatSettings(regional::FormatSettings::fromValues(QStringLiteral("d.M.yyyy"), QStringLiteral("."),
                                                                          QStringLiteral(",")));
    }
    // Also undoes a pattern that a test has set for itself, so later tests do not inherit it.
    void TearDown() override { regional::reloadFormatSettings(); }

    // Inserts directly because p_AddEvent() takes no time. The statement names no columns, so the
    // values must follow the order of the table's columns.
    void addRow(const QString &time, const QString &type, const QString &user, const QVariant &oldValue, const QVariant &newValue)
    {
        u.db.exec(QStringLiteral("insert into DB$UZILOG values (cast(:T as timestamp), :TY, :U, :O, :N)"),
                  {{QStringLiteral("T"), time}, {QStringLiteral("TY"), type}, {QStringLiteral("U"), user},
                   {QStringLiteral("O"), oldValue}, {QStringLiteral("N"), newValue}});
    }
    int rows() { return u.db.scalarText(QStringLiteral("select count(*) from DB$UZILOG")).toInt(); }

    // Answers each box with OK and records it. Declared before u, it is destroyed after it and so
    // covers the database's whole life.
    msgbox::ScopedAnswerer boxes{[](const msgbox::Request &) { return msgbox::kIdOk; }};
    userstest::LocalUsersDb u;
};

} // namespace

TEST_F(EventLog, AddEventCutsTextsWritesBlanksAsNullAndCommits)
{
    // Nine characters and 36 make 45, five more than the 40 that are kept. Lengths count
    // characters, not bytes.
    const QString subject45 = QStringLiteral("úživatel_") + QString(36, QLatin1Char('x'));
    ASSERT_EQ(subject45.size(), 45);
    const QString long2500 = QString(2500, QChar(0x0159)); // ř, a WIN1250 character
    const TDateTime before = datetime::now();
    EXPECT_TRUE(TKXUziLog::p_AddEvent(&u.db.database, uleAdd, subject45, QString(), long2500));
    // An old value of blanks alone must be stored as null, like the empty one above; the quotes
    // must arrive unchanged.
    EXPECT_TRUE(TKXUziLog::p_AddEvent(&u.db.database, uleDelete, QStringLiteral("novak"), QStringLiteral("   "), QStringLiteral("Skupina 'A'")));
    EXPECT_TRUE(TKXUziLog::p_AddEvent(&u.db.database, uleChange, QStringLiteral(" "), QStringLiteral("a"), QString()));
    EXPECT_TRUE(boxes.requests().isEmpty());

    // Read through a second connection: the rows are committed.
    db::Database other;
    other.setDatabaseName(u.db.database.databaseName());
    other.setParams(u.db.database.params());
    db::Transaction t;
    other.setDefaultTransaction(&t);
    other.open();
    // Begins after the three writes, so that it can see what they committed whatever its isolation
    // level.
    t.startTransaction();
    db::Query q;
    q.setDatabase(&other);
    // coalesce() tells null from an empty string, which would print as nothing. The length of a
    // null is null and reads as empty text, hence "Change|<null>||a||<null>". Sorting by type puts
    // Change before Delete, though it was written last.
    q.setSQL(QStringLiteral("select TYPEOFCHANGE, coalesce(USERNAME, '<null>'), char_length(USERNAME), coalesce(OLDVALUE, '<null>'), "
                            "char_length(NEWVALUE), coalesce(NEWVALUE, '<null>'), LOGTIME from DB$UZILOG order by TYPEOFCHANGE"));
    q.execQuery();
    QStringList got;
    for (; !q.eof(); q.next()) {
        got.append(QStringList{q.field(0)->asString(), q.field(1)->asString(), q.field(2)->asString(), q.field(3)->asString(),
                               q.field(4)->asString(), q.field(5)->asString().left(12)}
                       .join(QLatin1Char('|')));
        // A TDateTime counts days, so 1/86400 is one second of slack for rounding of the stored
        // time.
        EXPECT_GE(q.field(6)->asDateTime(), before - 1.0 / 86400);
        EXPECT_LE(q.field(6)->asDateTime(), datetime::now() + 1.0 / 86400);
    }
    q.close();
    EXPECT_EQ(got, (QStringList{QStringLiteral("Add|") + subject45.left(40) + QStringLiteral("|40|<null>|2000|") + long2500.left(12),
                                QStringLiteral("Change|<null>||a||<null>"),
                                QStringLiteral("Delete|novak|5|<null>|11|Skupina 'A'")}));
}

TEST_F(EventLog, WritingFailuresAreSilentOrShownAsTheOperationSays)
{
    // Never opened. Adding and exporting give up on it without a box, while p_Delete() further
    // down reports it.
    db::Database closed;
    EXPECT_FALSE(TKXUziLog::p_AddEvent(nullptr, uleAdd, QStringLiteral("a"), QString(), QString()));
    EXPECT_FALSE(TKXUziLog::p_AddEvent(&closed, uleAdd, QStringLiteral("a"), QString(), QString()));
    EXPECT_EQ(TKXUziLog::p_ExportToXML(&closed, u.folder.file(QStringLiteral("x.xml")), 0, 0), QString());
    EXPECT_TRUE(boxes.requests().isEmpty());

    // A text the column's character set cannot hold, and a database without the table.
    EXPECT_FALSE(TKXUziLog::p_AddEvent(&u.db.database, uleAdd, QStringLiteral("日本"), QString(), QString()));
    fbtest::EmbeddedDb bare;
    EXPECT_FALSE(TKXUziLog::p_AddEvent(&bare.database, uleAdd, QStringLiteral("a"), QString(), QString()));
    EXPECT_EQ(TKXUziLog::p_Delete(&bare.database, 1, 2), 0);
    EXPECT_EQ(TKXUziLog::p_Delete(&closed, 1, 2), 0);
    // Two boxes from the failed inserts, then two from the failed deletes.
    ASSERT_EQ(boxes.requests().size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(boxes.requests()[i].caption, QStringLiteral("Upozornění"));
        EXPECT_EQ(boxes.requests()[i].flags, msgbox::kIconWarning);
        // The longer first line has 25 characters and 27 with its line break, so more than 30
        // proves that some message follows.
        EXPECT_GT(boxes.requests()[i].text.size(), 30) << "the error's message follows the first line";
    }
    EXPECT_TRUE(boxes.requests()[0].text.startsWith(QStringLiteral("Chyba při zápisu do logu!\r\n")));
    EXPECT_TRUE(boxes.requests()[1].text.startsWith(QStringLiteral("Chyba při zápisu do logu!\r\n")));
    EXPECT_TRUE(boxes.requests()[2].text.startsWith(QStringLiteral("Chyba při mazání z logu!\r\n")));
    EXPECT_EQ(boxes.requests()[3].text, QStringLiteral("Chyba při mazání z logu!\r\nDatabáze není připojena."));
    // The refused text left no row behind, and the connection still works after the error.
    EXPECT_EQ(rows(), 0);
}

TEST_F(EventLog, DeleteTakesWholeDaysWhateverTheTimeOfItsBounds)
{
    // The rows sit one second either side of both midnights, so a bound that is off by a second
    // changes the count.
    addRow(QStringLiteral("2024-03-09 23:59:59"), QStringLiteral("Add"), QStringLiteral("before"), {}, {});
    addRow(QStringLiteral("2024-03-10 00:00:00"), QStringLiteral("Add"), QStringLiteral("midnight"), {}, {});
    addRow(QStringLiteral("2024-03-10 23:59:59"), QStringLiteral("Add"), QStringLiteral("last"), {}, {});
    addRow(QStringLiteral("2024-03-11 00:00:00"), QStringLiteral("Add"), QStringLiteral("next"), {}, {});
    const TDateTime day = datetime::encodeDate(2024, 3, 10);
    // Bounds carrying times of day still mean the whole day.
    EXPECT_EQ(TKXUziLog::p_Delete(&u.db.database, day + 0.75, day + 0.25), 2);
    // The inner query sorts by time, so that list() joins the names in a known order.
    EXPECT_EQ(u.db.scalarText(QStringLiteral("select list(USERNAME, ',') from (select USERNAME from DB$UZILOG order by LOGTIME)")),
              QStringLiteral("before,next"));
    EXPECT_EQ(TKXUziLog::p_Delete(&u.db.database, day, day), 0);
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(EventLog, ExportWritesEveryEventInTimeOrderOrThoseOfAPeriod)
{
    // Inserted latest first, so the export's time order cannot come from the order of insertion.
    addRow(QStringLiteral("2024-03-11 00:00:00"), QStringLiteral("Delete"), QStringLiteral("dvořák"), QStringLiteral("Účetní"), {});
    addRow(QStringLiteral("2024-03-10 23:59:59"), QStringLiteral("Add"), QStringLiteral("novák"), {}, QStringLiteral("<a & \"b\">"));
    addRow(QStringLiteral("2024-01-02 08:05:09"), QStringLiteral("Change"), QStringLiteral("o'neil"), QStringLiteral("x"), QStringLiteral("y"));
    const QString path = u.folder.file(QStringLiteral("log.xml"));
    // The hour has no leading zero, and USER is expected for each subject although addRow()
    // supplies no such value.
    const Event jan{QStringLiteral("2.1.2024 8:05:09"), QStringLiteral("Change"), QStringLiteral("o'neil"), QStringLiteral("USER"),
                    QStringLiteral("x"), QStringLiteral("y")};
    // A null value comes back as an empty string, and the markup characters come back as they were
    // stored.
    const Event mar10{QStringLiteral("10.3.2024 23:59:59"), QStringLiteral("Add"), QStringLiteral("novák"), QStringLiteral("USER"),
                      QString(), QStringLiteral("<a & \"b\">")};
    // At exactly midnight the time of day is left out.
    const Event mar11{QStringLiteral("11.3.2024"), QStringLiteral("Delete"), QStringLiteral("dvořák"), QStringLiteral("USER"),
                      QStringLiteral("Účetní"), QString()};

    // pOd zero: every row, even with pDo given.
    EXPECT_EQ(TKXUziLog::p_ExportToXML(&u.db.database, path, 0, datetime::encodeDate(2024, 1, 1)), path);
    EXPECT_EQ(readExport(path), (QList<Event>{jan, mar10, mar11}));

    // A period of whole days replaces the file of the run before.
    const TDateTime day = datetime::encodeDate(2024, 3, 10);
    // Both bounds are noon, yet the row at 23:59:59 belongs to the period and the one at the next
    // midnight does not.
    EXPECT_EQ(TKXUziLog::p_ExportToXML(&u.db.database, path, day + 0.5, day + 0.5), path);
    EXPECT_EQ(readExport(path), (QList<Event>{mar10}));

    // Another short date pattern of the user.
    regional::setFormatSettings(regional::FormatSettings::fromValues(QStringLiteral("dd/MM/yyyy"), QStringLiteral("-"),
                                                                      QStringLiteral(",")));
    // The end day is included: the row at midnight on 11 March must appear.
    EXPECT_EQ(TKXUziLog::p_ExportToXML(&u.db.database, path, day, day + 1), path);
    const QList<Event> events = readExport(path);
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0].time, QStringLiteral("10-03-2024 23:59:59"));
    EXPECT_EQ(events[1].time, QStringLiteral("11-03-2024"));

    // An empty log is no failure: the path is returned and the file holds a root element without
    // events.
    u.db.exec(QStringLiteral("delete from DB$UZILOG"));
    EXPECT_EQ(TKXUziLog::p_ExportToXML(&u.db.database, path, 0, 0), path);
    EXPECT_TRUE(readExport(path).isEmpty());
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(EventLog, FailedExportKeepsTheOldFile)
{
    addRow(QStringLiteral("2024-03-10 10:00:00"), QStringLiteral("Add"), QStringLiteral("a"), {}, {});
    // A folder where the file should be cannot be replaced.
    const QString folderPath = u.folder.file(QStringLiteral("taken.xml"));
    // The inner folder keeps the outer one from being empty, so a plain removal cannot succeed.
    ASSERT_TRUE(QDir().mkpath(folderPath + QStringLiteral("/inside")));
    EXPECT_EQ(TKXUziLog::p_ExportToXML(&u.db.database, folderPath, 0, 0), QString());
    EXPECT_TRUE(QFileInfo(folderPath + QStringLiteral("/inside")).isDir());

    // A query error after the old file was found: it stays as it was.
    const QString old = u.folder.file(QStringLiteral("old.xml"));
    writeFile(old, "old export");
    fbtest::EmbeddedDb bare;
    // This database has no log table, so the query fails; the old content must survive that.
    EXPECT_EQ(TKXUziLog::p_ExportToXML(&bare.database, old, 0, 0), QString());
    EXPECT_EQ(fileBytes(old), QByteArray("old export"));

    // A folder that does not exist.
    EXPECT_EQ(TKXUziLog::p_ExportToXML(&u.db.database, u.folder.file(QStringLiteral("no/such/log.xml")), 0, 0), QString());

    ASSERT_EQ(boxes.requests().size(), 3);
    // Only this text is fixed in full. The other two are checked by their common beginning, since
    // an error message follows it.
    EXPECT_EQ(boxes.requests()[0].text, QStringLiteral("Při exportu dat došlo k chybě!\r\n\r\nSoubor existuje a nemohl být smazán!"));
    for (const msgbox::Request &r : boxes.requests()) {
        EXPECT_TRUE(r.text.startsWith(QStringLiteral("Při exportu dat došlo k chybě!\r\n\r\n"))) << qPrintable(r.text);
        EXPECT_EQ(r.caption, QStringLiteral("Upozornění"));
    }
}

TEST_F(EventLog, ControlCharactersInValuesAreExportedAsReplacementCharacters)
{
    // Values as a directory can hand them over: control characters XML 1.0 cannot hold, beside a
    // tab and Czech letters it can.
    addRow(QStringLiteral("2024-03-10 10:00:00"), QStringLiteral("Add"), QStringLiteral("a"), {}, {});
    // The literals are split because a hex escape swallows the hex digits after it: b behind \x01
    // would become part of the number. This row gets the current time and so sorts after the one
    // from 2024.
    ASSERT_TRUE(TKXUziLog::p_AddEvent(&u.db.database, uleChange, QStringLiteral("b\x02"), QStringLiteral("Účet\x01" "b\x0B" "c\x1F"),
                                      QStringLiteral("x\ty\x7F" "ž")));
    const QString path = u.folder.file(QStringLiteral("log.xml"));
    writeFile(path, "old export");
    // The first round replaces a foreign file, the second one that the export wrote itself.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(TKXUziLog::p_ExportToXML(&u.db.database, path, 0, 0), path);
        const QList<Event> events = readExport(path);
        ASSERT_EQ(events.size(), 2);
        EXPECT_EQ(events[0].subject, QStringLiteral("a"));
        EXPECT_EQ(events[1].subject, QStringLiteral("b\uFFFD"));
        EXPECT_EQ(events[1].oldValue, QStringLiteral("Účet\uFFFD" "b\uFFFD" "c\uFFFD"));
        // XML 1.0 allows the tab and the character 7F, so neither is replaced.
        EXPECT_EQ(events[1].newValue, QStringLiteral("x\ty\x7F" "ž"));
    }
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(EventLog, ExportThroughTheSaveDialog)
{
    addRow(QStringLiteral("2024-03-10 10:00:00"), QStringLiteral("Add"), QStringLiteral("a"), {}, {});
    const QString chosen = u.folder.file(QStringLiteral("vybrany"));
    {
        // The block ends this answerer before the cancelling one is set up.
        filedlg::ScopedAnswerer dialog([&](const filedlg::Request &) { return chosen; });
        // The overload without a path asks the dialog. The chosen name has no suffix, so .xml is
        // added to the returned path.
        EXPECT_EQ(TKXUziLog::p_ExportToXML(&u.db.database, 0, 0), chosen + QStringLiteral(".xml"));
        ASSERT_EQ(dialog.requests().size(), 1);
        const filedlg::Request &r = dialog.requests().first();
        EXPECT_EQ(r.mode, filedlg::Mode::Save);
        EXPECT_EQ(r.options.filter, QStringLiteral("Soubory XML (*.xml)|*.xml"));
        EXPECT_EQ(r.options.defaultSuffix, QStringLiteral("xml"));
        EXPECT_EQ(r.options.fileName, QStringLiteral("user_log.xml"));
    }
    EXPECT_EQ(readExport(chosen + QStringLiteral(".xml")).size(), 1);
    {
        // An empty name stands for a cancelled dialog, which gives an empty result and no message
        // box.
        filedlg::ScopedAnswerer cancel([](const filedlg::Request &) { return QString(); });
        EXPECT_EQ(TKXUziLog::p_ExportToXML(&u.db.database, 0, 0), QString());
        EXPECT_EQ(cancel.requests().size(), 1);
        db::Database closed;
        EXPECT_EQ(TKXUziLog::p_ExportToXML(&closed, 0, 0), QString());
        EXPECT_EQ(cancel.requests().size(), 1) << "no dialog without a ready database";
    }
    EXPECT_TRUE(boxes.requests().isEmpty());
}

// Every character of a stored value comes back through Qt's reader and another conforming
// parser, apart from what XML cannot hold, which is U+FFFD.
TEST_F(EventLog, ExportedValuesReadBackAsStored)
{
    // The last value is added to both lists: it goes in with a control character and must come out
    // with U+FFFD, while the others must return unchanged.
    QStringList stored = testsupport::xmlRoundTripValues();
    stored << QStringLiteral("zvonek\x07");
    QStringList expected = testsupport::xmlRoundTripValues();
    expected << QStringLiteral("zvonek\uFFFD");
    // The index becomes the second, as in 10:00:07 for 7, so the export keeps the order of the
    // list. This works for at most 60 values.
    for (int i = 0; i < stored.size(); ++i)
        addRow(QStringLiteral("2024-03-10 10:00:%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("Change"), QStringLiteral("u%1").arg(i),
               stored[i], QStringLiteral("nová\r") + stored[i]);
    // XML parsers turn a raw carriage return into a line feed, so this prefix survives only when
    // it is written as a character reference.
    QStringList expectedNew;
    for (const QString &value : expected)
        expectedNew << QStringLiteral("nová\r") + value;
    const QString path = u.folder.file(QStringLiteral("log.xml"));
    ASSERT_EQ(TKXUziLog::p_ExportToXML(&u.db.database, path, 0, 0), path);
    const QByteArray xml = fileBytes(path);
    EXPECT_EQ(testsupport::qtXmlValues(xml, QStringLiteral("oldValue")), expected);
    EXPECT_EQ(testsupport::qtXmlValues(xml, QStringLiteral("newValue")), expectedNew);
    const auto python = testsupport::pythonXmlValues(xml, QStringLiteral("oldValue"));
    // Skipping leaves the test at this point, after the checks with Qt's reader have run.
    if (!python)
        GTEST_SKIP() << "python3 is not installed";
    EXPECT_EQ(*python, expected);
    EXPECT_EQ(testsupport::pythonXmlValues(xml, QStringLiteral("newValue")).value_or(QStringList()), expectedNew);
    EXPECT_TRUE(boxes.requests().isEmpty());
}

namespace {

// Wraps the export for the shared file checks. A failed export returns an empty path, so comparing
// with the requested path tells success. The second function looks for the subject novák, so a
// test must add that row first. The database pointer is captured and must outlive the writer.
testsupport::FileWriter exportWriter(db::Database *database)
{
    testsupport::FileWriter w;
    w.write = [database](const QString &path) { return TKXUziLog::p_ExportToXML(database, path, 0, 0) == path; };
    w.wrote = [](const QByteArray &bytes) { return bytes.contains("<ns0:subjektID>novák</ns0:subjektID>"); };
    return w;
}

} // namespace

TEST_F(EventLog, ExportFollowsOnlyTheUsersOwnLinks)
{
    addRow(QStringLiteral("2024-03-10 10:00:00"), QStringLiteral("Add"), QStringLiteral("novák"), {}, {});
    testsupport::expectLinkRule(exportWriter(&u.db.database));
    // The number of refusals is left to the helper; a box that did appear must carry exactly this
    // text.
    for (const msgbox::Request &r : boxes.requests())
        EXPECT_EQ(r.text, QStringLiteral("Při exportu dat došlo k chybě!\r\n\r\nSoubor existuje a nemohl být smazán!"));
}

// The database is open as root: only root's cases.
TEST_F(EventLog, ExportKeepsOwnerGroupAndMode)
{
    // Needed by the writer's check of the content, which looks for this name.
    addRow(QStringLiteral("2024-03-10 10:00:00"), QStringLiteral("Add"), QStringLiteral("novák"), {}, {});
    // The mode is octal: read and write for the owner, read for group and others.
    testsupport::expectOwnershipKept(exportWriter(&u.db.database), 0644, false);
}
