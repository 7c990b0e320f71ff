#include "feeds/traffic/Traffic.h"

#include "foundation/Json.h"
#include "foundation/TextLines.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace Traffic {

namespace {

std::optional<quint64> trafficCount(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    quint64 value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const quint64 digit = quint64(c.unicode() - u'0');
        if (value > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<qint64> trafficPort(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
    }
    return Json::parseInt64(text);
}

const QHash<qint64, QString> &trafficKnown()
{
    static const QHash<qint64, QString> table{
        {22, QStringLiteral("ssh")},         {25, QStringLiteral("smtp")},          {53, QStringLiteral("domain")},
        {80, QStringLiteral("http")},        {123, QStringLiteral("ntp")},          {143, QStringLiteral("imap")},
        {443, QStringLiteral("https")},      {445, QStringLiteral("smb")},          {465, QStringLiteral("smtps")},
        {548, QStringLiteral("afp")},        {587, QStringLiteral("submission")},   {853, QStringLiteral("dns over tls")},
        {993, QStringLiteral("imaps")},      {1900, QStringLiteral("ssdp")},        {3389, QStringLiteral("rdp")},
        {3478, QStringLiteral("stun")},      {5223, QStringLiteral("apple push")},  {5228, QStringLiteral("google push")},
        {5353, QStringLiteral("mdns")},      {5555, QStringLiteral("adb")},         {5900, QStringLiteral("vnc")},
        {7000, QStringLiteral("airplay")},   {7432, QStringLiteral("quillmor")},    {8080, QStringLiteral("http-alt")},
        {8443, QStringLiteral("https-alt")}, {8801, QStringLiteral("zoom")},        {8802, QStringLiteral("zoom")},
    };
    return table;
}

// One side of an ss line: "1.2.3.4:443", "[2001:db8::5]:443", "[fe80::1]%eth0:22",
// "[::ffff:1.2.3.4]:80", "*:*". The address (zone dropped, a mapped IPv4 address unwrapped),
// its port, and whether it is IPv6.
struct TrafficSsEnd {
    QString address;
    std::optional<qint64> port;
    bool ipv6 = false;
};

std::optional<TrafficSsEnd> trafficSsEnd(QStringView text)
{
    const qsizetype colon = text.lastIndexOf(u':');
    if (colon < 0)
        return std::nullopt;
    TrafficSsEnd end;
    end.port = trafficPort(text.mid(colon + 1));
    QStringView address = text.left(colon);
    const qsizetype zone = address.indexOf(u'%');
    QStringView zoneFree = zone >= 0 ? address.left(zone) : address;
    if (zoneFree.startsWith(u'[')) {
        zoneFree = zoneFree.mid(1);
        if (zoneFree.endsWith(u']'))
            zoneFree.chop(1);
        end.ipv6 = true;
    }
    end.address = zoneFree.toString();
    if (end.ipv6 && end.address.startsWith(QLatin1String("::ffff:"), Qt::CaseInsensitive) && end.address.count(u'.') == 3) {
        end.address = end.address.mid(7);
        end.ipv6 = false;
    }
    if (end.address.isEmpty())
        return std::nullopt;
    return end;
}

std::optional<quint64> trafficField(const QString &line, QLatin1StringView name)
{
    qsizetype at = 0;
    while ((at = line.indexOf(name, at)) >= 0) {
        // A whole word: at the start or after a blank.
        if (at == 0 || line.at(at - 1) == u' ') {
            const qsizetype from = at + name.size();
            qsizetype to = from;
            while (to < line.size() && line.at(to) >= u'0' && line.at(to) <= u'9')
                ++to;
            return trafficCount(QStringView(line).mid(from, to - from));
        }
        at += name.size();
    }
    return std::nullopt;
}

} // namespace

QString Connection::key() const
{
    return proto + u' ' + localIP + u':' + QString::number(localPort.value_or(0)) + u'>' + remoteIP + u':'
           + QString::number(remotePort.value_or(0));
}

std::optional<std::pair<QString, std::optional<qint64>>> endpoint(QStringView text, bool ipv6)
{
    const qsizetype separator = text.lastIndexOf(ipv6 ? u'.' : u':');
    if (separator < 0)
        return std::nullopt;
    QStringView address = text.left(separator);
    const qsizetype zone = address.indexOf(u'%');
    if (zone >= 0)
        address = address.left(zone);
    return std::pair(address.toString(), trafficPort(text.mid(separator + 1)));
}

QList<Process> parse(QStringView text)
{
    static const QStringList protocols{QStringLiteral("tcp4"), QStringLiteral("tcp6"), QStringLiteral("udp4"), QStringLiteral("udp6")};
    QList<Process> processes;
    for (const QString &line : TextLines::nonEmpty(text)) {
        const QStringList fields = line.split(u',');
        if (fields.size() < 3 || fields.at(0).isEmpty())
            continue;
        const quint64 in = trafficCount(fields.at(1)).value_or(0);
        const quint64 out = trafficCount(fields.at(2)).value_or(0);
        const QString &first = fields.at(0);
        const qsizetype blank = first.indexOf(u' ');
        if (blank >= 0 && protocols.contains(first.left(blank))) {
            if (processes.isEmpty())
                continue;
            const QString proto = first.left(blank);
            const QStringList ends = first.mid(blank + 1).split(QStringLiteral("<->"));
            if (ends.size() != 2)
                continue;
            const bool ipv6 = proto.endsWith(u'6');
            const auto local = endpoint(ends.at(0), ipv6);
            const auto remote = endpoint(ends.at(1), ipv6);
            if (!local || !remote || remote->first.isEmpty() || remote->first == u"*")
                continue;
            processes.last().connections.append({proto, local->first, local->second, remote->first, remote->second, in, out});
            continue;
        }
        const qsizetype dot = first.lastIndexOf(u'.');
        if (dot < 0)
            continue;
        const std::optional<qint64> pid = trafficPort(QStringView(first).mid(dot + 1));
        if (!pid)
            continue;
        processes.append({first.left(dot), *pid, in, out, {}});
    }
    return processes;
}

QList<Process> parseSs(QStringView text, const std::function<std::optional<QString>(qint64 pid)> &comm)
{
    // The first owner of the socket: its name is quoted as the kernel keeps it (at most 15
    // bytes, quotes and commas left as they are), so the pid is the one that follows it.
    static const QRegularExpression owner(QStringLiteral("users:\\(\\(\"(.{0,15})\",pid=(\\d+),fd=\\d+\\)"));
    QList<Process> processes;
    QHash<qint64, qsizetype> index;
    for (const QString &line : TextLines::nonEmpty(text)) {
        const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
        qsizetype at = 0;
        while (at < words.size() && (words.at(at) == u"ESTAB" || words.at(at) == u"tcp"))
            ++at;
        // Receive and send queues, then the two ends.
        if (words.size() < at + 4 || !trafficCount(words.at(at)) || !trafficCount(words.at(at + 1)))
            continue;
        const std::optional<TrafficSsEnd> local = trafficSsEnd(words.at(at + 2));
        const std::optional<TrafficSsEnd> remote = trafficSsEnd(words.at(at + 3));
        if (!local || !remote || remote->address == u"*")
            continue;
        qint64 pid = 0;
        const QRegularExpressionMatch match = owner.match(line);
        if (match.hasMatch())
            pid = Json::parseInt64(match.capturedView(2)).value_or(0);
        Connection connection;
        connection.proto = local->ipv6 || remote->ipv6 ? QStringLiteral("tcp6") : QStringLiteral("tcp4");
        connection.localIP = local->address;
        connection.localPort = local->port;
        connection.remoteIP = remote->address;
        connection.remotePort = remote->port;
        connection.bytesIn = trafficField(line, QLatin1StringView("bytes_received:")).value_or(0);
        connection.bytesOut = trafficField(line, QLatin1StringView("bytes_acked:"))
                                  .value_or(trafficField(line, QLatin1StringView("bytes_sent:")).value_or(0));
        auto found = index.constFind(pid);
        if (found == index.constEnd()) {
            Process process;
            process.pid = pid;
            if (pid > 0)
                process.name = comm ? comm(pid).value_or(QString()) : QString();
            if (process.name.isEmpty() && match.hasMatch())
                process.name = match.captured(1);
            found = index.insert(pid, processes.size());
            processes.append(process);
        }
        Process &process = processes[*found];
        process.bytesIn += connection.bytesIn;
        process.bytesOut += connection.bytesOut;
        process.connections.append(connection);
    }
    return processes;
}

CounterTable delta(const CounterTable &current, const CounterTable &previous)
{
    CounterTable growth;
    for (auto it = current.begin(); it != current.end(); ++it) {
        const Counters before = previous.value(it.key(), Counters{0, 0});
        const quint64 in = it->first >= before.first ? it->first - before.first : it->first;
        const quint64 out = it->second >= before.second ? it->second - before.second : it->second;
        if (in != 0 || out != 0)
            growth.insert(it.key(), {in, out});
    }
    return growth;
}

QString service(std::optional<qint64> local, std::optional<qint64> remote, const ServiceLookup &name, const QString &proto)
{
    QList<qint64> ports;
    for (const std::optional<qint64> &port : {remote, local}) {
        if (port && *port >= 1 && *port <= 49151)
            ports.append(*port);
    }
    if (ports.isEmpty())
        return QStringLiteral("?");
    const qint64 lowest = *std::min_element(ports.begin(), ports.end());
    const auto known = trafficKnown().constFind(lowest);
    if (known != trafficKnown().constEnd())
        return *known;
    if (name) {
        if (const std::optional<QString> named = name(lowest, proto.startsWith(QLatin1String("udp")) ? QStringLiteral("udp") : QStringLiteral("tcp")))
            return *named;
    }
    return QString::number(lowest);
}

bool isLocal(QStringView address)
{
    const QString lower = address.toString().toLower();
    if (lower.contains(u':'))
        return lower == u"::1" || lower.startsWith(QLatin1String("fe80")) || lower.startsWith(QLatin1String("fc"))
               || lower.startsWith(QLatin1String("fd"));
    QList<qint64> numbers;
    for (QStringView piece : QStringView(lower).split(u'.', Qt::SkipEmptyParts)) {
        if (const std::optional<qint64> number = trafficPort(piece))
            numbers.append(*number);
    }
    if (numbers.size() != 4)
        return false;
    const qint64 a = numbers.at(0);
    const qint64 b = numbers.at(1);
    return a == 10 || a == 127 || (a == 100 && b >= 64 && b <= 127) || (a == 169 && b == 254) || (a == 172 && b >= 16 && b <= 31)
           || (a == 192 && b == 168);
}

bool isLoopback(QStringView address)
{
    return address.startsWith(QLatin1String("127.")) || address == u"::1" || address == u"localhost";
}

QString domain(QStringView host)
{
    QString name = host.toString().toLower();
    if (name.endsWith(u'.'))
        name.chop(1);
    const QStringList labels = name.split(u'.', Qt::SkipEmptyParts);
    if (labels.isEmpty())
        return name;
    if (labels.last() == u"local")
        return labels.first();
    if (labels.size() < 3)
        return name;
    static const QStringList second{QStringLiteral("co"), QStringLiteral("com"), QStringLiteral("org"),
                                    QStringLiteral("net"), QStringLiteral("ac"),  QStringLiteral("gov"),
                                    QStringLiteral("edu"), QStringLiteral("ne"),  QStringLiteral("or")};
    const bool country = labels.last().size() == 2 && second.contains(labels.at(labels.size() - 2));
    return labels.mid(labels.size() - (country ? 3 : 2)).join(u'.');
}

std::optional<QString> appName(QStringView path)
{
    const QList<QStringView> parts = path.split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return std::nullopt;
    for (QStringView part : parts) {
        if (part.endsWith(QLatin1String(".app")))
            return part.chopped(4).toString();
    }
    for (qsizetype i = parts.size() - 1; i >= 0; --i) {
        const QStringView part = parts.at(i);
        const bool version = std::all_of(part.begin(), part.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || c == u'.'; });
        if (version || part == u"versions" || part == u"bin" || part == u"current")
            continue;
        return part.toString();
    }
    return parts.last().toString();
}

} // namespace Traffic
