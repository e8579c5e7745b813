#pragma once

// The update check: compares the program's version with the description the maker publishes.
//   CheckForUpdateNow(pSilent)   the whole check, synchronously: on demand (pSilent false) from
//                                "Kontrola aktualizace"
//   StartSilentUpdateCheck()     the silent check of the first showing when on-line: fetched on its
//                                own thread, shown on the GUI thread
//   DownloadUpdateInfo, ReadUpdateXml   fetch and read the description
// The check on demand runs synchronously on the GUI thread; nothing raises out of either.

#include "runtime/internet/KXinet.h"

#include <QString>
#include <QThread>

struct TDSUpdate {
    QString updProdukt;
    QString updVerze;
    QString updVydano;
    QString updPopis;
    QString updUrl;
};

// The most a description may hold; a larger one is no description.
inline constexpr qint64 kMaxUpdateInfoBytes = 256 * 1024;

// Reads "update.xml": root `Update` with `Produkt`, `Verze`, `Vydano`, `Popis`, `Url`, looked up in
// that order; the first missing one ends the reading. A document that is not well-formed, has a
// DTD or is too large leaves every field empty.
void ReadUpdateXml(const QString &fileName, TDSUpdate &info);

// The network part of a check, without any box and safe on any thread: the description at url
// downloaded into "update.xml" in folder (empty: none) and read; agent names the program.
struct TUpdateFetch {
    TDSUpdate info;
    QString url;
    kxinet::DownloadOutcome outcome = kxinet::DownloadOutcome::NotOpened;
};
TUpdateFetch FetchUpdateInfo(const QString &url, const QString &folder, const QString &agent);

// Downloads the description into "update.xml" in the temporary folder (with the download's own
// error boxes) and reads it; every field empty when there is none.
void DownloadUpdateInfo(TDSUpdate &info);

// The check object. Execute runs the whole check on the caller's thread; a started thread
// fetches the description on its own and shows the result on the GUI thread when it arrives.
void StartSilentUpdateCheck();

class TUpdThread : public QThread {
    Q_OBJECT
public:
    explicit TUpdThread(bool pSilent, QObject *parent = nullptr);
    // Stops a fetch still running and waits for it.
    ~TUpdThread() override;

    void Execute();
    // The terminate flag: a check told to stop shows nothing more (GUI thread).
    void Terminate();
    bool terminated() const { return fvTerminated; }
    bool justWorking() const { return fvJustWorking; }
    bool silent() const { return fvSilent; }

protected:
    void run() override;

private:
    friend void StartSilentUpdateCheck();
    void RunUpdateCheck();
    void ShowResult();
    void Finished();

    bool fvSilent;
    bool fvJustWorking = false;
    bool fvTerminated = false;
    QString fUrl;
    QString fFolder;
    QString fAgent;
    TUpdateFetch fFetched;
};

void CheckForUpdateNow(bool pSilent);

// The silent check of the first showing: the description is fetched off the GUI thread, and what
// the check shows (the window for a newer version, the download's error boxes) appears on the
// GUI thread when the answer arrives. A check started meanwhile supersedes it.
void StartSilentUpdateCheck();
// Stops a check still fetching (the main window goes away): nothing of it shows afterwards.
void StopUpdateCheck();

// The check object while one runs, else nullptr.
TUpdThread *RunningUpdateCheck();

// The program's own version, three parts ("1.1.4").
QString ProgramVersionText();
