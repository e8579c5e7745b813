#pragma once

// The on-line test made when the main window is created (TfrmMain::IsInternetOnline):
//   IsInternetOnline()   a configured connection, then the maker's home page must answer
// It never raises; any failure counts as off-line.

#include <QByteArray>
#include <QString>
#include <functional>

bool IsInternetOnline();

// A configured connection: a network interface other than loopback that is up and has a route.
bool HasConfiguredConnection();

// The same test on the texts of /proc/net/route and /proc/net/ipv6_route and the names of the
// interfaces that are up and not loopback.
bool HasRouteThroughInterfaces(const QByteArray &ipv4Routes, const QByteArray &ipv6Routes, const QStringList &upInterfaces);

// Test seam: replaces the connection test (an empty function restores the real one).
void SetConnectionProbe(std::function<bool()> probe);
