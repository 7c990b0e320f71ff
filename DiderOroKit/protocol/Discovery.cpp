/*
 * Finds bars by UDP. listen sends the request to every target and collects replies; probe asks one
 * address until a reply arrives. Both resend on a fixed period until a monotonic deadline, wait in
 * waitReadable between rounds, and pass each datagram through readReplies to parse. parse reads
 * the JSON and refuses replies without a usable port and serial; text members go through
 * cleanText, and the sender's address replaces a bad "ip". The only shared state is the count of
 * listens under way.
 */
#include "protocol/Discovery.h"

#include "foundation/Json.h"
#include "foundation/OneShot.h"
#include "foundation/Timing.h"
#include "protocol/ProtoKeys.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QScopeGuard>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <arpa/inet.h>
#include <limits>
#include <memory>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Key = Proto::Key;

namespace Discovery {

namespace {
// The highest port portOf accepts.
constexpr quint16 kMaxPort = 65535;

// The bar's port from "tcpPort": a number (fraction cut) or a decimal text, 0 to 65535.
std::optional<qint64> portOf(const QJsonValue &member)
{
    // A bool, null or missing member leaves port empty, so the reply is refused. "-1" and "70000"
    // are refused by the range check.
    std::optional<qint64> port;
    if (member.isDouble())
        port = Json::truncatedInt64(member.toDouble());
    else if (member.isString())
        port = Json::parseInt64(member.toString());
    if (!port || *port < 0 || *port > kMaxPort)
        return std::nullopt;
    return port;
}

bool isSerial(const QString &text)
{
    // Called after cleanText has cut the text to serialLimit. Only 4 to 64 ASCII letters and
    // digits pass: "AB12" passes, "AB-12" does not.
    if (text.size() < 4 || text.size() > serialLimit)
        return false;
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z');
    });
}

QString plainDescription(const QJsonValue &member)
{
    // A missing member gives empty text. A number Json::toInt64 takes as whole is written without
    // a fraction; other numbers use the shortest form. Bools, null, arrays and objects become
    // their compact JSON text.
    switch (member.type()) {
    case QJsonValue::String:
        return member.toString();
    case QJsonValue::Undefined:
        return QString();
    case QJsonValue::Double:
        if (const auto whole = Json::toInt64(member))
            return QString::number(*whole);
        return QString::number(member.toDouble(), 'g', QLocale::FloatingPointShortest);
    default:
        return QString::fromUtf8(Json::compact(member));
    }
}

QString dotted(const QHostAddress &address)
{
    bool ok = false;
    const quint32 v4 = address.toIPv4Address(&ok);
    return ok ? QHostAddress(v4).toString() : address.toString();
}

// Reads every datagram waiting; `take` gets each bar and says whether to stop.
template<typename Fallback, typename Take>
bool readReplies(QUdpSocket &socket, const Fallback &fallback, Take take)
{
    // An invalid datagram ends the batch with false. When take returns true, the loop stops and
    // any later datagrams stay queued.
    while (socket.hasPendingDatagrams()) {
        // Datagrams longer than maxDatagramBytes are cut to that size.
        const QNetworkDatagram datagram = socket.receiveDatagram(maxDatagramBytes);
        if (!datagram.isValid())
            return false;
        if (datagram.data().isEmpty())
            continue;
        if (auto bar = parse(datagram.data(), fallback(datagram)); bar && take(std::move(*bar)))
            return true;
    }
    return false;
}

// The scan socket: shared with any other scan on the discovery port, and able to
// broadcast. When the port cannot be had, a free one still sends and hears replies.
std::unique_ptr<QUdpSocket> openScanSocket(const Options &options)
{
    // A raw socket, so its options can be set before bind. SO_REUSEADDR and SO_REUSEPORT only let
    // another scan share the port if they are set before binding.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return nullptr;
    const int one = 1;
    for (int option : {SO_REUSEADDR, SO_BROADCAST, SO_REUSEPORT})
        ::setsockopt(fd, SOL_SOCKET, option, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(options.localAddress.toIPv4Address());
    address.sin_port = htons(options.listenPort);
    // If the discovery port is taken, port 0 lets the system pick a free one on the same address.
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        address.sin_port = 0;
        ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    }
    auto socket = std::make_unique<QUdpSocket>();
    // If Qt does not take the descriptor, it is closed here, since nothing else owns it.
    if (!socket->setSocketDescriptor(fd, QAbstractSocket::BoundState)) {
        ::close(fd);
        return nullptr;
    }
    return socket;
}

