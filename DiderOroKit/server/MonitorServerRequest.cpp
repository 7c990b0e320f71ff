// The request tools of the data server: pure functions over a request head and a peer.
#include "server/MonitorServer.h"

#include "server/NumericAddress.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QLatin1String kKeyHeader("x-quillmor-key");
const QLatin1String kMarkerHeader("x-quillmor");

// Lines at every CR LF, LF or CR; empty ones dropped.
QList<QStringView> headLines(QStringView head)
{
    QList<QStringView> lines;
    qsizetype start = 0;
    // Running i up to head.size() flushes a last line that has no line break after it. For
    // "A\r\nB": at the CR, "A" is taken and start becomes 2. At the LF, i equals start, so the
    // empty piece is skipped. At the end, "B" is taken.
    for (qsizetype i = 0; i <= head.size(); ++i) {
        if (i < head.size() && head.at(i) != u'\r' && head.at(i) != u'\n')
            continue;
        if (i > start)
            lines.append(head.mid(start, i - start));
        start = i + 1;
    }
    return lines;
}

// Only spaces and tabs are trimmed, not other whitespace. An all-blank text gives an empty view.
QStringView trimmedSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text.at(begin) == u' ' || text.at(begin) == u'\t'))
        ++begin;
    while (end > begin && (text.at(end - 1) == u' ' || text.at(end - 1) == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}
} // namespace

MonitorServer::Response MonitorServer::Response::text(const QString &text, const QString &type)
{
    // Always "200 OK". The text is sent as UTF-8, and the caller's type should say so.
    return {QStringLiteral("200 OK"), type, text.toUtf8()};
}

MonitorServer::Response MonitorServer::Response::json(const QJsonValue &value)
{
    // A scalar goes through a one-element array and has its brackets cut off. For example, 42
    // becomes "[42]" and then "42", and the string a becomes "\"a\"" inside quotes. Undefined
    // writes nothing and so ends up as "{}".
    QByteArray body;
    if (value.isObject()) {
        body = QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    } else if (value.isArray()) {
        body = QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    } else if (!value.isUndefined()) {
        // A document holds only objects and arrays: write a one-element array, keep the inside.
        const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
        if (wrapped.size() > 2)
            body = wrapped.mid(1, wrapped.size() - 2);
    }
    if (body.isEmpty())
        body = QByteArrayLiteral("{}");
    return {QStringLiteral("200 OK"), QStringLiteral("application/json"), body};
}

MonitorServer::RequestLine MonitorServer::requestLine(const QString &head)
{
    const QList<QStringView> lines = headLines(head);
    const QStringView first = lines.isEmpty() ? QStringView() : lines.first();
    const QList<QStringView> tokens = first.split(u' ', Qt::SkipEmptyParts);
    RequestLine line;
    // Only the first non-empty line is split, on single spaces with empty pieces skipped. For
    // example, "GET /a%20b?x=1 HTTP/1.1" gives method "GET" and target "/a%20b". An empty head
    // gives an empty method and the target "/". Percent escapes are left in place for the caller
    // to decode. Tabs are control characters, so they are dropped along with the rest.
    line.method = tokens.isEmpty() ? QString() : tokens.at(0).toString();
    QStringView target = tokens.size() > 1 ? tokens.at(1) : QStringView(u"/");
    const qsizetype query = target.indexOf(u'?');
    if (query >= 0)
        target = target.left(query);
    line.target.reserve(target.size());
    for (QChar c : target) {
        if (c.unicode() >= 32 && c.unicode() != 127)
            line.target.append(c);
    }
    return line;
}

std::optional<QString> MonitorServer::header(const QString &name, const QString &in)
{
    // The search starts at index 1, so the request line never matches. The first matching line
    // wins when a header is repeated. The colon must follow the name directly, so "Host :" is not
    // found.
    const QString prefix = name.toLower() + QLatin1Char(':');
    const QList<QStringView> lines = headLines(in);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringView line = lines.at(i);
        if (line.size() < prefix.size())
            continue;
        // Lowercasing the start is enough for an ASCII name and keeps the lengths in step.
        if (line.left(prefix.size()).toString().toLower() == prefix)
            return trimmedSpacesAndTabs(line.mid(prefix.size())).toString();
    }
    return std::nullopt;
}

