#pragma once

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <string>

namespace testsupport {

// Folder of the test fixtures checked in beside the tests.
QString dataDir();

// The process's own scratch folder, made before the first test and removed after the last.
QString scratchDir();

// A fresh empty folder for one test.
class TempFolder {
public:
    TempFolder();
    QString path() const { return fDir.path(); }
    QString file(const QString &name) const { return fDir.filePath(name); }

private:
    QTemporaryDir fDir;
};

// The message of the program exception a call raises, or "<none>" when it raises nothing.
QString raisedMessage(const std::function<void()> &call);

// Sets an environment variable for the life of the object and restores it after.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QString &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    QByteArray fName;
    QByteArray fOld;
    bool fHadOld;
};

// The C library's number locale set to the users' Czech one (a decimal comma) for the life of the
// object, and restored after. active() is false where that locale is not generated.
class CzechNumericLocale {
public:
    CzechNumericLocale();
    ~CzechNumericLocale();
    CzechNumericLocale(const CzechNumericLocale &) = delete;
    CzechNumericLocale &operator=(const CzechNumericLocale &) = delete;
    bool active() const { return fActive; }

private:
    std::string fOld;
    bool fActive;
};

} // namespace testsupport