// Waits until a datagram is waiting or `untilMs` (monotonic) has come.
// Waits until a datagram is there or the time is up. Both outcomes go to one OneShot that
// resumes the wait from the event loop: the signal wait with a time-out of the coroutine
// library could run its signal handler after a time-out had already freed its state, when
// a datagram and the time-out arrived in the same turn of the event loop.
QCoro::Task<> waitReadable(QUdpSocket &socket, qint64 untilMs)
{
    // If the time is already up or a datagram is already waiting, the wait returns at once.
    const qint64 wait = untilMs - Timing::monotonicMs();
    if (wait <= 0 || socket.hasPendingDatagrams())
        co_return;
    const OneShot<bool> arrived;
    QTimer deadline;
    deadline.setSingleShot(true);
    // The timer is the context of both connections, so both end with this wait.
    QObject::connect(&socket, &QUdpSocket::readyRead, &deadline, [arrived] { arrived.finish(true); });
    QObject::connect(&deadline, &QTimer::timeout, &deadline, [arrived] { arrived.finish(false); });
    // wait is positive here, checked above.
    deadline.start(std::chrono::milliseconds(wait));
    co_await arrived;
}
} // namespace

QByteArray requestDatagram()
{
    return QByteArrayLiteral("{\"act\":\"discover\"}");
}

QString cleanText(const QJsonValue &member, qsizetype limit)
{
    const QString text = plainDescription(member);
    QString out;
    // Room for limit characters that are each a surrogate pair of two code units.
    out.reserve(std::min(text.size(), limit * 2));
    qsizetype kept = 0;
    // Example with limit 3 over "a", tab, "b", a surrogate pair, "c": "a" is kept (1); the tab is
    // dropped and not counted; "b" is kept (2); the pair is kept (3); the loop stops before "c".
    for (qsizetype i = 0; i < text.size() && kept < limit;) {
        // A surrogate pair is one character and is kept or cut whole.
        const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const qsizetype width = pair ? 2 : 1;
        const char16_t first = text.at(i).unicode();
        // Characters below 32 and DEL are removed. Everything else is kept, a lone surrogate as
        // one character.
        if (pair || (first >= 32 && first != 127)) {
            out.append(text.constData() + i, width);
            ++kept;
        }
        i += width;
    }
    return out;
}

bool isDottedIPv4(const QString &text)
{
    // Four decimal parts of 0 to 255 without leading zeros, nothing else.
    if (text.isEmpty() || text.size() > ipLimit
        || !std::all_of(text.cbegin(), text.cend(), [](QChar c) { return (c.unicode() >= u'0' && c.unicode() <= u'9') || c == u'.'; }))
        return false;
    in_addr address{};
    return ::inet_pton(AF_INET, text.toLatin1().constData(), &address) == 1;
}

std::optional<DiveVez> parse(const QByteArray &datagram, const QString &fallbackIp)
{
    // Broken JSON and any top-level value other than an object give no bar.
    const QJsonDocument doc = QJsonDocument::fromJson(datagram);
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject reply = doc.object();
    // A missing "tcpPort" refuses the reply; portOf then refuses a value of the wrong type or
    // range.
    if (!reply.contains(Key::tcpPort))
        return std::nullopt;
    const auto port = portOf(reply.value(Key::tcpPort));
    if (!port)
        return std::nullopt;
    // The serial is cut before it is checked: a 70-character serial of letters and digits keeps
    // its first 64 and passes.
    const QString serial = cleanText(reply.value(Key::serialNo), serialLimit);
    if (!isSerial(serial))
        return std::nullopt;
    // An "ip" that is not dotted IPv4, such as an IPv6 text or a missing member, is replaced by
    // fallbackIp.
    const QString ip = cleanText(reply.value(Key::ip), ipLimit);
    // A port of 0 passes portOf, and the DiveVez constructor turns it into the control port.
    return DiveVez(serial,
                   cleanText(reply.value(Key::ver), versionLimit),
                   isDottedIPv4(ip) ? ip : fallbackIp,
                   cleanText(reply.value(Key::name), nameLimit),
                   *port);
}

QList<QHostAddress> broadcastAddresses(const QList<InterfaceEntry> &interfaces)
{
    QList<QHostAddress> found;
    for (const InterfaceEntry &entry : interfaces) {
        if (!entry.up || !entry.canBroadcast || entry.loopback)
            continue;
        // The IPv4 check and the AnyIPv4 check drop entries whose broadcast address is missing or
        // unset.
        if (entry.address.protocol() != QAbstractSocket::IPv4Protocol
            || entry.broadcast.protocol() != QAbstractSocket::IPv4Protocol
            || entry.broadcast == QHostAddress(QHostAddress::AnyIPv4))
            continue;
        // Two addresses on one subnet give one broadcast address.
        if (!found.contains(entry.broadcast))
            found.append(entry.broadcast);
    }
    return found;
}

