/*
 * Runs the calculator's main window against a settings file or a registry store and checks how
 * settings are read, shown and saved. Most tests prepare a store, create the window, compare its
 * widgets and the global v… variables with the expected values, then close it and read the store
 * back through a fresh registry object. The window saves when it closes, so stored values are
 * compared only after close(), and fWindow.reset() has to come before a second window in the same
 * test. The last tests work on the bytes of the hive file itself, to check that a save is whole
 * and leaves foreign entries alone.
 */
#include "tests/calculator/mainwindow/MainWindowFixture.h"

#include "calculator/DeadlineRules.h"
#include "calculator/fParametry.h"
#include "platform/textfile/TextFile.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QStringEncoder>
#include <QTimer>
#include <algorithm>

namespace {

using Settings = MainWindowFixture;

// Names come back in the order the store holds them, which lets a test pin the order of writing. A
// key that cannot be opened gives an empty list, so "nothing was stored" and "no key" look the
// same here.
QStringList storedNames()
{
    registry::Registry reg;
    if (!reg.openKey(QString::fromLatin1(ledvorsettings::kRegistryKey), false))
        return {};
    return reg.valueNames();
}

// A missing key fails the test through EXPECT_TRUE but does not stop it, so the comparison in the
// caller still runs and reports too.
qint32 stored(const char *name)
{
    registry::Registry reg;
    EXPECT_TRUE(reg.openKey(QString::fromLatin1(ledvorsettings::kRegistryKey), false));
    return reg.readInteger(QString::fromLatin1(name));
}

bool onTop(const QWidget *w)
{
    return w->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

// Runs `inside` on the parameters window while aParametryExecute shows it, then closes it.
void withParametersWindow(TfrmMain *w, const std::function<void(TfrmParametry *)> &inside)
{
    // Set from inside the timer callback. If the parameters window never appears, `inside` and its
    // checks are skipped silently, and only the final check of this flag makes the test fail.
    bool ran = false;
    // Queued before the action is triggered, because trigger() does not come back until the
    // parameters window is closed. The zero timer fires in the event loop that runs meanwhile,
    // when the window is already visible.
    QTimer::singleShot(0, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (auto *form = qobject_cast<TfrmParametry *>(top); form && form->isVisible()) {
                ran = true;
                inside(form);
                // `inside` may have closed the window itself, as the Escape key does in one test.
                // Otherwise it has to be closed here, or trigger() would not return.
                if (form->isVisible())
                    form->btnClose->click();
                return;
            }
        }
    });
    w->aParametry->trigger();
    EXPECT_TRUE(ran);
}

// The last branch takes whatever is not one of the three named types, so a new generator type
// would map to the entry-into-force item until it gets a branch of its own.
QAction *typeItem(TfrmMain *w, deadline::GeneratorType type)
{
    using deadline::GeneratorType;
    return type == GeneratorType::LegalForce     ? w->iPravniMoc
           : type == GeneratorType::PublicNotice ? w->iVyhlaska
           : type == GeneratorType::Proceedings  ? w->iLhuta
                                                 : w->iNabytiUcinnosti;
}

