// Every window of the program: it is created from its description, every handler the
// description names is bound, and every embedded description belongs to a registered window.

#include "tests/components/ComponentsEnvironment.h"

#include "calculator/Config.h"
#include "calculator/Online.h"
#include "platform/dialogs/MessageBox.h"
#include "platform/forms/Forms.h"

#include <QDirIterator>
#include <QLabel>

namespace {
// The main window makes its on-line test while it is created: keep it off-line and on loopback.
class OfflineEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        TMakerAddresses offline = makerAddresses();
        offline.homePage = offline.bannerHost = offline.updateHost = QStringLiteral("http://127.0.0.1:9");
        setMakerAddresses(offline);
        SetConnectionProbe([] { return false; });
    }
};
const auto *const kOffline = ::testing::AddGlobalTestEnvironment(new OfflineEnvironment);
} // namespace

TEST(WindowRegistryTest, EveryWindowLoadsAndBindsItsHandlers)
{
    // Windows that ask something while being created get an answer instead of blocking.
    msgbox::ScopedAnswerer answerer([](const msgbox::Request &) { return msgbox::kIdOk; });
    const QStringList windows = forms::registeredWindows();
    for (const QString &name : windows) {
        SCOPED_TRACE(name.toStdString());
        std::unique_ptr<QWidget> window;
        try {
            window = forms::createWindow(name);
        } catch (const Exception &e) {
            ADD_FAILURE() << "creating " << name.toStdString() << ": " << e.what();
            continue;
        }
        ASSERT_NE(window, nullptr);
        auto *form = qobject_cast<forms::Form *>(window.get());
        if (!form)
            continue; // a window not built from a description
        ASSERT_NE(form->binder(), nullptr) << "loadForm was not called";
        // Every "on<Event>" property below the window has its binding.
        QList<QObject *> objects{form};
        objects += form->findChildren<QObject *>();
        int named = 0;
        for (QObject *object : objects) {
            for (const QByteArray &property : object->dynamicPropertyNames()) {
                if (property.size() > 2 && property.startsWith("on") && QChar::fromLatin1(property.at(2)).isUpper()
                    && !object->property(property.constData()).toString().isEmpty()) {
                    ++named;
                    EXPECT_TRUE(form->binder()->has(object, QString::fromLatin1(property)))
                        << object->objectName().toStdString() << "." << property.constData();
                }
            }
        }
        EXPECT_EQ(named, form->binder()->bindings().size());
    }
    if (windows.isEmpty())
        GTEST_SKIP() << "no window is registered yet";
}

// Labels show texts from outside (a downloaded description, names, messages): as they are, never
// as markup that could make the program load a file. Only the link label built by the program
// itself, with its address escaped, takes markup.
TEST(WindowRegistryTest, EveryLabelShowsPlainText)
{
    msgbox::ScopedAnswerer answerer([](const msgbox::Request &) { return msgbox::kIdOk; });
    const QStringList markupLabels = {QStringLiteral("LinkLabel1")};
    int labels = 0;
    for (const QString &name : forms::registeredWindows()) {
        std::unique_ptr<QWidget> window;
        try {
            window = forms::createWindow(name);
        } catch (const Exception &) {
            continue;  // reported by the test above
        }
        for (const QLabel *label : window->findChildren<QLabel *>()) {
            ++labels;
            if (!markupLabels.contains(label->objectName()))
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << name.toStdString() << "." << label->objectName().toStdString();
        }
    }
    EXPECT_GT(labels, 20);
}

TEST(WindowRegistryTest, EveryEmbeddedDescriptionBelongsToARegisteredWindow)
{
    msgbox::ScopedAnswerer answerer([](const msgbox::Request &) { return msgbox::kIdOk; });
    for (const QString &name : forms::registeredWindows()) {
        try {
            forms::createWindow(name);
        } catch (const Exception &) {
            // reported by the test above
        }
    }
    const QStringList loaded = forms::loadedDescriptions();
    QDirIterator it(QStringLiteral(":/"), {QStringLiteral("*.ui")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        EXPECT_TRUE(loaded.contains(path)) << path.toStdString() << " is not the description of a registered window";
    }
}
