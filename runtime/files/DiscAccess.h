#pragma once

// TDiscAccess: writing files and folders with Czech error messages (module KXfunc).

#include "platform/core/Exception.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <variant>

enum TErrorCorretion { QualityLow, QualityMedium, QualityStandard, QualityHigh };

// The file could not be created (the folder is missing or may not be written).
class EFCreateError : public Exception {
public:
    using Exception::Exception;
};

// What the generic save writes:
//  - a string list, as text lines;
//  - the content of a database blob field or statement variable;
//  - a document that saves itself (an XML document), given as its save routine;
//  - a prepared report through an export filter, or an automation document: not available on this
//    platform, they fail with a Czech error.
struct TSaveBlob {
    QByteArray content;
};
using TSaveDocument = std::function<void(const QString &fileName)>;
struct TSaveReport {};
struct TSaveAutomation {};
using TSaveSource = std::variant<std::monostate, QStringList, TSaveBlob, TSaveDocument, TSaveReport, TSaveAutomation>;

class TDiscAccess {
public:
    TDiscAccess() = delete;

    static QString p_GetFolderAccessDeniedMsg(const QString &pPath, bool pUkazKamSeObratit);
    // With no source and pQR, writes a QR code PNG of pText.
    static bool p_SaveToFile(const QString &pFile, const TSaveSource &pCo, const QString &pMsg = QString(),
                             bool pQR = false, const QString &pText = QString(), int pMargin = 0,
                             int pPixelSize = 0, TErrorCorretion pLevel = QualityHigh);
    static bool p_DirCreate(const QString &pPath, const QString &pMsgIfFail, bool pShowError);
    static bool p_CopyFile(const QString &pExistingFileName, const QString &pNewFileName, bool pFailIfExists,
                           const QString &pDefMsg, bool pSilent);
    // Whether a file can be written in the folder of ppPath.
    static bool p_TestPristupu(const QString &ppPath);
};

bool SaveStringsToFile(const QString &fileName, const QStringList &list, const QString &message);

// Folder part of a path, with its trailing "/" ("" when the path has no folder).
QString ExtractFilePath(const QString &path);