bool MonitorServer::hostIsAllowed(const QString &head)
{
    // A head with no Host header is let through. A present one must name localhost or a numeric
    // address after its port and brackets are removed.
    const std::optional<QString> value = header(QStringLiteral("host"), head);
    if (!value)
        return true;
    const QString lowered = value->toLower();
    QStringView host = lowered;
    if (host.startsWith(u'[')) {
        const qsizetype close = host.indexOf(u']');
        if (close < 0)
            return false;
        // "[::1]:7432" gives "::1". "[]" gives an empty host, which is refused below.
        host = host.mid(1, close - 1);
    } else {
        const qsizetype colon = host.lastIndexOf(u':');
        if (colon >= 0 && !host.left(colon).contains(u':'))
            host = host.left(colon);
    }
    if (host.isEmpty())
        return false;
    if (host == u"localhost")
        return true;
    const qsizetype zone = host.indexOf(u'%');
    if (zone >= 0)
        host = host.left(zone);
    // A zone such as "%en0" is cut before the strict check, so any host name other than localhost
    // is refused.
    return NumericAddress::isIPv4(host) || NumericAddress::isIPv6(host);
}

std::optional<QString> MonitorServer::peerAddress(const QHostAddress &address)
{
    if (address.isNull())
        return std::nullopt;
    QString text = address.toString();
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        // The zone is cut so "fe80::1%eth0" compares equal to an allowed entry written as
        // "fe80::1".
        const qsizetype zone = text.indexOf(QLatin1Char('%'));
        if (zone >= 0)
            text.truncate(zone);
    }
    return text;
}

bool MonitorServer::isLoopback(const QString &address)
{
    // This is a text test. The "127." prefix covers the whole 127/8 range, also in its "::ffff:"
    // mapped form.
    return address.startsWith(QLatin1String("127.")) || address == QLatin1String("::1")
        || address.startsWith(QLatin1String("::ffff:127."));
}

bool MonitorServer::peerIsAllowed(const std::optional<QString> &peer, const QSet<QString> &peers)
{
    if (!peer)
        return false;
    if (isLoopback(*peer) || peers.contains(*peer))
        return true;
    const QLatin1String mapped("::ffff:");
    return peer->startsWith(mapped) && peers.contains(peer->mid(mapped.size()));
}

bool MonitorServer::callerIsAdmitted(const std::optional<QString> &peer, const QSet<QString> &peers,
                                     const std::function<bool()> &loopbackIsOurs)
{
    if (!peerIsAllowed(peer, peers))
        return false;
    // Dereferencing is sound because peerIsAllowed has refused a missing peer. loopbackIsOurs is
    // called only for loopback peers.
    return !isLoopback(*peer) || loopbackIsOurs();
}

bool MonitorServer::requestIsAllowed(const std::optional<QString> &peer, const QString &head, const QSet<QString> &peers,
                                     const std::optional<QString> &key, const std::function<bool()> &loopbackIsOurs)
{
    if (!callerIsAdmitted(peer, peers, loopbackIsOurs))
        return false;
    if (isLoopback(*peer))
        return true;
    const std::optional<QString> given = header(kKeyHeader, head);
    // A peer that is not loopback needs a configured key, a key header and an exact match. With no
    // key set, every such peer is refused.
    return key && given && keysMatch(given->toUtf8(), key->toUtf8());
}

bool MonitorServer::keysMatch(const QByteArray &given, const QByteArray &expected)
{
    // Differing lengths are refused at once. For equal lengths, "ab" against "ac" leaves
    // difference 1 and gives false.
    if (given.size() != expected.size())
        return false;
    // Every byte is looked at, so the time taken does not tell how much of a guess was right.
    unsigned char difference = 0;
    for (qsizetype i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given[i] ^ expected[i]);
    return difference == 0;
}

bool MonitorServer::hasActionMarker(const QString &head)
{
    const std::optional<QString> marker = header(kMarkerHeader, head);
    // The value is already trimmed by header(), and case is ignored, so "Action" counts.
    return marker && marker->toLower() == QLatin1String("action");
}

QByteArray MonitorServer::responseHead(const QString &status, const QString &type, qsizetype length)
{
    QString head;
    head += QStringLiteral("HTTP/1.1 ") + status + QStringLiteral("\r\n");
    head += QStringLiteral("Content-Type: ") + type + QStringLiteral("\r\n");
    // The length is passed in apart from the body so a HEAD answer can state the size a GET would
    // get. "Connection: close" matches the one request per connection.
    head += QStringLiteral("Content-Length: ") + QString::number(length) + QStringLiteral("\r\n");
    head += QStringLiteral("Cache-Control: no-store\r\n"
                           "X-Content-Type-Options: nosniff\r\n"
                           "Referrer-Policy: no-referrer\r\n"
                           "X-Frame-Options: DENY\r\n"
                           "Connection: close\r\n"
                           "\r\n");
    return head.toUtf8();
}

QByteArray MonitorServer::frame(const QString &method, const Response &response)
{
    QByteArray bytes = responseHead(response.status, response.type, response.body.size());
    // Content-Length stays the body's size even when the body is left out for HEAD.
    if (method != QLatin1String("HEAD"))
        bytes += response.body;
    return bytes;
}