// The window computes with what it shows: the checked type, and in legal-force mode the list's
// period in days (the unit list disabled on "dnů"), otherwise the period field in the unit shown.
void expectShowsWhatItComputes(TfrmMain *w)
{
    using deadline::GeneratorType;
    const GeneratorType types[] = {GeneratorType::LegalForce, GeneratorType::PublicNotice, GeneratorType::Proceedings,
                                   GeneratorType::EntryIntoForce};
    // The type is taken from the menu, not from a parameter, so the helper holds the window to its
    // own display. Callers that expect a certain type check that separately.
    const auto checked = std::find_if(std::begin(types), std::end(types), [w](GeneratorType t) { return typeItem(w, t)->isChecked(); });
    // Must stop the helper here: dereferencing the end iterator in the next step would be
    // undefined. ASSERT leaves only this function, and the calling test goes on.
    ASSERT_NE(checked, std::end(types));
    const GeneratorType type = *checked;
    // The menu text carries an ampersand that marks the shortcut letter; the panel shows the same
    // text without it.
    EXPECT_EQ(w->pnlTop->text(), QString(typeItem(w, type)->text()).remove(QLatin1Char('&')));
    const TDateTime start = datetime::fromQDate(w->dtVychozi->date());
    int days = 0;
    if (type == GeneratorType::LegalForce) {
        EXPECT_EQ(w->cbLhuta->currentIndex(), deadline::kUnitDays);
        EXPECT_EQ(w->cbLhuta->currentText(), QStringLiteral("dnů"));
        EXPECT_FALSE(w->cbLhuta->isEnabled());
        // isVisibleTo(w) tells whether the widget would be seen if the window were, so the check
        // also holds for a window that is not on the screen.
        EXPECT_TRUE(w->pmBox->isVisibleTo(w));
        EXPECT_FALSE(w->edtLhuta->isVisibleTo(w));
        days = deadline::LegalForcePeriod(w->pmBox->currentText());
    } else {
        EXPECT_TRUE(w->cbLhuta->isEnabled());
        EXPECT_FALSE(w->pmBox->isVisibleTo(w));
        EXPECT_TRUE(w->edtLhuta->isVisibleTo(w));
        // A period that cannot be turned into days becomes -1 and still goes through
        // ComputeDeadline, so the labels are compared for such input too. The start date is passed
        // because the length of a month depends on it.
        days = deadline::PeriodInDays(start, w->edtLhuta->text().toInt(), w->cbLhuta->currentIndex()).value_or(-1);
    }
    const deadline::DeadlineResult r = deadline::ComputeDeadline(type, start, days);
    EXPECT_EQ(w->labBezPresunu->text(), r.firstRow);
    EXPECT_EQ(w->labSPresunem->text(), r.secondRow);
}

} // namespace

// The built-in values used when there is neither a file nor a key: period 15, unit 0, opaque,
// asking before closing, type 0. They differ from the defaults of a settings file, which
// EmptySettingsFileGivesTheFileDefaultsAndIsNeverWritten checks.
TEST_F(Settings, WithoutFileOrKeyTheBuiltInValuesHoldAndClosingStoresAllNine)
{
    TfrmMain *w = createShown();
    EXPECT_TRUE(w->iPravniMoc->isChecked());
    EXPECT_EQ(w->pmBox->currentText(), QStringLiteral("15"));
    EXPECT_EQ(w->edtLhuta->text(), QStringLiteral("15"));
    EXPECT_EQ(w->cbLhuta->currentIndex(), 0);
    EXPECT_TRUE(vAskClose);
    EXPECT_FALSE(vOnTop);
    EXPECT_FALSE(vOffline);
    EXPECT_EQ(vAlpha, 255);
    EXPECT_DOUBLE_EQ(w->windowOpacity(), 1.0);
    EXPECT_TRUE(w->aParametry->isEnabled());

    // Closing asks a question while vAskClose is true, so the answer has to be set before close()
    // is called.
    answer = msgbox::kIdYes;
    const QPoint pos = w->pos();
    EXPECT_TRUE(w->close());
    EXPECT_EQ(boxes.requests().size(), 1);
    // The list is compared in order, so this also fixes the order of writing. Reading goes in
    // another order: AppLeft and AppTop come before LhutaIndex, and Alpha comes near the end.
    EXPECT_EQ(storedNames(), (QStringList{"Lhuta", "LhutaIndex", "AppLeft", "AppTop", "Alpha", "AskClose", "Ontop",
                                          "Offline", "TypGen"}));
    EXPECT_EQ(stored("Lhuta"), 15);
    EXPECT_EQ(stored("LhutaIndex"), 0);
    EXPECT_EQ(stored("AppLeft"), pos.x());
    EXPECT_EQ(stored("AppTop"), pos.y());
    EXPECT_EQ(stored("Alpha"), 255);
    EXPECT_EQ(stored("AskClose"), 1);
    EXPECT_EQ(stored("Ontop"), 0);
    EXPECT_EQ(stored("Offline"), 0);
    EXPECT_EQ(stored("TypGen"), 0);
}

TEST_F(Settings, StoredValuesComeBackAtTheNextStart)
{
    {
        TfrmMain *w = create();
        // The type is chosen before the unit, since legal force, the type at the start, holds the
        // unit list disabled on index 0.
        w->iLhuta->trigger();
        w->cbLhuta->setCurrentIndex(1);
        w->edtLhuta->setText(QStringLiteral("7"));
        // Turns off the closing question, so no answer is needed, and is itself one of the values
        // that must come back: the built-in value is true, so false at the second start can only
        // come from the store.
        vAskClose = false;
        EXPECT_TRUE(w->close());
        fWindow.reset();
    }
    TfrmMain *w = create();
    EXPECT_TRUE(w->iLhuta->isChecked());
    EXPECT_EQ(w->pnlTop->text(), QStringLiteral("Lhůty v řízení"));
    EXPECT_EQ(w->edtLhuta->text(), QStringLiteral("7"));
    EXPECT_EQ(w->cbLhuta->currentIndex(), 1);
    EXPECT_FALSE(vAskClose);
}

