#pragma once

#include "server/MonitorServer.h"
#include "foundation/WireLog.h"

#include <QByteArray>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A wire log of the test's own, switched on, in a temporary folder.
struct TestLog {
    QTemporaryDir dir;
    QSettings defaults{dir.path() + QStringLiteral("/defaults.ini"), QSettings::IniFormat};
    WireLog log{dir.path() + QStringLiteral("/app"), &defaults};

    TestLog() { log.setEnabled(true); }
    // The lines as "<marker> <text>", without stamps and the switch-on marker.
    QStringList lines() const;
};

// A data server on 127.0.0.1 and a port of the system's choosing, logging to a TestLog.
struct MonitorFixture {
    TestLog log;
    std::unique_ptr<MonitorServer> server;

    explicit MonitorFixture(MonitorServer::Options options = defaults());
    static MonitorServer::Options defaults();
    quint16 port() const { return server->port(); }
};

namespace Wire {
// Sends `request` on a new connection and returns every byte until the server closes it
// (empty when it closes without an answer). Blocks the calling thread only.
QByteArray exchange(quint16 port, const QByteArray &request, int waitMs = 5000);
// A request head with the given lines, ended by the blank line.
QByteArray head(const QByteArray &requestLine, const QList<QByteArray> &headers = {});
// The status line of an answer ("HTTP/1.1 200 OK"), and its body after the blank line.
QByteArray statusLine(const QByteArray &answer);
QByteArray body(const QByteArray &answer);
} // namespace Wire
