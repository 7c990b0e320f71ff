#pragma once

#include <QString>

// The X server behind a DISPLAY value, asked before Qt connects to it: Qt's X platform aborts
// the process when it cannot.
namespace XServer {

// Whether the server accepts a connection (it answers and lets this user in). The connection
// is closed again at once.
bool answers(const QString &display);

} // namespace XServer
