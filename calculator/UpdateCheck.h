#pragma once

// The update check: compares the program's version with the description the maker publishes.
//   CheckForUpdateNow(pSilent)   what TfrmMain::CheckForUpdate runs: silent at the first showing
//                                when on-line, on demand (pSilent false) from "Kontrola aktualizace"
//   DownloadUpdateInfo, ReadUpdateXml   fetch and read the description
// Everything runs synchronously on the GUI thread; nothing raises out of CheckForUpdateNow.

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

// Downloads the description into "update.xml" in the temporary folder (with the download's own
// error boxes) and reads it; every field empty when there is none.
void DownloadUpdateInfo(TDSUpdate &info);

// The check object. It is a thread object that never starts a thread: Execute runs on the caller's.
class TUpdThread : public QThread {
    Q_OBJECT
public:
    explicit TUpdThread(bool pSilent, QObject *parent = nullptr);

    void Execute();
    bool justWorking() const { return fvJustWorking; }
    bool silent() const { return fvSilent; }

protected:
    void run() override { Execute(); }

private:
    void RunUpdateCheck();

    bool fvSilent;
    bool fvJustWorking = false;
};

void CheckForUpdateNow(bool pSilent);

// The check object while one runs, else nullptr.
TUpdThread *RunningUpdateCheck();

// The program's own version, three parts ("1.1.4").
QString ProgramVersionText();