QList<InterfaceEntry> systemInterfaces()
{
    QList<InterfaceEntry> entries;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &interface : interfaces) {
        const auto flags = interface.flags();
        for (const QNetworkAddressEntry &address : interface.addressEntries()) {
            // One entry for each address, so an interface with two addresses gives two entries
            // with the same flags.
            entries.append({flags.testFlag(QNetworkInterface::IsUp), flags.testFlag(QNetworkInterface::CanBroadcast),
                            flags.testFlag(QNetworkInterface::IsLoopBack), address.ip(), address.broadcast()});
        }
    }
    return entries;
}

QList<QHostAddress> scanTargets(const QList<QHostAddress> &broadcasts)
{
    const QHostAddress limited(QHostAddress::Broadcast);
    QList<QHostAddress> targets;
    for (const QHostAddress &address : broadcasts) {
        if (address != limited)
            targets.append(address);
    }
    targets.append(limited);
    return targets;
}

namespace {
// Touched only by listen, on the main thread, and read by listensUnderWay.
int listening = 0; // main thread only
} // namespace

int listensUnderWay()
{
    return listening;
}

QCoro::Task<QList<DiveVez>> listen(double timeout, Options options)
{
    ++listening;
    // The guard runs on every exit: the early return, the normal end, and the coroutine being
    // destroyed while it waits.
    const auto counted = qScopeGuard([] { --listening; });
    const std::unique_ptr<QUdpSocket> socket = openScanSocket(options);
    // A socket that cannot be opened gives an empty list, not an error.
    if (!socket)
        co_return QList<DiveVez>();
    const QList<QHostAddress> targets = options.targets ? *options.targets
                                                        : scanTargets(broadcastAddresses(systemInterfaces()));
    const QByteArray request = requestDatagram();
    const qint64 resendMs = Timing::duration(scanResendSeconds).count();
    const qint64 deadline = Timing::monotonicMs() + Timing::duration(timeout).count();
    const auto senderAddress = [](const QNetworkDatagram &datagram) { return dotted(datagram.senderAddress()); };

    QHash<QString, DiveVez> found;
    // Far enough in the past that the first pass sends at once, yet high enough that the
    // subtraction below cannot overflow.
    qint64 lastSent = std::numeric_limits<qint64>::min() / 2;
    while (Timing::monotonicMs() < deadline) {
        if (Timing::monotonicMs() - lastSent >= resendMs) {
            for (const QHostAddress &target : targets)
                socket->writeDatagram(request, target, options.targetPort);
            lastSent = Timing::monotonicMs();
        }
        // The wait ends at the next resend or at the deadline, whichever comes first.
        co_await waitReadable(*socket, std::min(deadline, lastSent + resendMs));
        // Keyed by serial, so a later reply from the same bar replaces the earlier one. Returning
        // false keeps the whole batch reading.
        readReplies(*socket, senderAddress, [&found](DiveVez bar) {
            const QString serial = bar.serialNo;
            found.insert(serial, std::move(bar));
            return false;
        });
    }

    QList<DiveVez> bars = found.values();
    // QHash order is unspecified; bars with the same name stay in that order after the stable
    // sort.
    std::stable_sort(bars.begin(), bars.end(), [](const DiveVez &a, const DiveVez &b) { return a.name < b.name; });
    co_return bars;
}

QCoro::Task<std::optional<DiveVez>> probe(QString ip, double timeout, Options options)
{
    // Text that is not dotted IPv4 returns at once, before any socket is opened.
    if (!isDottedIPv4(ip))
        co_return std::nullopt;
    QUdpSocket socket;
    // A free port on localAddress; listenPort is not used by probe.
    if (!socket.bind(options.localAddress, 0))
        co_return std::nullopt;
    const QHostAddress target(ip);
    const QByteArray request = requestDatagram();
    const qint64 resendMs = Timing::duration(probeResendSeconds).count();
    const qint64 deadline = Timing::monotonicMs() + Timing::duration(timeout).count();
    // A bad "ip" in the reply is replaced by the address that was asked, not by the sender's.
    const auto fallback = [&ip](const QNetworkDatagram &) { return ip; };

    qint64 lastSent = std::numeric_limits<qint64>::min() / 2;
    while (Timing::monotonicMs() < deadline) {
        if (Timing::monotonicMs() - lastSent >= resendMs) {
            socket.writeDatagram(request, target, options.targetPort);
            lastSent = Timing::monotonicMs();
        }
        co_await waitReadable(socket, std::min(deadline, lastSent + resendMs));
        std::optional<DiveVez> answer;
        // The sender is not compared with `ip`: a bar may answer from another address.
        if (readReplies(socket, fallback, [&answer](DiveVez bar) {
                answer = std::move(bar);
                // Stops at the first datagram that parses into a bar.
                return true;
            }))
            co_return answer;
    }
    // Deadline passed with no usable reply.
    co_return std::nullopt;
}

} // namespace Discovery
