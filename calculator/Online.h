#pragma once

// The on-line test made when the main window is created (TfrmMain::IsInternetOnline):
//   IsInternetOnline()   a configured connection, then the maker's home page must answer
//   StartOnlineTest(context, done)   the same test on its own thread, answered on the GUI thread
// It never raises; any failure counts as off-line.

#include <QByteArray>
#include <QString>
#include <functional>

class QObject;

bool IsInternetOnline();

// Runs IsInternetOnline on a thread of its own, so that the window shows meanwhile; done gets
// the answer on the GUI thread. The test belongs to context: releasing context stops the test
// (its request breaks off) and waits for it, and done is not called then.
void StartOnlineTest(QObject *context, std::function<void(bool online)> done);

// A configured connection: a network interface other than loopback that is up and has a route.
bool HasConfiguredConnection();

// The same test on the texts of /proc/net/route and /proc/net/ipv6_route and the names of the
// interfaces that are up and not loopback.
bool HasRouteThroughInterfaces(const QByteArray &ipv4Routes, const QByteArray &ipv6Routes, const QStringList &upInterfaces);

// Test seam: replaces the connection test (an empty function restores the real one).
void SetConnectionProbe(std::function<bool()> probe);
