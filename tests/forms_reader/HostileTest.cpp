// Broken and hostile descriptions: each fails with a clear Czech error naming the fault, without
// a crash, a deep recursion or a leak (the suite runs under the address and leak sanitizers).

#include "platform/forms/Form.h"
#include "platform/forms/FormError.h"
#include "platform/forms/FormLoader.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray window(const QByteArray &body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ui version=\"4.0\">\n<widget class=\"QWidget\" name=\"frmX\">\n" +
           body + "\n</widget>\n</ui>\n";
}

// Cuts a real description at half its byte count, wherever that falls, even inside a tag. If the
// file cannot be opened the result is empty, and the truncated case then runs on an empty file.
QByteArray descriptionCutInHalf()
{
    QFile file(QStringLiteral(KVOR_SOURCE_ROOT "/runtime/database/fIBServer.ui"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray all = file.readAll();
    return all.left(all.size() / 2);
}

// Opens depth widgets and then closes them all, so the XML is well formed and only its depth can
// be objected to. At 33 bytes a level, 100000 levels make about 3.3 million bytes, which stays
// under 4 MiB, so the size check does not answer first.
QByteArray nested(int depth)
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<ui version=\"4.0\">\n";
    for (int i = 0; i < depth; ++i)
        text += "<widget class=\"QWidget\">";
    for (int i = 0; i < depth; ++i)
        text += "</widget>";
    return text + "\n</ui>\n";
}

// Builds a small text that grows exponentially when expanded: each entity from a1 to a11 refers
// eight times to the one before it. Expanding a11 in full would give 8^11, about 8.6 billion,
// copies of a0.
QByteArray entityBomb()
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<!DOCTYPE ui [\n<!ENTITY a0 \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\">\n";
    // The first arg fills %1 with the entity's own number and the second fills every %2 with the
    // previous one, so i = 3 declares a3 as eight references to a2.
    for (int i = 1; i < 12; ++i)
        text += QStringLiteral("<!ENTITY a%1 \"&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;\">\n").arg(i).arg(i - 1).toUtf8();
    return text + "]>\n<ui version=\"4.0\"><widget class=\"QLabel\" name=\"l\"><property name=\"text\"><string>&a11;</string></property></widget></ui>\n";
}

// One row of the table. The what text is more than a label: the test loop compares it to decide
// which contents to extend, so renaming such a row means changing the comparison too.
struct Case {
    const char *what;
    QByteArray content;
    const char *needle; // in the error's reason
};

TEST(ReaderHostile, EachFaultIsACzechErrorNamingIt)
{
    // Each content should carry a single fault, or another error may be reported before the
    // expected one. The attribute of 1 << 20 bytes is 1 MiB and so stays below the size limit,
    // while the comment of 5 << 20 bytes goes over it.
    const Case cases[] = {
        {"malformed", window("<property name=\"text\"><string>x</string></widget>"), "nesprávně utvořené XML na řádku 4"},
        {"truncated", descriptionCutInHalf(), "soubor předčasně končí na řádku"},
        {"empty", "", "na řádku 1"},
        {"not a description", "<?xml version=\"1.0\"?><html/>", "chybí prvek <ui>"},
        {"nested 100 000 deep", nested(100000), "vnořen příliš hluboko"},
        {"huge attribute", window("<widget class=\"QLabel\" name=\"" + QByteArray(1 << 20, 'a') + "\"/>"), "je příliš dlouhý"},
        {"over 4 MiB", window("<!--" + QByteArray(5 << 20, ' ') + "-->"), "příliš velký"},
        {"entity expansion", entityBomb(), "na řádku"},
        {"unknown enum value", window("<widget class=\"QFrame\" name=\"f\"><property name=\"frameShape\"><enum>QFrame::Nic</enum></property></widget>"),
         "Neznámá hodnota \"QFrame::Nic\" vlastnosti \"frameShape\""},
        {"unknown set value", window("<widget class=\"QLabel\" name=\"l\"><property name=\"alignment\"><set>Qt::AlignLeft|Qt::AlignNikam</set></property></widget>"),
         "Neznámá hodnota \"Qt::AlignLeft|Qt::AlignNikam\""},
        {"enum of a property that has none", window("<widget class=\"QLabel\" name=\"l\"><property name=\"styl\" stdset=\"0\"><enum>bsDialog</enum></property></widget>"),
         "Vlastnost \"styl\" třídy QLabel není výčtového typu"},
        {"all-sides layout margin", window("<layout class=\"QVBoxLayout\" name=\"v\"><property name=\"margin\"><number>3</number></property></layout>"),
         "Vlastnost rozvržení \"margin\" není podporována"},
        {"unsupported value kind", window("<property name=\"x\" stdset=\"0\"><double>1.5</double></property>"),
         "Hodnota druhu <double> (vlastnost \"x\") není podporována"},
        {"unsupported element", window("<widget class=\"QLabel\" name=\"l\"/><zorder>l</zorder>"), "Prvek <zorder> popisu okna není podporován"},
        {"unsupported layout", window("<layout class=\"QGridLayout\" name=\"g\"/>"), "Rozvržení třídy \"QGridLayout\" není podporováno"},
        {"spacer", window("<layout class=\"QVBoxLayout\" name=\"v\"><item><spacer name=\"s\"/></item></layout>"),
         "Prvek <spacer> popisu okna není podporován"},
        {"gradient brush", window("<property name=\"palette\"><palette><active><colorrole role=\"Window\"><brush brushstyle=\"LinearGradientPattern\"/></colorrole></active></palette></property>"),
         "Styl štětce \"LinearGradientPattern\" není podporován"},
        {"unknown class", window("<widget class=\"QDial\" name=\"dial\"/>"), "Neznámá třída prvku \"QDial\" (dial)."},
        {"not a number", window("<property name=\"n\" stdset=\"0\"><number>12abc</number></property>"), "\"12abc\" není celé číslo"},
        {"missing picture", window("<widget class=\"QLabel\" name=\"l\"><property name=\"pixmap\"><pixmap>:/nikde/nic.png</pixmap></property></widget>"),
         "Obrázek \":/nikde/nic.png\" nelze načíst"},
        {"unknown menu entry", window("<widget class=\"QMenu\" name=\"m\"><addaction name=\"aNic\"/></widget>"),
         "Neznámá akce nebo nabídka \"aNic\""},
        {"unknown tab stop", window("") + "", "Pořadí tabulátoru uvádí neznámý prvek \"nic\""},
        {"bad connection", window("<widget class=\"QPushButton\" name=\"b\"/>"), "nelze spojit"},
        {"two roots", window("") , "více než jeden kořenový prvek"},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    int n = 0;
    // Taken by value because the table is const and some contents are edited below.
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        // The cases that need something after the root widget.
        if (QByteArray(c.what) == "unknown tab stop")
            c.content.replace("</ui>", "<tabstops><tabstop>nic</tabstop></tabstops></ui>");
        // The sender, its signal and the receiver all exist here, so the missing slot is the only
        // reason left for the connection to fail.
        if (QByteArray(c.what) == "bad connection")
            c.content.replace("</ui>", "<connections><connection><sender>b</sender><signal>clicked()</signal>"
                                       "<receiver>frmX</receiver><slot>neniTakovy()</slot></connection></connections></ui>");
        if (QByteArray(c.what) == "two roots")
            c.content.replace("</ui>", "<widget class=\"QWidget\" name=\"druhy\"/></ui>");
        const QString path = dir.filePath(QStringLiteral("f%1.ui").arg(++n));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        // Both entry points read the same file and must report the same fault in the same form.
        for (bool standalone : {true, false}) {
            try {
                if (standalone) {
                    // Owns the widget in case the load succeeds after all, so that a failing
                    // expectation does not also show up as a leak.
                    std::unique_ptr<QWidget> built(forms::loadStandalone(path));
                } else {
                    forms::Form form;
                    forms::loadInto(&form, path);
                }
                // Records the failure without leaving the test, so the remaining cases still run.
                ADD_FAILURE() << "loaded";
            } catch (const EFormError &e) {
                // The message has to open with this sentence and the full path; the needle may
                // then stand anywhere in it.
                const QString expected = QStringLiteral("Popis okna \"%1\" nelze načíst: ").arg(path);
                EXPECT_TRUE(e.message().startsWith(expected)) << e.what();
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.needle))) << e.what();
            }
        }
    }
}

