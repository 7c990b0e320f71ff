// A request head as the data server reads it (the bytes before the blank line, as UTF-8),
// through the request rules every local server shares: the request line, the path's
// percent decoding, the headers the rules look at, and admission with and without a key.
#include "FuzzTarget.h"

#include "server/MonitorServer.h"
#include "server/PercentDecoding.h"

#include <QSet>

QUILLMOR_FUZZ_TARGET(httphead)
{
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    const QString head = QString::fromUtf8(bytes.constData(), end < 0 ? bytes.size() : end);
    const MonitorServer::RequestLine line = MonitorServer::requestLine(head);
    (void)PercentDecoding::decode(line.target);
    (void)MonitorServer::header(QStringLiteral("host"), head);
    (void)MonitorServer::hostIsAllowed(head);
    (void)MonitorServer::hasActionMarker(head);
    const QSet<QString> peers{QStringLiteral("192.168.1.20")};
    const auto ours = [] { return true; };
    for (const char *peer : {"127.0.0.1", "192.168.1.20", "10.0.0.9"}) {
        (void)MonitorServer::requestIsAllowed(QString::fromLatin1(peer), head, peers, std::nullopt, ours);
        (void)MonitorServer::requestIsAllowed(QString::fromLatin1(peer), head, peers, QStringLiteral("0123abcd"), ours);
    }
}
