#include "platform/dialogs/MessageBox.h"
#include "runtime/utilities/KXfunc.h"

#include <gtest/gtest.h>

namespace {

struct BoxCase {
    const char *name;
    std::function<int(const QString &)> routine;
    QString caption;
    int flags;
};

TEST(MessageBoxes, CaptionsAndFlagsReachThePlatformBox)
{
    const QList<BoxCase> cases = {
        {"MsgInfo", MsgInfo, QStringLiteral("Informace"), 64},
        {"MsgQuestion", MsgQuestion, QStringLiteral("Dotaz"), 292},
        {"MsgWarning", MsgWarning, QStringLiteral("Upozornění"), 48},
        {"MsgError", MsgError, QStringLiteral("Chyba!"), 16},
    };
    for (const BoxCase &c : cases) {
        SCOPED_TRACE(c.name);
        msgbox::ScopedAnswerer answers([](const msgbox::Request &) { return msgbox::kIdNo; });
        EXPECT_EQ(c.routine(QStringLiteral("Text\r\nřádek")), msgbox::kIdNo);
        ASSERT_EQ(answers.requests().size(), 1);
        EXPECT_EQ(answers.requests()[0].text, QStringLiteral("Text\r\nřádek"));
        EXPECT_EQ(answers.requests()[0].caption, c.caption);
        EXPECT_EQ(answers.requests()[0].flags, c.flags);
    }
    // The question box: Yes/No with No as the default button.
    EXPECT_EQ(kMsgQuestionFlags, msgbox::kYesNo | msgbox::kIconQuestion | msgbox::kDefButton2);
}

TEST(MessageBoxes, HookTakesTheLibraryBoxesButNotShowMessageBox)
{
    msgbox::ScopedAnswerer platform([](const msgbox::Request &) { return msgbox::kIdOk; });
    QStringList seen;
    SetMessageBoxHook([&](const QString &text, const QString &caption, int flags) {
        seen << QStringLiteral("%1|%2|%3").arg(text, caption).arg(flags);
        return msgbox::kIdYes;
    });
    EXPECT_EQ(MsgQuestion(QStringLiteral("Pokračovat?")), msgbox::kIdYes);
    EXPECT_EQ(MsgError(QStringLiteral("Chyba")), msgbox::kIdYes);
    EXPECT_EQ(HookedMessageBox(QStringLiteral("t"), QStringLiteral("c"), 3), msgbox::kIdYes);
    EXPECT_EQ(ShowMessageBox(QStringLiteral("Přímo"), QStringLiteral("Vlastní"), 0), msgbox::kIdOk);
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Pokračovat?|Dotaz|292"), QStringLiteral("Chyba|Chyba!|16"),
                                 QStringLiteral("t|c|3")}));
    ASSERT_EQ(platform.requests().size(), 1);
    EXPECT_EQ(platform.requests()[0].caption, QStringLiteral("Vlastní"));

    // Module start-up leaves no hook behind: the boxes reach the platform again.
    KXfuncInitialize();
    EXPECT_EQ(MsgInfo(QStringLiteral("Po startu")), msgbox::kIdOk);
    EXPECT_EQ(platform.requests().size(), 2);
    EXPECT_EQ(seen.size(), 3);
}

} // namespace
