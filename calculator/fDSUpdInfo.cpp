#include "calculator/fDSUpdInfo.h"

#include "platform/forms/WindowFonts.h"
#include "platform/forms/WindowRegistry.h"
#include "platform/shell/Shell.h"
#include "runtime/utilities/KXfunc.h"

#include <QLabel>
#include <QPushButton>
#include <QUrl>

KVOR_REGISTER_WINDOW(TfrmDSUpdInfo);

namespace {
constexpr int kSwShowNormal = 5;
const char *const kLabels[] = {"labText1", "labText2", "labText3", "labText4", "labUrl"};
} // namespace

TfrmDSUpdInfo::TfrmDSUpdInfo(QWidget *owner) : forms::Form(owner)
{
    forms::ensureWindowFonts();
    loadForm(QStringLiteral(":/calculator/forms/fDSUpdInfo.ui"));
    const QWidget *close = findChild<QPushButton *>(QStringLiteral("btnClose"));
    fCloseMargin = QPoint(width() - close->x(), height() - close->y());
}

void TfrmDSUpdInfo::clearTexts()
{
    for (const char *name : kLabels)
        setText(name, QString());
}

void TfrmDSUpdInfo::setText(const char *label, const QString &text)
{
    findChild<QLabel *>(QLatin1String(label))->setText(text);
}

QString TfrmDSUpdInfo::text(const char *label) const
{
    return findChild<QLabel *>(QLatin1String(label))->text();
}

void TfrmDSUpdInfo::setWindowHeight(int height)
{
    setClientSize(width(), height - kFrameHeight);
}

void TfrmDSUpdInfo::resizeEvent(QResizeEvent *event)
{
    forms::Form::resizeEvent(event);
    if (auto *close = findChild<QPushButton *>(QStringLiteral("btnClose")); close && !fCloseMargin.isNull())
        close->move(width() - fCloseMargin.x(), height() - fCloseMargin.y());
}

void TfrmDSUpdInfo::labUrlClick(QObject *)
{
    const QString address = text("labUrl").trimmed();
    if (address.isEmpty())
        return;
    // The address comes from the downloaded description: only a web address may open.
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        QString text;
        TKXFunc::ShellExecErrorText(shell::kErrNoAssociation, address, QString(), text, true, true);
        return;
    }
    TKXFunc::KX_ShellExec(nullptr, QString(), address, QString(), QString(), kSwShowNormal);
}