// The counterpart of the table above: content that must load although it is deep or unfamiliar.
// The 100000 nested elements sit inside a comment element, so the depth that is an error for
// widgets must not be one here.
TEST(ReaderHostile, ReadsPastWhatDoesNotBuildAnything)
{
    // Designer's bookkeeping, deep or odd as it may be, is skipped without recursion.
    QByteArray deepComment = "<comment>";
    for (int i = 0; i < 100000; ++i)
        deepComment += "<a>";
    for (int i = 0; i < 100000; ++i)
        deepComment += "</a>";
    deepComment += "</comment>";
    // The x.qrc named here is never created, so the load must succeed without it. The label text
    // is escaped and reaches the label as literal b tags, which a QLabel left at its default
    // AutoText format could show as bold.
    const QByteArray content = "<?xml version=\"1.0\"?>\n<ui version=\"4.0\">" + deepComment +
                               "<author>x</author><class>frmX</class><exportmacro/><customwidgets><customwidget><class>TAEdit</class>"
                               "<extends>QLineEdit</extends></customwidget></customwidgets>"
                               "<widget class=\"QLabel\" name=\"frmX\"><property name=\"text\"><string>&lt;b&gt;tučně&lt;/b&gt;</string></property></widget>"
                               "<resources><include location=\"x.qrc\"/></resources><layoutdefault spacing=\"6\" margin=\"11\"/></ui>\n"
                               "<!-- konec -->\n";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("fOk.ui"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    std::unique_ptr<QWidget> built(forms::loadStandalone(path));
    auto *label = qobject_cast<QLabel *>(built.get());
    // Stops here if the root is not a QLabel, since the checks below dereference it.
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->objectName(), QStringLiteral("frmX"));
    // Text from outside is never taken as markup.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
}

} // namespace

