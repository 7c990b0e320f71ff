/*
 * Helpers shared by the server tests: TestLog reads back the log without timestamps, and
 * MonitorFixture starts a MonitorServer on loopback writing to its own log. Wire builds raw
 * requests, sends them over TCP and splits the replies.
 */
#include "server/ServerTestKit.h"

#include <QTcpSocket>
#include <QTest>

QStringList TestLog::lines() const
{
    QStringList out;
    for (const QString &line : log.recent()) {
        // "yyyy-MM-dd HH:mm:ss.zzz " comes first.
        const QString text = line.mid(24);
        // mid(24) drops the 23-character timestamp and its space; lines containing this pair of
        // characters are left out, so tests see message text only.
        if (!text.contains(QStringLiteral("\u2500\u2500")))
            out.append(text);
    }
    return out;
}

MonitorServer::Options MonitorFixture::defaults()
{
    MonitorServer::Options options;
    options.address = QHostAddress(QHostAddress::LocalHost);
    return options;
}

MonitorFixture::MonitorFixture(MonitorServer::Options options)
{
    // The log is set on the copy taken by value, so each MonitorFixture writes into its own
    // TestLog.
    options.log = &log.log;
    server = std::make_unique<MonitorServer>(options);
    const std::optional<QString> failure = server->start(0);
    if (failure)
        qFatal("test server did not start: %s", qPrintable(*failure));
}

namespace Wire {

// Returns nothing when no connection is made within waitMs, and a connection the server closes
// without writing also gives empty bytes; otherwise it reads until the server closes or waitMs has
// passed since writing.
QByteArray exchange(quint16 port, const QByteArray &request, int waitMs)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
    if (!socket.waitForConnected(waitMs))
        return {};
    socket.write(request);
    socket.waitForBytesWritten(waitMs);
    QByteArray answer;
    QElapsedTimer clock;
    clock.start();
    while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < waitMs) {
        // Each wait gets only the time left: with waitMs 2000 and 1500 ms gone, it waits at most
        // 500 ms.
        socket.waitForReadyRead(int(waitMs - clock.elapsed()));
        answer += socket.readAll();
    }
    // Bytes that arrived together with the close are still buffered after the loop ends, so they
    // are read once more.
    answer += socket.readAll();
    return answer;
}

QByteArray head(const QByteArray &requestLine, const QList<QByteArray> &headers)
{
    QByteArray out = requestLine + "\r\n";
    for (const QByteArray &h : headers)
        out += h + "\r\n";
    return out + "\r\n";
}

QByteArray statusLine(const QByteArray &answer)
{
    return answer.left(answer.indexOf("\r\n"));
}

QByteArray body(const QByteArray &answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    // +4 skips the CRLF CRLF; with no blank line there is no body.
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}

} // namespace Wire
