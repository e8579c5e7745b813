/*
 * Decides whether the program is on-line in two steps: a cheap look at the system's interfaces and
 * routes, then a request to the home page. The same test runs either directly or on a thread
 * object that carries its own copies of the inputs and reports back through its finished signal. A
 * replaceable probe, shared by both ways, can stand in for the first step.
 */
#include "calculator/Online.h"

#include "calculator/Config.h"
#include "runtime/internet/KXinet.h"

#include <QGuiApplication>
#include <QFile>
#include <QStringList>
#include <QThread>

#include <ifaddrs.h>
#include <net/if.h>

namespace {

std::function<bool()> &probe()
{
    static std::function<bool()> p;
    return p;
}

// A file that cannot be opened reads as empty, which later counts as no routes.
QByteArray readProcFile(const char *path)
{
    QFile f(QString::fromLatin1(path));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList upInterfaces()
{
    QStringList names;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return names;
    for (ifaddrs *a = list; a; a = a->ifa_next) {
        // getifaddrs lists an interface once per address, so names repeat until removeDuplicates.
        if (a->ifa_name && (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING) && !(a->ifa_flags & IFF_LOOPBACK))
            names.append(QString::fromLocal8Bit(a->ifa_name));
    }
    freeifaddrs(list);
    names.removeDuplicates();
    return names;
}

} // namespace

bool HasRouteThroughInterfaces(const QByteArray &ipv4Routes, const QByteArray &ipv6Routes, const QStringList &up)
{
    // /proc/net/route: a header line, then "Iface Destination Gateway Flags ..." per route.
    const QList<QByteArray> v4 = ipv4Routes.split('\n');
    for (qsizetype i = 1; i < v4.size(); ++i) {
        const QList<QByteArray> f = v4[i].simplified().split(' ');
        bool ok = false;
        // value(3) gives an empty array for a short line, so ok turns false instead of an index
        // going out of range. The flags are hexadecimal and bit 0x1 marks a usable route: 0003
        // passes, 0002 does not.
        const uint flags = f.value(3).toUInt(&ok, 16);
        if (f.size() >= 4 && ok && (flags & 0x1) && up.contains(QString::fromLocal8Bit(f[0])))
            return true;
    }
    // /proc/net/ipv6_route: no header; the interface is the last field, the flags the one before.
    for (const QByteArray &line : ipv6Routes.split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        // Also skips the empty piece after the final newline.
        if (f.size() < 10)
            continue;
        bool ok = false;
        const uint flags = f[8].toUInt(&ok, 16);
        // A link-local or multicast route alone reaches no other network.
        const bool localOnly = f[0].startsWith("fe80") || f[0].startsWith("ff");
        if (ok && (flags & 0x1) && !localOnly && up.contains(QString::fromLocal8Bit(f[9])))
            return true;
    }
    return false;
}

namespace {

bool hasConfiguredConnection(const std::function<bool()> &probe)
{
    if (probe)
        return probe();
    return HasRouteThroughInterfaces(readProcFile("/proc/net/route"), readProcFile("/proc/net/ipv6_route"), upInterfaces());
}

// What the test asks is read on the GUI thread; the thread only uses its copies.
bool onlineTest(const std::function<bool()> &probe, const QString &homePage, const QString &agent)
{
    try {
        // The page is requested only when a connection is configured, so an off-line machine does
        // not wait for the network.
        return hasConfiguredConnection(probe) && UrlOpens(homePage, agent);
    } catch (...) {
        return false;
    }
}

class TOnlineTest : public QThread {
public:
    TOnlineTest(QObject *context, std::function<bool()> probe)
        : QThread(context), fProbe(std::move(probe)), fHomePage(HomePageUrl(false)),
          fAgent(QGuiApplication::applicationDisplayName()) {}
    // The wait must happen here, before the members that run() uses are destroyed; destroying a
    // QThread that still runs is also fatal.
    ~TOnlineTest() override
    {
        requestInterruption();
        wait();
    }
    bool online() const { return fOnline; }

protected:
    void run() override { fOnline = onlineTest(fProbe, fHomePage, fAgent); }

private:
    std::function<bool()> fProbe;
    QString fHomePage;
    QString fAgent;
    // Written by run() and read after finished, so it needs no lock.
    bool fOnline = false;
};

} // namespace

bool HasConfiguredConnection()
{
    return hasConfiguredConnection(probe());
}

void SetConnectionProbe(std::function<bool()> p)
{
    probe() = std::move(p);
}

bool IsInternetOnline()
{
    // The program names itself with its title.
    return onlineTest(probe(), HomePageUrl(false), QGuiApplication::applicationDisplayName());
}

void StartOnlineTest(QObject *context, std::function<void(bool online)> done)
{
    auto *test = new TOnlineTest(context, probe());
    // With test as the receiver, the handler runs on the thread that created it and is dropped if
    // test is deleted first. deleteLater acts only after control returns to the event loop, so
    // online() is still valid below.
    QObject::connect(test, &QThread::finished, test, [test, done = std::move(done)] {
        test->deleteLater();
        if (done)
            done(test->online());
    });
    test->start();
}
