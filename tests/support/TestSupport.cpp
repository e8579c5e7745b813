#include "tests/support/TestSupport.h"

#include "platform/core/Exception.h"

#include <QDir>
#include <clocale>
#include <cstdlib>

namespace testsupport {

QString dataDir()
{
    return QString::fromLocal8Bit(qgetenv("KVOR_TEST_DATA"));
}

QString scratchDir()
{
    static QTemporaryDir dir;
    return dir.path();
}

TempFolder::TempFolder() : fDir(QDir(scratchDir()).filePath(QStringLiteral("t-XXXXXX"))) {}

QString raisedMessage(const std::function<void()> &call)
{
    try {
        call();
    } catch (const Exception &e) {
        return e.message();
    }
    return QStringLiteral("<none>");
}

ScopedEnv::ScopedEnv(const char *name, const QString &value)
    : fName(name), fOld(qgetenv(name)), fHadOld(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value.toLocal8Bit());
}

ScopedEnv::~ScopedEnv()
{
    if (fHadOld)
        qputenv(fName.constData(), fOld);
    else
        qunsetenv(fName.constData());
}

CzechNumericLocale::CzechNumericLocale()
    : fOld(std::setlocale(LC_NUMERIC, nullptr)), fActive(std::setlocale(LC_NUMERIC, "cs_CZ.UTF-8") != nullptr)
{
}

CzechNumericLocale::~CzechNumericLocale()
{
    std::setlocale(LC_NUMERIC, fOld.c_str());
}

} // namespace testsupport