// A file that exists but holds no values has defaults of its own: period 0 instead of 15, offline
// instead of online, and no question on closing. With a file in use the parameters action is
// disabled, and closing writes neither the file nor the registry.
TEST_F(Settings, EmptySettingsFileGivesTheFileDefaultsAndIsNeverWritten)
{
    writeSettingsFile("[Ledvor]\n");
    TfrmMain *w = createShown();
    EXPECT_TRUE(w->iPravniMoc->isChecked());
    EXPECT_EQ(w->edtLhuta->text(), QStringLiteral("0"));
    EXPECT_TRUE(vOffline);
    EXPECT_FALSE(vAskClose);
    EXPECT_DOUBLE_EQ(w->windowOpacity(), 1.0);
    EXPECT_FALSE(w->aParametry->isEnabled());
    // The disabled action cannot be reached by its shortcut either.
    QTest::keyClick(w->dtVychozi, Qt::Key_P, Qt::ControlModifier | Qt::AltModifier);

    EXPECT_TRUE(w->close());
    EXPECT_TRUE(boxes.requests().isEmpty());
    EXPECT_TRUE(storedNames().isEmpty());
    QFile file(fSettingsFolder.file(QStringLiteral("Ledvor.ini")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray("[Ledvor]\n"));
}

// Each value leaves its range in its own way. Lhuta 250 stops at the upper limit 100, LhutaIndex 7
// falls back to 0, and Alpha 300 keeps only its low byte, 300 - 256 = 44. TypGen 3 is the highest
// valid type.
TEST_F(Settings, SettingsFileValuesAreKeptWithinTheirRanges)
{
    writeSettingsFile("[Ledvor]\nLhuta=250\nLhutaIndex=7\nAlpha=300\nTypGen=3\nAskClose=ano\nOntop=0x1\n");
    TfrmMain *w = create();
    EXPECT_EQ(w->UpDown1->position(), 100);
    EXPECT_EQ(w->edtLhuta->text(), QStringLiteral("100"));
    EXPECT_EQ(w->cbLhuta->currentIndex(), 0);
    EXPECT_EQ(vAlpha, 44);
    // One alpha step is 1/255, about 0.004, so a tolerance of 0.01 lets rounding to whole steps
    // pass.
    EXPECT_NEAR(w->windowOpacity(), 44 / 255.0, 0.01);
    EXPECT_TRUE(w->iNabytiUcinnosti->isChecked());
    EXPECT_EQ(w->pnlTop->text(), QStringLiteral("Nabytí účinnosti zákona/vyhlášky"));
    EXPECT_FALSE(vAskClose); // no integer: the default
    EXPECT_TRUE(vOnTop);     // hexadecimal
    EXPECT_TRUE(onTop(w));

    // A type number out of range leaves the type alone; a file that is no INI text counts as empty.
    fWindow.reset();
    writeSettingsFile("[Ledvor]\nTypGen=9\nLhutaIndex=2\n");
    w = create();
    EXPECT_TRUE(w->iPravniMoc->isChecked());
    // The length is given because the data starts with a zero byte; without it the array would end
    // there and be empty. The 13 bytes are the three leading ones, the text with its two spaces,
    // and the final \x01.
    writeSettingsFile(QByteArray("\x00\xff\xfe garbage \x01", 13));
    fWindow.reset();
    w = create();
    EXPECT_TRUE(w->iPravniMoc->isChecked());
    EXPECT_EQ(w->edtLhuta->text(), QStringLiteral("0"));
    EXPECT_FALSE(w->aParametry->isEnabled());
    EXPECT_TRUE(boxes.requests().isEmpty());
}

// Values are read in a fixed order: Lhuta, AppLeft, AppTop, LhutaIndex, Ontop, Offline, AskClose,
// Alpha, TypGen. Without AskClose the six before it count, while Alpha 100 and TypGen 2 are
// ignored although they are in the store.
TEST_F(Settings, RegistryReadingStopsAtTheFirstMissingValue)
{
    writeRegistry({{"Lhuta", 30}, {"AppLeft", 5}, {"AppTop", 6}, {"LhutaIndex", 2}, {"Ontop", 1}, {"Offline", 1},
                   {"Alpha", 100}, {"TypGen", 2}});
    TfrmMain *w = create();
    EXPECT_EQ(w->edtLhuta->text(), QStringLiteral("30"));
    EXPECT_EQ(w->pos(), QPoint(5, 6));
    EXPECT_TRUE(vOnTop);
    EXPECT_TRUE(onTop(w));
    EXPECT_TRUE(vOffline);
    // AskClose is missing: it and everything after it keep the built-in values.
    EXPECT_TRUE(vAskClose);
    EXPECT_EQ(vAlpha, 255);
    EXPECT_DOUBLE_EQ(w->windowOpacity(), 1.0);
    EXPECT_TRUE(w->iPravniMoc->isChecked());
    // The stored unit gives way to the days that legal force computes.
    EXPECT_EQ(w->cbLhuta->currentIndex(), 0);
    EXPECT_TRUE(boxes.requests().isEmpty());
}

// Whatever the stored settings hold and wherever their reading stops, the window shows the type, the
// period and the unit it computes with: in legal-force mode the list's period and days.
TEST_F(Settings, TheWindowShowsTheUnitItComputesWhereverTheReadingStops)
{
    using deadline::GeneratorType;
    enum Store { Registry, File };
    // Listed in the order of reading, so cutting the text short decides where the reading stops.
    // LhutaIndex=1 stands for weeks, which makes a unit wrongly kept in legal-force mode show up
    // against the expected 0.
    const QByteArray upToOntop = "Lhuta=15\nAppLeft=0\nAppTop=0\nLhutaIndex=1\nOntop=0\n";
    const QByteArray upToAlpha = upToOntop + "Offline=0\nAskClose=0\nAlpha=255\n";
    const struct {
        const char *name;
        Store store;
        QByteArray values; // a value that is no integer is stored in the registry as a string
        GeneratorType type;
        // The expected index of the unit list, not the stored one. Legal force turns any stored
        // unit into 0; other types keep 1 or 2, and an index out of range such as 5 becomes 0.
        int unit;
    } cases[] = {
        {"Offline missing", Registry, upToOntop, GeneratorType::LegalForce, 0},
        {"stops right after the unit", Registry, "Lhuta=15\nAppLeft=0\nAppTop=0\nLhutaIndex=2\n", GeneratorType::LegalForce, 0},
        {"unit mistyped", Registry, "Lhuta=15\nAppLeft=0\nAppTop=0\nLhutaIndex=dva\n", GeneratorType::LegalForce, 0},
        {"TypGen 7", Registry, upToAlpha + "TypGen=7\n", GeneratorType::LegalForce, 0},
        {"TypGen -1", Registry, upToAlpha + "TypGen=-1\n", GeneratorType::LegalForce, 0},
        {"TypGen mistyped", Registry, upToAlpha + "TypGen=dva\n", GeneratorType::LegalForce, 0},
        {"legal force stored over weeks", Registry, upToAlpha + "TypGen=0\n", GeneratorType::LegalForce, 0},
        {"weeks with deadlines in proceedings", Registry, upToAlpha + "TypGen=2\n", GeneratorType::Proceedings, 1},
        {"months with entry into force", Registry, QByteArray(upToAlpha).replace("LhutaIndex=1", "LhutaIndex=2") + "TypGen=3\n",
         GeneratorType::EntryIntoForce, 2},
        {"unit out of range with deadlines in proceedings", Registry,
         QByteArray(upToAlpha).replace("LhutaIndex=1", "LhutaIndex=5") + "TypGen=2\n", GeneratorType::Proceedings, 0},
        {"file: TypGen 9", File, "[Ledvor]\nLhutaIndex=1\nTypGen=9\n", GeneratorType::LegalForce, 0},
        {"file: no TypGen", File, "[Ledvor]\nLhutaIndex=2\n", GeneratorType::LegalForce, 0},
        {"file: TypGen no integer", File, "[Ledvor]\nLhutaIndex=1\nTypGen=x\n", GeneratorType::LegalForce, 0},
        {"file: weeks with public notice", File, "[Ledvor]\nLhuta=3\nLhutaIndex=1\nTypGen=1\n", GeneratorType::PublicNotice, 1},
    };
    // Pins the day so that the first case can be compared with a fixed date.
    pinClock(QDate(2026, 12, 17));
    const QString settingsFile = fSettingsFolder.file(QStringLiteral("Ledvor.ini"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no window, no settings file and no hive. Left in place, the Ontop
        // value of the first case would still be there in the second, and the reading would not
        // stop right after the unit.
        fWindow.reset();
        QFile::remove(settingsFile);
        QFile::remove(registry::hiveFile(registry::Hive::CurrentUser));
        if (c.store == File) {
            writeSettingsFile(c.values);
        } else {
            registry::Registry reg;
            ASSERT_TRUE(reg.openKey(QString::fromLatin1(ledvorsettings::kRegistryKey), true));
            for (const QByteArray &line : c.values.split('\n')) {
                const QList<QByteArray> nameValue = line.split('=');
                // Skips the empty piece that split() gives after the last newline.
                if (nameValue.size() != 2)
                    continue;
                bool isInteger = false;
                const int value = nameValue[1].toInt(&isInteger);
                const QString name = QString::fromLatin1(nameValue[0]);
                // The kind of the stored value is what matters: -1 and 7 are integers and reach
                // the range check of the type, while "dva" is stored as text and ends the reading.
                if (isInteger)
                    reg.writeInteger(name, value);
                else
                    reg.writeString(name, QString::fromLatin1(nameValue[1]));
            }
        }
        TfrmMain *w = create();
        EXPECT_TRUE(typeItem(w, c.type)->isChecked());
        EXPECT_EQ(w->cbLhuta->currentIndex(), c.unit);
        expectShowsWhatItComputes(w);
        // Wrapped in a QByteArray to compare the text; two plain char pointers would be compared
        // by address. The date below proves that days are counted: 15 weeks from 17 December would
        // run to April.
        if (QByteArray(c.name) == "Offline missing") {
            EXPECT_EQ(w->cbLhuta->currentText(), QStringLiteral("dnů"));
            EXPECT_EQ(w->labBezPresunu->text(), QStringLiteral("4.1.2027"));
        }
        // And after choosing other types.
        for (QAction *item : {w->iLhuta, w->iPravniMoc, w->iVyhlaska}) {
            // Goes out of legal force, back into it and out again, so the unit list has to be
            // locked on days and released in the same window.
            item->trigger();
            expectShowsWhatItComputes(w);
        }
    }
    EXPECT_TRUE(boxes.requests().isEmpty());
}

TEST_F(Settings, MistypedRegistryValueEndsTheReading)
{
    {
        registry::Registry reg;
        ASSERT_TRUE(reg.openKey(QString::fromLatin1(ledvorsettings::kRegistryKey), true));
        reg.writeInteger(QStringLiteral("Lhuta"), 40);
        // Digits stored as text are still no integer. Lhuta is read before it and arrives as 40;
        // AppTop and LhutaIndex come later and are not reached, though both are valid.
        reg.writeString(QStringLiteral("AppLeft"), QStringLiteral("12"));
        reg.writeInteger(QStringLiteral("AppTop"), 7);
        reg.writeInteger(QStringLiteral("LhutaIndex"), 1);
    }
    TfrmMain *w = create();
    EXPECT_EQ(w->edtLhuta->text(), QStringLiteral("40"));
    EXPECT_EQ(w->cbLhuta->currentIndex(), 0);
    EXPECT_TRUE(boxes.requests().isEmpty());
}

// Alpha 0 is applied as it is, so the window is fully transparent for this run, but closing stores
// 255 and the next start shows it again. All nine values are given because a gap would end the
// reading before Alpha or TypGen.
TEST_F(Settings, ZeroOpacityLastsOneRunAndIsStoredAsOpaque)
{
    writeRegistry({{"Lhuta", 15}, {"AppLeft", 0}, {"AppTop", 0}, {"LhutaIndex", 0}, {"Ontop", 0}, {"Offline", 0},
                   {"AskClose", 0}, {"Alpha", 0}, {"TypGen", 1}});
    TfrmMain *w = create();
    EXPECT_DOUBLE_EQ(w->windowOpacity(), 0.0);
    EXPECT_TRUE(w->iVyhlaska->isChecked());
    EXPECT_TRUE(w->close());
    EXPECT_EQ(stored("Alpha"), 255);
    EXPECT_EQ(stored("TypGen"), 1);
    EXPECT_EQ(stored("AskClose"), 0);
}

// Follows one run through three stages: the check boxes and the track bar change the global values
// at once, the stay-on-top flag of the main window waits until the parameters window closes, and
// the registry waits until the main window closes.
TEST_F(Settings, ParametersWindowChangesTakeEffectAtOnce)
{
    writeRegistry({{"Lhuta", 15}, {"AppLeft", 40}, {"AppTop", 50}, {"LhutaIndex", 0}, {"Ontop", 0}, {"Offline", 1},
                   {"AskClose", 1}, {"Alpha", 50}, {"TypGen", 0}});
    TfrmMain *w = createShown();
    EXPECT_NEAR(w->windowOpacity(), 50 / 255.0, 0.01);
    w->move(20, 30); // moved by the user: becoming a stay-on-top window keeps the place

    withParametersWindow(w, [&](TfrmParametry *p) {
        EXPECT_EQ(p->windowTitle(), QStringLiteral("Parametry "));
        EXPECT_EQ(p->pos(), w->pos() + QPoint(15, 15));
        // The parameters window stays on top even though the main window does not and the box for
        // it is not ticked.
        EXPECT_TRUE(onTop(p));
        EXPECT_TRUE(p->chbOffline->isChecked());
        EXPECT_FALSE(p->chbOnTop->isChecked());
        EXPECT_TRUE(p->chbAskClose->isChecked());
        // The track bar keeps to 80..255: showing a lower opacity moves it, and that applies at once.
        EXPECT_EQ(p->tbAlpha->value(), 80);
        EXPECT_EQ(vAlpha, 80);
        EXPECT_NEAR(w->windowOpacity(), 80 / 255.0, 0.01);

        p->tbAlpha->setValue(200);
        EXPECT_NEAR(w->windowOpacity(), 200 / 255.0, 0.01);
        p->chbAskClose->click();
        EXPECT_FALSE(vAskClose);
        p->chbOffline->click();
        EXPECT_FALSE(vOffline);
        p->chbOnTop->click();
        EXPECT_TRUE(vOnTop);
        EXPECT_FALSE(onTop(w)); // the stay-on-top state follows when the window closes
        // Closes the window from the keyboard, so withParametersWindow finds it hidden and does
        // not click the close button.
        QTest::keyClick(p->tbAlpha, Qt::Key_Escape);
        EXPECT_FALSE(p->isVisible());
    });
    EXPECT_TRUE(onTop(w));
    // Qt hides a widget when setWindowFlags changes its flags, and showing it again may move it.
    // Visibility and place are therefore checked after the switch to stay-on-top.
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->pos(), QPoint(20, 30));
    EXPECT_EQ(vAlpha, 200);

    // Stored only when the main window closes; no question any more.
    EXPECT_EQ(stored("Alpha"), 50);
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(boxes.requests().isEmpty());
    EXPECT_EQ(stored("Alpha"), 200);
    EXPECT_EQ(stored("AskClose"), 0);
    EXPECT_EQ(stored("Ontop"), 1);
    EXPECT_EQ(stored("Offline"), 0);
}

TEST_F(Settings, RegistryThatCannotBeWrittenIsLeftSilently)
{
    // A file where the registry folder should be: nothing can be read or stored there.
    const QString blocked = fRegistryFolder.file(QStringLiteral("blocked"));
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    // Has to be set before the window is created, since the settings are read then, and stays in
    // force until the end of the test, so the save on closing meets the same obstacle.
    testsupport::ScopedEnv env("KVOR_REGISTRY_DIR", blocked);
    TfrmMain *w = create();
    EXPECT_TRUE(w->iPravniMoc->isChecked());
    // The built-in value is true and would bring up the closing question; with it off, an empty
    // list of boxes means that the failed save gave no message either.
    vAskClose = false;
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(boxes.requests().isEmpty());
    EXPECT_FALSE(QFileInfo(blocked).isDir());
}

// The nine values are stored as one change: when the store is refused at any of its writes, the
// values of the last run stay whole, never some of each.
TEST_F(Settings, TheNineValuesAreStoredWholeOrNotAtAll)
{
    const QString hive = registry::hiveFile(registry::Hive::CurrentUser);
    // Reads the whole key as sorted "name=value" texts, so two states can be compared at once
    // whatever the order in the file. A missing key gives a marker of its own, which cannot be
    // mistaken for a key without values.
    const auto values = [] {
        QStringList read;
        registry::Registry reg;
        if (!reg.openKey(QString::fromLatin1(ledvorsettings::kRegistryKey), false))
            return QStringList{QStringLiteral("<no key>")};
        for (const QString &name : reg.valueNames())
            read << name + QLatin1Char('=') + QString::number(reg.readInteger(name));
        read.sort();
        return read;
    };
    TLedvorSettings old;
    old.Lhuta = 15, old.AppLeft = 10, old.AppTop = 20, old.LhutaIndex = 0, old.Ontop = false, old.Offline = false,
    old.AskClose = true, old.Alpha = 255, old.TypGen = 0;
    TLedvorSettings changed;
    changed.Lhuta = 30, changed.AppLeft = 110, changed.AppTop = 120, changed.LhutaIndex = 2, changed.Ontop = true,
    changed.Offline = true, changed.AskClose = false, changed.Alpha = 200, changed.TypGen = 3;
    // Writes the new values once undisturbed, to get the expected result in the same form as later
    // readings. Each round of the loop then goes back to the old values.
    ASSERT_TRUE(ledvorsettings::writeToRegistry(changed));
    const QStringList expectedNew = values();
    // Moves the first refused store from 1 to 9, which would reach every write if the nine values
    // were stored one by one. When fewer stores are made than the round's number, nothing is
    // refused and the new values must be there in full.
    for (int failingStore = 1; failingStore <= 9; ++failingStore) {
        SCOPED_TRACE(failingStore);
        ASSERT_TRUE(ledvorsettings::writeToRegistry(old));
        const QStringList before = values();
        ASSERT_EQ(before.size(), 9);
        int stores = 0;
        bool written = false;
        {
            // The order of the conditions matters: the counter goes up only for a rename of the
            // hive. With failingStore 3, stores 1 and 2 pass and every later one is disturbed,
            // retries included. The block ends the hook before the values are read back.
            const textfile::ScopedUpdateHook hook([&](const QString &path, textfile::Moment moment) {
                if (moment != textfile::Moment::BeforeRename || QFileInfo(path) != QFileInfo(hive) || ++stores < failingStore)
                    return;
                // Another program's change at every try from this store on, so that it is given up.
                QFile f(path);
                // Adds only a comment line, so the file changes under the writer while its values
                // stay the same, and any difference found later comes from the writer itself.
                if (f.open(QIODevice::Append))
                    f.write("; jiný program\n");
            });
            written = ledvorsettings::writeToRegistry(changed);
        }
        // Only the two whole states are accepted, and the return value has to agree with the one
        // found: true with the new values, false with the old.
        const QStringList now = values();
        EXPECT_TRUE(now == before || now == expectedNew) << qPrintable(now.join(QStringLiteral(" | ")));
        EXPECT_EQ(written, now == expectedNew);
    }
}

// The administrator's entries in the user's store (the directory settings) survive the calculator's
// saving of its nine values byte for byte: comments, kinds the store does not keep, values continued
// on the next line or ending in a comment, 8-bit text, and a store exported as UTF-16.
TEST_F(Settings, SavingTheSettingsKeepsEveryOtherEntryOfTheStore)
{
    const QString directory = QStringLiteral("; Nastavení adresáře – správce\r\n"
                                             "[HKEY_CURRENT_USER\\Software\\Korvel\\Directory]\r\n"
                                             "\"Uri\"=\"ldap://127.0.0.1:3389\" ; server pobočky\r\n"
                                             "\"PasswordFile\"=hex(2):25,00,48,00,4f,00,4d,00,45,00,25,00,00,00\r\n"
                                             "\"Servers\"=hex(7):61,00,00,00,\\\r\n"
                                             "  62,00,00,00,00,00\r\n"
                                             "\"Serial\"=hex(b):01,00,00,00,00,00,00,00\r\n"
                                             "\"Key\"=hex:01,02,\\\r\n"
                                             "  03\r\n");
    // The export form: byte order mark, header line and CRLF line ends. The BaseDn line is added
    // separately because the 8-bit variant needs it in another encoding.
    const QByteArray utf16 = QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom)(
        QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n") + directory +
        QStringLiteral("\"BaseDn\"=\"OU=Účetní,DC=firma,DC=cz\"\r\n"));
    // Has bare LF line ends, no header and two encodings in one file: UTF-8 for the comments, and
    // a last line where DA, E8 and ED are Ú, č and í in Windows-1250. The literal is split after
    // \xE8 because the following "e" would be read as another hexadecimal digit.
    const QByteArray eightBit = QString(directory).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).toUtf8() +
                                "\"BaseDn\"=\"OU=\xDA\xE8" "etn\xED,DC=firma,DC=cz\"\n";
    for (const QByteArray &original : {utf16, eightBit}) {
        const QString hive = registry::hiveFile(registry::Hive::CurrentUser);
        QDir().mkpath(registry::storeFolder());
        QFile::remove(hive);
        {
            QFile f(hive);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // Written directly, not through the registry class, so the bytes are exactly those
            // given. The block closes the file, and so flushes it, before the window reads it.
            f.write(original);
        }
        TfrmMain *w = createShown();
        // The store has none of the nine values yet, so the built-in AskClose holds and closing
        // asks.
        answer = msgbox::kIdYes;
        EXPECT_TRUE(w->close());
        fWindow.reset();

        QFile f(hive);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray saved = f.readAll();
        // The new key has to come after the old content: the saved file must begin with the
        // original, byte for byte, in its own encoding and line ends.
        EXPECT_EQ(saved.left(original.size()), original);
        EXPECT_EQ(storedNames().size(), 9);
        registry::Registry reg;
        ASSERT_TRUE(reg.openKey(QStringLiteral("\\Software\\Korvel\\Directory"), false));
        EXPECT_EQ(reg.readString(QStringLiteral("BaseDn")), QStringLiteral("OU=Účetní,DC=firma,DC=cz"));
        EXPECT_EQ(reg.readString(QStringLiteral("Uri")), QStringLiteral("ldap://127.0.0.1:3389"));
        // The value is continued on a second line by a backslash; all three bytes have to come
        // back as one value.
        EXPECT_EQ(reg.readBinary(QStringLiteral("Key")), QByteArray("\x01\x02\x03"));
    }
}

