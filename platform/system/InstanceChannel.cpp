#include "platform/system/InstanceChannel.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QWidget>

#include <unistd.h>

namespace os {

QString raiseChannelName(quint32 pid)
{
    return QStringLiteral("kvor-raise-%1-%2").arg(geteuid()).arg(pid);
}

bool raiseOwnWindow()
{
    QWidget *window = QApplication::activeWindow();
    if (!window) {
        const QWidgetList all = QApplication::topLevelWidgets();
        for (QWidget *w : all) {
            if (w->isVisible() && w->isEnabled() && w->isWindow()) {
                window = w;
                break;
            }
        }
    }
    if (!window)
        return false;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    return true;
}

bool listenForRaiseRequests()
{
    static QLocalServer *server = nullptr;
    if (server)
        return true;
    if (!QCoreApplication::instance())
        return false;
    auto *candidate = new QLocalServer(QCoreApplication::instance());
    candidate->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = raiseChannelName(static_cast<quint32>(getpid()));
    QLocalServer::removeServer(name);
    if (!candidate->listen(name)) {
        delete candidate;
        return false;
    }
    server = candidate;
    QObject::connect(server, &QLocalServer::newConnection, server, [] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
                if (!socket->canReadLine())
                    return;
                const QByteArray line = socket->readLine().trimmed();
                const bool raised = line == "raise" && raiseOwnWindow();
                socket->write(raised ? "ok\n" : "none\n");
                socket->flush();
            });
        }
    });
    return true;
}

bool requestRaise(quint32 pid, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(raiseChannelName(pid));
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write("raise\n");
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine().trimmed() == "ok";
}

} // namespace os
