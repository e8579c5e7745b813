/*
 * Shows the warning about wrong separators, with a link to an online guide, and returns the user's
 * answer. OpenForm is the entry: it builds the form, sets the language and runs it modally. The
 * constructor fills in the link, while FormShow sets the texts that depend on the language, which
 * is known only after construction. The guide's host is shared by all instances.
 */
#include "runtime/regional/fSystemSettingsInfo.h"

#include "components/ABitBtn.h"
#include "platform/forms/WindowRegistry.h"
#include "platform/shell/Shell.h"
#include "runtime/utilities/KXfunc.h"

#include <QLabel>

namespace {

// A static inside a function is created on first use, so it is ready even when other static
// initialisation asks for it.
QString &guideHost()
{
    static QString host = QStringLiteral("http://www.korvel.example");
    return host;
}

} // namespace

KVOR_REGISTER_WINDOW(TfrmSystemSettingsInfo);

TfrmSystemSettingsInfo::TfrmSystemSettingsInfo(QWidget *owner) : forms::Form(owner)
{
    // The labels and buttons come from the form file, so it must be loaded before findChild can
    // find them.
    loadForm(QStringLiteral(":/runtime/regional/fSystemSettingsInfo.ui"));
    auto *link = findChild<QLabel *>(QStringLiteral("LinkLabel1"));
    const QString url = GuideUrl();
    // The address goes into an HTML attribute, so characters such as & and quotes are escaped; the
    // tooltip below gets it unescaped.
    link->setText(QStringLiteral("<a href=\"%1\">Návod dostupný online</a>").arg(url.toHtmlEscaped()));
    link->setToolTip(url);
}

QString TfrmSystemSettingsInfo::WarningText()
{
    return QStringList{
        QStringLiteral("Program zjistil špatné nastavení oddělovače pro desetinná čísla a/nebo datumu."),
        QStringLiteral("Při stávajícím nastavení by program nepracoval správně."),
        QString(),
        QStringLiteral("Pokud budete pokračovat ve spouštění programu, bude automaticky oddělovač přenastaven. V opačném "
                       "případě bude program ukončen."),
        QString(),
        QStringLiteral("Lokální nastavení lze změnit ručně v ovládacích panelech. Ke správnému nastavení můžete využít náš "
                       "návod, nebo se obraťte na technickou podporu firmy Korvel s.r.o."),
        QString(),
        QStringLiteral("Přejete si pokračovat?"),
    }
        .join(QStringLiteral("\r\n"));
}

QString TfrmSystemSettingsInfo::GuideUrl()
{
    QString host = guideHost();
    // The path below starts with a slash, so those at the end of the host are cut off, several if
    // need be, to avoid a double one.
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    return host + QStringLiteral("/public/upload/attachments/k-strankam/podp_dokument/nastaveni_oblast_jazyk.pdf");
}

void TfrmSystemSettingsInfo::SetGuideHost(const QString &host)
{
    // The constructor reads the host, so a new one reaches only forms created afterwards.
    guideHost() = host;
}

int TfrmSystemSettingsInfo::OpenForm(TKvorSwLang pLng)
{
    TfrmSystemSettingsInfo form;
    // Must be set before showModal, since SetLanguageTexts reads it when the form is shown.
    form.FLng = pLng;
    return form.showModal();
}

void TfrmSystemSettingsInfo::FormShow(QObject *)
{
    SetLanguageTexts();
    // The focus starts on the refusing button, so a key pressed without reading does not agree to
    // changing the settings.
    SafeSetFocus(findChild<TABitBtn *>(QStringLiteral("lblNe")));
}

void TfrmSystemSettingsInfo::SetLanguageTexts()
{
    findChild<QLabel *>(QStringLiteral("lblInfo"))->setText(WarningText());
    // Only the captions of the two buttons change for Slovak; the warning is the same Czech text
    // for each language, and otherwise the buttons keep the captions of the form file.
    if (FLng == lngSK) {
        findChild<TABitBtn *>(QStringLiteral("lblAno"))->setText(QStringLiteral("Áno"));
        findChild<TABitBtn *>(QStringLiteral("lblNe"))->setText(QStringLiteral("Nie"));
    }
}

void TfrmSystemSettingsInfo::LinkLabel1LinkClick(QObject *, const QString &link)
{
    // The guide opens in the desktop's viewer; whether it could is not checked.
    shell::execute(QStringLiteral("Open"), link, QString(), QString());
}
