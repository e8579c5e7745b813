// Test entry: every test process gets its own settings folders, so no test reads or writes
// the settings of the person running it; GUI tests get an offscreen application with a fixed font.

#include "tests/support/SanitizerDefaults.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QFontDatabase>

#ifdef KVOR_GUI_TESTS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("KVOR_TEST_DATA"))
        qputenv("KVOR_TEST_DATA", KVOR_TESTS_SOURCE_DIR);
    const QString scratch = testsupport::scratchDir();
    for (const char *name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
        const QString dir = QDir(scratch).filePath(QString::fromLatin1(name).toLower());
        QDir().mkpath(dir);
        QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv(name, dir.toLocal8Bit());
    }
    qputenv("KVOR_REGISTRY_DIR", QDir(scratch).filePath(QStringLiteral("registry")).toLocal8Bit());
    // The machine's shared data (the map log) and the desktop's settings (its proxy) stay private.
    qputenv("KVOR_COMMON_APPDATA", QDir(scratch).filePath(QStringLiteral("commonappdata")).toLocal8Bit());
    if (!qEnvironmentVariableIsSet("GSETTINGS_BACKEND"))
        qputenv("GSETTINGS_BACKEND", "memory");
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    ::testing::InitGoogleTest(&argc, argv);
#ifdef KVOR_GUI_TESTS
    QApplication app(argc, argv);
    const int id = QFontDatabase::addApplicationFont(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    if (id >= 0) {
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            QApplication::setFont(QFont(families.first(), 8));
    }
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
