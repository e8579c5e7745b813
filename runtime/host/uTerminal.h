#pragma once

// Module uTerminal: does the program run in a remote session, and the session's name.
// Read from the session's environment: SSH variables, an X display on another host (one whose host
// part is not empty, "unix" or this machine), and the variables remote-desktop servers set for
// their sessions.

#include <QString>

bool IsRemoteSession();
// True when the local session is being controlled from elsewhere; this platform gives no sign
// of that, so it is false.
bool IsRemoteControl();
// True when this machine serves remote-desktop sessions (VER_SUITE_TERMINAL).
bool IsTerminalServer();
// True when every bit of the mask is in the machine's suite mask (0x10: it serves remote
// desktops).
bool IsOsSuite(int mask);
QString ReadEnvironmentVariable(const QString &name);
QString GetTerminalSessionName();
