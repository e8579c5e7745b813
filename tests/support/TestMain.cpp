// Test entry: every test process gets its own settings folders, so no test reads or writes
// the settings of the person running it; GUI tests get an offscreen application with a fixed font.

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

// Sanitizer defaults of every test binary; the caller's *SAN_OPTIONS still override them.
// No tracking of dynamic TLS: this libasan misreads the TLS of libraries loaded at run time (the
// embedded Firebird engine), and its leak check at exit then crashes in some test processes.
extern "C" const char *__asan_default_options()
{
    return "detect_leaks=1:detect_odr_violation=0:intercept_tls_get_addr=0";
}

extern "C" const char *__lsan_default_options()
{
    return "suppressions=" KVOR_LSAN_SUPPRESSIONS ":print_suppressions=0";
}

extern "C" const char *__ubsan_default_options()
{
    return "print_stacktrace=1:halt_on_error=1";
}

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