namespace {

// A description that arrives a few bytes at a time through a pipe is read as it comes; an endless
// one stops at the size limit.
TEST(ReaderHostile, DescriptionTricklingThroughAPipe)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("fPipe.ui"));
    // Opening a FIFO for one direction blocks until the other end is opened too, so the writer
    // needs its own thread while the loader reads on this one.
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QFile source(QStringLiteral(KVOR_SOURCE_ROOT "/runtime/database/fIBServer.ui"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    const QByteArray whole = source.readAll();

    // Writes prefix once and body repeat times, a few bytes at a time.
    auto feed = [&path](const QByteArray &prefix, const QByteArray &body, int repeat) {
        // Captures copies, because the arguments may be temporaries that are gone once feed
        // returns while the thread is still running.
        return std::thread([path, prefix, body, repeat] {
            const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
            if (fd < 0)
                return;
            auto put = [fd](const QByteArray &text) {
                // Sends 20 bytes as 7, 7 and 6, so tags and multi-byte characters get split
                // between writes. Once the reader has closed its end, write returns -1 instead of
                // killing the process, because SIGPIPE is ignored before the first thread starts.
                for (qsizetype i = 0; i < text.size(); i += 7)
                    if (::write(fd, text.constData() + i, size_t(std::min<qsizetype>(7, text.size() - i))) < 0)
                        return false; // the reader gave up
                return true;
            };
            bool open = put(prefix);
            // Ends at the first failed write, which lets the thread finish and be joined soon
            // after the reader gives up.
            for (int r = 0; open && r < repeat; ++r)
                open = put(body);
            ::close(fd);
        });
    };
    ::signal(SIGPIPE, SIG_IGN);

    // With a repeat of 0 the body is never sent; closing the descriptor after the prefix is what
    // gives the reader its end of file.
    std::thread writer = feed(whole, {}, 0);
    std::unique_ptr<QWidget> built(forms::loadStandalone(path));
    writer.join();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->objectName(), QStringLiteral("frmIBServer"));

    // Endless bookkeeping: the reader stops at the limit.
    std::thread flood = feed("<?xml version=\"1.0\"?><ui version=\"4.0\"><comment>",
                             QByteArray(4096, ' ').prepend("<a/>"), 2000);
    // The flood is finite: 2000 blocks of 4100 bytes, about 8.2 million bytes or nearly twice 4
    // MiB. Its comment element is never closed, so a reader without a limit would also fail, but
    // over the premature end; the size message tells the two apart.
    try {
        std::unique_ptr<QWidget> never(forms::loadStandalone(path));
        ADD_FAILURE() << "loaded";
    } catch (const EFormError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("příliš velký"))) << e.what();
    }
    // Returns only once the loader has closed its end of the pipe or the writer has sent
    // everything.
    flood.join();
}

} // namespace
