// Message boxes of the library: Czech captions, fixed flags, and the host's optional hook.

#include "runtime/utilities/KXfunc.h"

#include "platform/dialogs/MessageBox.h"

namespace {

TKXMessageBoxHook &messageBoxHook()
{
    static TKXMessageBoxHook hook;
    return hook;
}

} // namespace

TKXMessageBoxHook SetMessageBoxHook(TKXMessageBoxHook hook)
{
    TKXMessageBoxHook previous = std::move(messageBoxHook());
    messageBoxHook() = std::move(hook);
    return previous;
}

int HookedMessageBox(const QString &text, const QString &caption, int flags)
{
    // Copied, so that a hook that replaces itself while it runs stays alive until it returns.
    const TKXMessageBoxHook hook = messageBoxHook();
    if (hook)
        return hook(text, caption, flags);
    return msgbox::show(text, caption, flags);
}

int MsgInfo(const QString &text)
{
    return HookedMessageBox(text, QStringLiteral("Informace"), kMsgInfoFlags);
}

int MsgQuestion(const QString &text)
{
    return HookedMessageBox(text, QStringLiteral("Dotaz"), kMsgQuestionFlags);
}

int MsgWarning(const QString &text)
{
    return HookedMessageBox(text, QStringLiteral("Upozornění"), kMsgWarningFlags);
}

int MsgError(const QString &text)
{
    return HookedMessageBox(text, QStringLiteral("Chyba!"), kMsgErrorFlags);
}

int ShowMessageBox(const QString &text, const QString &caption, int flags)
{
    return msgbox::show(text, caption, flags);
}
