#include "calculator/fDSUpdInfo.h"

#include "platform/forms/WindowFonts.h"
#include "platform/forms/WindowRegistry.h"
#include "platform/shell/Shell.h"
#include "runtime/utilities/KXfunc.h"

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QUrl>

KVOR_REGISTER_WINDOW(TfrmDSUpdInfo);

namespace {
constexpr int kSwShowNormal = 5;
const char *const kLabels[] = {"labText1", "labText2", "labText3", "labText4", "labUrl"};
// The text as it was set: fitTexts() may show it with break opportunities added.
const char *const kTextProperty = "kvorText";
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
    auto *l = findChild<QLabel *>(QLatin1String(label));
    l->setProperty(kTextProperty, text);
    l->setText(text);
}

QString TfrmDSUpdInfo::text(const char *label) const
{
    const auto *l = findChild<QLabel *>(QLatin1String(label));
    const QVariant set = l->property(kTextProperty);
    return set.isValid() ? set.toString() : l->text();
}

void TfrmDSUpdInfo::setWindowHeight(int height)
{
    setClientSize(width(), height - kFrameHeight);
}

void TfrmDSUpdInfo::fitTexts()
{
    QLabel *const labels[] = {findChild<QLabel *>(QStringLiteral("labText4")), findChild<QLabel *>(QStringLiteral("labUrl"))};
    const QRect screen = this->screen() ? this->screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const int sideMargin = width() - labels[0]->width();
    const int designedWidth = labels[0]->width();
    const int widest = qMax(designedWidth, screen.width() - sideMargin);
    int labelWidth = designedWidth;
    static const QRegularExpression word(QStringLiteral("\\S+"));
    for (QLabel *label : labels) {
        // A word longer than the widest line may break anywhere (zero-width spaces between its
        // letters); the others widen the window up to that.
        const QFontMetrics metrics(label->font());
        const QString text = this->text(qPrintable(label->objectName()));
        QString shown;
        qsizetype from = 0;
        for (QRegularExpressionMatchIterator it = word.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            shown += text.mid(from, m.capturedStart() - from);
            const QString w = m.captured();
            const int advance = metrics.horizontalAdvance(w) + 1;
            if (advance <= widest) {
                labelWidth = qMax(labelWidth, advance);
                shown += w;
            } else {
                for (qsizetype i = 0; i < w.size(); ++i) {
                    shown += w[i];
                    if (i + 1 < w.size() && !w[i].isHighSurrogate())
                        shown += QChar(0x200B);
                }
            }
            from = m.capturedEnd();
        }
        shown += text.mid(from);
        label->setText(shown);
    }
    labelWidth = qMin(labelWidth, widest);
    // Room for further lines, as far as the screen allows.
    int room = qMax(0, screen.height() - height() - kFrameHeight);
    int grow = 0;
    for (QLabel *label : labels) {
        label->setWordWrap(true);
        const int oneLine = QFontMetrics(label->font()).height();
        const int wrapped = label->heightForWidth(labelWidth);
        const int designed = label->height();
        int height = designed;
        if (wrapped > oneLine && wrapped > designed) {
            height = qMin(wrapped, designed + room);
            room -= height - designed;
        }
        label->setGeometry(label->x(), label->y() + grow, labelWidth, height);
        grow += height - designed;
    }
    setClientSize(labelWidth + sideMargin, height() + grow);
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
