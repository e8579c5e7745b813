/*
 * Installs Qt's translations, then checks the Czech texts of a real close question and of a line
 * edit's context menu.
 */
#include "calculator/Startup.h"
#include "tests/calculator/mainwindow/MainWindowFixture.h"

#include <QAbstractButton>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

namespace {

using CzechTexts = MainWindowFixture;

TEST_F(CzechTexts, QtsOwnButtonsAndMenusSpeakCzech)
{
    ASSERT_TRUE(startup::installQtTranslations(*qApp));
    TfrmMain *w = createShown();

    // The close question as the user sees it: a real box, not the tests' answerer.
    const msgbox::Answerer previous = msgbox::setAnswerer({});
    QString title;
    QStringList buttons;
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        // A tick can come before the box is up; the next one tries again.
        if (!box || !box->isVisible())
            return;
        title = box->windowTitle();
        for (QAbstractButton *b : box->buttons())
            buttons << b->text();
        // Answering ends the box, so later ticks find none and the texts are gathered once.
        box->button(QMessageBox::No)->click();
    });
    // Must run before close(), which waits in the box's own event loop; only a tick there can
    // answer it.
    watcher.start(10);
    w->close();
    watcher.stop();
    msgbox::setAnswerer(previous);

    EXPECT_EQ(title, QStringLiteral("Dotaz"));
    // Button order follows the platform's layout, so it is sorted out of the comparison.
    buttons.sort();
    EXPECT_EQ(buttons, QStringList({QStringLiteral("&Ano"), QStringLiteral("&Ne")}));
    EXPECT_TRUE(w->isVisible()) << "No keeps the program running";

    // The edit menu of a text field.
    std::unique_ptr<QMenu> menu(w->edtLhuta->createStandardContextMenu());
    QStringList items;
    // An action's text may carry its shortcut after a tab: "&Kopírovat\tCtrl+C" is kept as
    // "&Kopírovat".
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            items << a->text().section(QLatin1Char('\t'), 0, 0);
    EXPECT_TRUE(items.contains(QStringLiteral("&Zpět"))) << items.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("&Kopírovat"))) << items.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("Vybrat vše"))) << items.join(QLatin1Char('|')).toStdString();
}

} // namespace
