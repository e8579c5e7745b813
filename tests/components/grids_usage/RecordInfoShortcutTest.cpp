// Ctrl+Shift+F11, the window's record-information command, in windows whose grids each made it
// with CreateMenu: the focused grid's record is shown, otherwise the first-made grid's; with the
// focus in another control of a one-grid window it still works; a shared action list keeps one
// command, bound to the first grid. Both generations, over the engine.

#include "tests/components/grids_usage/UsageFixture.h"

#include "components/fRecordInfo.h"
#include "tests/components/grids/GridFixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace usage;
using ADBGrid::TADBGrid;
using ADBGrid20::TADBGrid20;

namespace {

// Who the shown record was changed by, for each record-information window that opened.
struct InfoWindows {
    gridtest::ModalAnswer<TfrmRecordInfo> watcher{[this](TfrmRecordInfo *w) {
        auto *label = w->findChild<QLabel *>(QStringLiteral("lblZMENIL"));
        shown << (label ? label->text() : QStringLiteral("?"));
        w->setModalResult(forms::mrOk);
    }};
    QStringList shown;
};

// A window with two grids over one database: the first shows records changed by "novak", the
// second the same records as changed by "svoboda"; a line edit beside them.
template <typename GridT>
struct TwoGrids {
    explicit TwoGrids(bool two = true)
    {
        other.setDatabase(&d.t.database);
        other.setSelectSQL(QStringLiteral("select p.ID, 'svoboda' as ZMENIL, p.DAT_ZMEN, p.INFO_ZMEN, p.PROG_ZMEN "
                                          "from POLOZKA p order by p.ID"));
        auto *layout = new QVBoxLayout(&window);
        first = new GridT;
        first->setDataSet(&d.ds);
        layout->addWidget(first);
        if (two) {
            this->second = new GridT;
            this->second->setDataSet(&other);
            layout->addWidget(this->second);
        }
        edit = new QLineEdit;
        layout->addWidget(edit);
        d.ds.open();
        other.open();
        window.resize(700, 600);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        settle();
    }
    // Ctrl+Shift+F11 with the focus on a widget of the window.
    void press(QWidget *focus)
    {
        // The offscreen platform leaves no window active after a modal one closes.
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        focus->setFocus();
        settle();
        QTest::keyClick(focus, Qt::Key_F11, Qt::ControlModifier | Qt::ShiftModifier);
        settle();
    }
    msgbox::ScopedAnswerer boxes{[](const msgbox::Request &) { return msgbox::kIdOk; }};
    gridtest::GridDb d{5};
    db::SqlDataSet other;
    QWidget window;
    GridT *first = nullptr;
    GridT *second = nullptr;
    QLineEdit *edit = nullptr;
};

template <typename GridT>
void recordInfoKey()
{
    const QString novak = QStringLiteral("novak"), svoboda = QStringLiteral("svoboda");
    {
        // Each grid with a list of its own.
        TwoGrids<GridT> w;
        QObject listA, listB;
        w.first->CreateMenu(nullptr, nullptr, &listA, 7);
        w.second->CreateMenu(nullptr, nullptr, &listB, 7);
        InfoWindows info;
        w.press(w.second);
        w.press(w.first);
        w.press(w.edit);
        EXPECT_EQ(info.shown, (QStringList{svoboda, novak, novak}));
    }
    {
        // The second grid made its command first.
        TwoGrids<GridT> w;
        QObject listA, listB;
        w.second->CreateMenu(nullptr, nullptr, &listB, 7);
        w.first->CreateMenu(nullptr, nullptr, &listA, 7);
        InfoWindows info;
        w.press(w.edit);
        w.press(w.first);
        EXPECT_EQ(info.shown, (QStringList{svoboda, novak}));
    }
    {
        // One list for both: one command, the first grid's.
        TwoGrids<GridT> w;
        QObject shared;
        w.first->CreateMenu(nullptr, nullptr, &shared, 7);
        w.second->CreateMenu(nullptr, nullptr, &shared, 7);
        EXPECT_EQ(shared.findChildren<QAction *>(QStringLiteral("aInfoOZaznamu")).size(), 1);
        InfoWindows info;
        w.press(w.second);
        w.press(w.edit);
        EXPECT_EQ(info.shown, (QStringList{novak, novak}));
    }
    {
        // One grid; the focus in the line edit beside it.
        TwoGrids<GridT> w(false);
        QObject list;
        w.first->CreateMenu(nullptr, nullptr, &list, 7);
        InfoWindows info;
        w.press(w.edit);
        w.press(w.first);
        EXPECT_EQ(info.shown, (QStringList{novak, novak}));
    }
}

} // namespace

TEST(RecordInfoShortcut, FirstGenerationGridsOfOneWindow)
{
    recordInfoKey<TADBGrid>();
}

TEST(RecordInfoShortcut, SecondGenerationGridsOfOneWindow)
{
    recordInfoKey<TADBGrid20>();
}