// Saving settings that did not change leaves their lines as they are written (upper-case
// hexadecimal digits, as another program or a hand edit left them); only the window's position,
// which the first showing centres, is written anew.
TEST_F(Settings, SavingUnchangedSettingsKeepsTheirLines)
{
    // TypGen stands twice and the later line counts, so the type is 2. That keeps the stored unit
    // 1 as well; legal force would turn it into 0 and its line would change. AskClose 0 lets the
    // window close without a question.
    const QByteArray original = "[HKEY_CURRENT_USER\\Software\\Korvel\\Ledvor]\r\n"
                                "\"Lhuta\"=dword:0000001E\r\n"
                                "\"LhutaIndex\"=dword:00000001\r\n"
                                "\"AppLeft\"=dword:0000000A\r\n"
                                "\"AppTop\"=dword:0000000B\r\n"
                                "\"Alpha\"=dword:000000FA\r\n"
                                "\"AskClose\"=dword:00000000\r\n"
                                "\"Ontop\"=dword:00000000\r\n"
                                "\"Offline\"=DWORD:00000001\r\n"
                                "\"TypGen\"=dword:0000000A ; neplatný typ\r\n"
                                "\"TypGen\"=dword:00000002\r\n";
    const QString hive = registry::hiveFile(registry::Hive::CurrentUser);
    {
        QDir().mkpath(registry::storeFolder());
        QFile f(hive);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    TfrmMain *w = createShown();
    // Taken after the window is shown, so it is the place that closing will store, not the 10 and
    // 11 of the file.
    const QPoint pos = w->pos();
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(boxes.requests().isEmpty());
    QFile f(hive);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Only the two position lines may differ, as eight lower-case hexadecimal digits. The first
    // pattern includes the start of the AppTop line because 0000000A also stands in the first
    // TypGen line, which must stay as it is.
    EXPECT_EQ(f.readAll(), QByteArray(original)
                               .replace("dword:0000000A\r\n\"AppTop\"", QStringLiteral("dword:%1\r\n\"AppTop\"").arg(pos.x(), 8, 16, QLatin1Char('0')).toLatin1())
                               .replace("dword:0000000B", QStringLiteral("dword:%1").arg(pos.y(), 8, 16, QLatin1Char('0')).toLatin1()));
}
