#pragma once

// Loopback stand-ins for a database server on the network, and the connect time limit set for a
// test: shared by the tests of opening a database and of a program that ends meanwhile.

#include "platform/data/Database.h"
#include "platform/registry/Registry.h"
#include "runtime/database/KXdata.h"

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ibservertest {

// A loopback listener on a port of its own. Silent: it accepts every connection and never
// answers. Relay: it passes each connection on to `upstream` and hands back what the server
// answers as `pass` says.
class Listener {
public:
    enum class Family { IPv4, IPv6 };
    enum class Pass {
        FirstAnswer, // only the server's first answer, as a server that stops answering mid-way
        All,         // everything
        Trickle,     // everything, a byte at a time a quarter of a second apart, as a very slow network
        Held,        // nothing until release(), then everything, as a network that comes back
    };

    explicit Listener(Family family = Family::IPv4, int upstream = 0, Pass pass = Pass::FirstAnswer)
        : fUpstream(upstream), fPass(pass)
    {
        if (::pipe(fWake) != 0)
            return;
        const int domain = family == Family::IPv6 ? AF_INET6 : AF_INET;
        fListen = ::socket(domain, SOCK_STREAM, 0);
        if (fListen < 0)
            return;
        sockaddr_storage address{};
        socklen_t length = 0;
        if (family == Family::IPv6) {
            auto *a = reinterpret_cast<sockaddr_in6 *>(&address);
            a->sin6_family = AF_INET6;
            a->sin6_addr = in6addr_loopback;
            length = sizeof(*a);
        } else {
            auto *a = reinterpret_cast<sockaddr_in *>(&address);
            a->sin_family = AF_INET;
            a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            length = sizeof(*a);
        }
        if (::bind(fListen, reinterpret_cast<sockaddr *>(&address), length) != 0 || ::listen(fListen, 16) != 0 ||
            ::getsockname(fListen, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        port = ntohs(family == Family::IPv6 ? reinterpret_cast<sockaddr_in6 *>(&address)->sin6_port
                                            : reinterpret_cast<sockaddr_in *>(&address)->sin_port);
        fThread = std::thread([this] { serve(); });
    }
    ~Listener()
    {
        if (fWake[1] >= 0 && ::write(fWake[1], "x", 1) < 0)
            ADD_FAILURE() << "the listener cannot be stopped";
        if (fThread.joinable())
            fThread.join();
        for (int fd : {fListen, fWake[0], fWake[1]})
            if (fd >= 0)
                ::close(fd);
    }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    // A held relay hands on what it held and everything after it.
    void release()
    {
        if (::write(fWake[1], "r", 1) < 0)
            ADD_FAILURE() << "the listener cannot be released";
    }

    int port = 0;
    std::atomic<int> connections{0};
    // Connections the client has closed.
    std::atomic<int> closed{0};
    // Bytes of the server's answers not yet handed on to a client that is still connected.
    std::atomic<qsizetype> held{0};

private:
    struct Link {
        int client;
        int server; // -1 for a silent connection
        int answers = 0;
        QByteArray held; // what a trickling or held relay has still to hand on
    };

    static int connectTo(int port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(quint16(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Keeps what the server sent for handing on later; false when it closed.
    static bool hold(int from, QByteArray &into)
    {
        char buffer[65536];
        const ssize_t n = ::read(from, buffer, sizeof(buffer));
        if (n <= 0)
            return false;
        into.append(buffer, n);
        return true;
    }

    static bool writeAll(int to, const char *data, qsizetype n)
    {
        for (qsizetype done = 0; done < n;) {
            const ssize_t w = ::write(to, data + done, size_t(n - done));
            if (w <= 0)
                return false;
            done += w;
        }
        return true;
    }

    // Moves what one side sent to the other; false when the side closed.
    static bool pass(int from, int to)
    {
        char buffer[65536];
        const ssize_t n = ::read(from, buffer, sizeof(buffer));
        if (n <= 0)
            return false;
        return to < 0 || writeAll(to, buffer, n);
    }

    void serve()
    {
        std::vector<Link> links;
        bool released = false;
        for (;;) {
            std::vector<pollfd> fds{{fWake[0], POLLIN, 0}, {fListen, POLLIN, 0}};
            for (const Link &l : links) {
                fds.push_back({l.client, POLLIN, 0});
                if (l.server >= 0)
                    fds.push_back({l.server, POLLIN, 0});
            }
            const bool trickling = fPass == Pass::Trickle &&
                                   std::any_of(links.begin(), links.end(), [](const Link &l) { return !l.held.isEmpty(); });
            const int ready = ::poll(fds.data(), fds.size(), trickling ? 250 : -1);
            if (ready < 0)
                break;
            if (ready == 0) {
                // A quarter of a second without news: each trickling link hands on one byte.
                for (Link &l : links)
                    if (!l.held.isEmpty() && l.client >= 0) {
                        if (::write(l.client, l.held.constData(), 1) == 1)
                            l.held.remove(0, 1);
                    }
                countHeld(links);
                continue;
            }
            if (fds[0].revents) {
                char c = 0;
                if (::read(fWake[0], &c, 1) != 1 || c != 'r')
                    break;
                released = true;
                for (Link &l : links)
                    if (l.client >= 0 && writeAll(l.client, l.held.constData(), l.held.size()))
                        l.held.clear();
                countHeld(links);
                continue;
            }
            const size_t polled = links.size();
            if (fds[1].revents & POLLIN) {
                const int client = ::accept(fListen, nullptr, nullptr);
                if (client >= 0) {
                    ++connections;
                    links.push_back({client, fUpstream > 0 ? connectTo(fUpstream) : -1, 0, {}});
                }
            }
            const bool holding = fPass == Pass::Trickle || (fPass == Pass::Held && !released);
            size_t at = 2;
            for (size_t i = 0; i < polled; ++i) {
                Link &l = links[i];
                const short fromClient = fds[at++].revents;
                const short fromServer = l.server >= 0 ? fds[at++].revents : 0;
                // A silent listener reads what it is sent and says nothing.
                if (fromClient && !pass(l.client, l.server)) {
                    ::close(l.client);
                    l.client = -1;
                }
                if (fromServer && l.client >= 0 && holding) {
                    if (!hold(l.server, l.held)) {
                        ::close(l.client);
                        l.client = -1;
                    }
                } else if (fromServer && l.client >= 0) {
                    const bool answer = fPass != Pass::FirstAnswer || l.answers == 0;
                    if (!pass(l.server, answer ? l.client : -1)) {
                        ::close(l.client);
                        l.client = -1;
                    }
                    l.answers += answer ? 1 : 0;
                }
            }
            // A client that goes leaves what was held for it as it was, for the test to see.
            countHeld(links);
            std::erase_if(links, [this](Link &l) {
                if (l.client >= 0)
                    return false;
                if (l.server >= 0)
                    ::close(l.server);
                ++closed;
                return true;
            });
        }
        for (const Link &l : links)
            for (int fd : {l.client, l.server})
                if (fd >= 0)
                    ::close(fd);
    }

    void countHeld(const std::vector<Link> &links)
    {
        qsizetype n = 0;
        for (const Link &l : links)
            n += l.held.size();
        held = n;
    }

    int fUpstream;
    Pass fPass;
    int fListen = -1;
    int fWake[2] = {-1, -1};
    std::thread fThread;
};

// The connect time limit of the user's settings, set for the test (as a number, or as text).
class ScopedConnectTimeLimit {
public:
    explicit ScopedConnectTimeLimit(int seconds)
    {
        registry::Registry reg(registry::Hive::CurrentUser);
        EXPECT_TRUE(reg.openKey(QString::fromLatin1(db::kDatabaseRegistryKey), true));
        reg.writeInteger(QString::fromLatin1(db::kConnectTimeLimitValue), seconds);
    }
    explicit ScopedConnectTimeLimit(const QString &text)
    {
        registry::Registry reg(registry::Hive::CurrentUser);
        EXPECT_TRUE(reg.openKey(QString::fromLatin1(db::kDatabaseRegistryKey), true));
        reg.writeString(QString::fromLatin1(db::kConnectTimeLimitValue), text);
    }
    ~ScopedConnectTimeLimit()
    {
        registry::Registry reg(registry::Hive::CurrentUser);
        if (reg.openKey(QString::fromLatin1(db::kDatabaseRegistryKey), false))
            reg.deleteValue(QString::fromLatin1(db::kConnectTimeLimitValue));
    }
};

// Attachments to the database of `watcher` other than its own, as the server counts them now.
inline qint64 otherAttachments(db::Database &watcher)
{
    db::Transaction t;
    t.setDefaultDatabase(&watcher);
    t.startTransaction();
    const qint64 n = SqlScalarAsInt64(QStringLiteral("select count(*) from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> "
                                                     "current_connection and MON$SYSTEM_FLAG = 0"),
                                      &watcher, &t, -1);
    t.commit();
    return n;
}

} // namespace ibservertest
