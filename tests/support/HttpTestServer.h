#pragma once

// A small HTTP/1.1 server on 127.0.0.1 (or [::1]) for tests of the download and update routines.
// It runs on its own thread, so that code which blocks the test's thread on a synchronous
// request still gets its answer. Routes are matched on the request target as sent (an
// absolute URI when the client talks to it as a proxy) and then on its path.
//
//     HttpTestServer server;                       // listens on a free port at once
//     server.route("/radaro/update/ledvor.xml", {200, "<Update>...</Update>"});
//     QString url = server.url("/radaro/update/ledvor.xml");
//
// Unknown paths answer 404. Every request is recorded (method, target, headers).

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>

#include <functional>
#include <memory>

class QThread;
class QTcpServer;

class HttpTestServer {
public:
    struct Response {
        Response() = default;
        Response(int status_, QByteArray body_, QList<QPair<QByteArray, QByteArray>> headers_ = {}, int delayMs_ = 0,
                 int trickleMs_ = 0)
            : status(status_), body(std::move(body_)), headers(std::move(headers_)), delayMs(delayMs_), trickleMs(trickleMs_) {}
        int status = 200;
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;  // extra header lines
        int delayMs = 0;        // wait this long before sending anything
        int trickleMs = 0;      // send the body byte by byte, this far apart
    };
    struct Request {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers;  // names in lower case
    };
    // Picks the answer for a request; replaces the route table when set.
    using Handler = std::function<Response(const Request &)>;

    enum class Loopback { Ipv4, Ipv6 };  // 127.0.0.1 or [::1]

    explicit HttpTestServer(Loopback loopback = Loopback::Ipv4);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    quint16 port() const { return fPort; }
    // "http://127.0.0.1:<port>" (or "http://[::1]:<port>") + path.
    QString url(const QString &path = QString()) const;

    // A loopback port on which nothing listens (for refused connections); the same one all along.
    static quint16 deadPort();

    void route(const QString &target, const Response &response);
    void setHandler(Handler handler);
    QList<Request> requests() const;
    void clearRequests();

private:
    Response answer(const Request &request);
    friend class HttpTestConnection;

    std::unique_ptr<QThread> fThread;
    QTcpServer *fServer = nullptr;  // lives on fThread
    quint16 fPort = 0;
    Loopback fLoopback;
    mutable QMutex fMutex;
    QMap<QByteArray, Response> fRoutes;
    Handler fHandler;
    QList<Request> fRequests;
};
