#include "calculator/UpdateCheck.h"

#include "calculator/Config.h"
#include "calculator/fDSUpdInfo.h"
#include "platform/dialogs/MessageBox.h"
#include "runtime/internet/KXinet.h"
#include "runtime/utilities/KXfunc.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QScopeGuard>
#include <QSet>

#include <memory>

namespace {
TUpdThread *gRunningCheck = nullptr;
// Silent checks whose fetch has not been handed to the GUI thread yet.
QSet<TUpdThread *> gFetching;
} // namespace

TUpdateFetch FetchUpdateInfo(const QString &url, const QString &folder, const QString &agent)
{
    TUpdateFetch fetched;
    fetched.url = url;
    if (folder.isEmpty()) {
        fetched.outcome = kxinet::DownloadOutcome::Done;  // no folder: no information, no box
        return fetched;
    }
    const QString fileName = QDir(folder).filePath(QStringLiteral("update.xml"));
    fetched.outcome = kxinet::download(url, fileName, kMaxUpdateInfoBytes, kxinet::Fetch::Small, agent);
    if (fetched.outcome == kxinet::DownloadOutcome::Done && QFile::exists(fileName))
        ReadUpdateXml(fileName, fetched.info);
    return fetched;
}

void DownloadUpdateInfo(TDSUpdate &info)
{
    const TUpdateFetch fetched = FetchUpdateInfo(UpdateInfoUrl(), GetTempFolder(), kxinet::programAgent());
    kxinet::reportDownloadFailure(fetched.outcome, fetched.url);
    info = fetched.info;
}

QString ProgramVersionText()
{
    return GetFileVersionText(QCoreApplication::applicationFilePath(), 3);
}

TUpdThread::TUpdThread(bool pSilent, QObject *parent) : QThread(parent), fvSilent(pSilent) {}

TUpdThread::~TUpdThread()
{
    requestInterruption();
    wait();
}

void TUpdThread::Terminate()
{
    fvTerminated = true;
    requestInterruption();  // a fetch still running breaks off
}

void TUpdThread::Execute()
{
    fvJustWorking = true;
    const auto done = qScopeGuard([this] { fvJustWorking = false; });
    RunUpdateCheck();
}

void TUpdThread::run()
{
    fFetched = FetchUpdateInfo(fUrl, fFolder, fAgent);
}

void TUpdThread::RunUpdateCheck()
{
    DownloadUpdateInfo(fFetched.info);
    ShowResult();
}

// Called on the GUI thread once the thread's fetch has ended.
void TUpdThread::Finished()
{
    gFetching.remove(this);
    const auto release = qScopeGuard([this] {
        if (gRunningCheck == this)
            gRunningCheck = nullptr;
        deleteLater();
    });
    const auto done = qScopeGuard([this] { fvJustWorking = false; });
    if (fvTerminated)
        return;  // superseded
    try {
        kxinet::reportDownloadFailure(fFetched.outcome, fFetched.url);
        ShowResult();
    } catch (...) {
        // As on demand: the check's failures never reach the main window.
    }
}

void TUpdThread::ShowResult()
{
    const QString current = ProgramVersionText();
    const TDSUpdate &info = fFetched.info;
    if (info.updVerze.isEmpty()) {
        if (!fvSilent)
            ShowMessageBox(QStringLiteral("Nebyly nalezeny žádné informace o aktualizaci."), QStringLiteral("Informace"),
                           msgbox::kIconInformation);
        return;
    }
    const quint8 r = CompareVersions(current, info.updVerze);
    if (r != 2 && fvSilent)
        return;

    TfrmDSUpdInfo window;
    window.clearTexts();
    if (r == 2) {
        window.setWindowHeight(TfrmDSUpdInfo::kFullHeight);
        window.setText("labText1", QStringLiteral("Byla nalezena nová verze programu Ledvor."));
        window.setText("labText2", QStringLiteral("Stávající verze: %1 %2").arg(QStringLiteral("\t"), current));
        window.setText("labText3", QStringLiteral("Nová verze: %1 %2 ze dne %3").arg(QStringLiteral("\t"), info.updVerze, info.updVydano));
        window.setText("labText4", info.updPopis);
        window.setText("labUrl", info.updUrl);
        window.fitTexts();
    } else {
        window.setWindowHeight(TfrmDSUpdInfo::kShortHeight);
        window.setText("labText1", QStringLiteral("Používáte aktuální verzi programu Ledvor."));
    }
    window.showModal();
}

void CheckForUpdateNow(bool pSilent)
{
    if (gRunningCheck)
        gRunningCheck->Terminate();
    auto check = std::make_unique<TUpdThread>(pSilent);
    gRunningCheck = check.get();
    try {
        check->Execute();
    } catch (...) {
        // The check is silent about its own failures; the main window never sees them.
    }
    gRunningCheck = nullptr;
}

void StartSilentUpdateCheck()
{
    if (gRunningCheck)
        gRunningCheck->Terminate();
    auto *check = new TUpdThread(true);
    // What the thread needs is read here, on the GUI thread.
    check->fUrl = UpdateInfoUrl();
    check->fFolder = GetTempFolder();
    check->fAgent = kxinet::programAgent();
    QObject::connect(check, &QThread::finished, check, [check] { check->Finished(); });
    gRunningCheck = check;
    gFetching.insert(check);
    check->fvJustWorking = true;  // from the start of the fetch until its result has shown
    check->start();
}

void StopUpdateCheck()
{
    // A check whose result shows now ends with its window; the others end here.
    for (TUpdThread *check : std::exchange(gFetching, {})) {
        if (gRunningCheck == check)
            gRunningCheck = nullptr;
        delete check;
    }
}

TUpdThread *RunningUpdateCheck()
{
    return gRunningCheck;
}
