#pragma once

#include "protocol/DiveVez.h"
#include "protocol/Proto.h"

#include <QHostAddress>
#include <QList>

#include <qcoro/qcorotask.h>

#include <optional>

// Finds bars on the local network: a small UDP request on the discovery port, answered by
// every bar that hears it with a JSON datagram. Each call opens its own socket, keeps
// nothing afterwards, reports no errors (problems give fewer bars) and logs nothing.
namespace Discovery {

// Where the sockets bind and where requests go. The defaults are the real network; tests
// point everything at the loopback address.
struct Options {
    QHostAddress localAddress = QHostAddress(QHostAddress::AnyIPv4);
    quint16 listenPort = Proto::discoveryPort; // listen() binds here
    quint16 targetPort = Proto::discoveryPort; // requests go to this port
    // listen(): sent to instead of every interface's broadcast address and 255.255.255.255.
    std::optional<QList<QHostAddress>> targets;
};

// One address of one network interface, as the broadcast list needs it.
struct InterfaceEntry {
    bool up = false;
    bool canBroadcast = false;
    bool loopback = false;
    QHostAddress address;
    QHostAddress broadcast;
};

inline constexpr double scanResendSeconds = 2;
inline constexpr double probeResendSeconds = 0.6;
inline constexpr qint64 maxDatagramBytes = 4096;
inline constexpr qsizetype serialLimit = 64;
inline constexpr qsizetype ipLimit = 45;
inline constexpr qsizetype versionLimit = 32;
inline constexpr qsizetype nameLimit = 80;

// {"act":"discover"}
QByteArray requestDatagram();

// Broadcasts the request every 2 s for `timeout` seconds; the bars that answered, one per
// serial number (the latest reply wins), sorted by name.
QCoro::Task<QList<DiveVez>> listen(double timeout, Options options = {});
// How many listens have not ended yet; for tests, which may end during a scan.
int listensUnderWay();
// Sends the request to `ip` every 0.6 s; the first bar that answers, or none.
QCoro::Task<std::optional<DiveVez>> probe(QString ip, double timeout, Options options = {});

// One reply to a bar; `fallbackIp` stands in for a missing or malformed "ip".
std::optional<DiveVez> parse(const QByteArray &datagram, const QString &fallbackIp);
// A text member: non-texts by their plain description, control characters removed, cut
// to `limit` Unicode characters. Missing gives the empty text.
QString cleanText(const QJsonValue &member, qsizetype limit);
bool isDottedIPv4(const QString &text);

// The broadcast address of every interface that is up, can broadcast, is not loopback
// and has IPv4, each once, in list order.
QList<QHostAddress> broadcastAddresses(const QList<InterfaceEntry> &interfaces);
QList<InterfaceEntry> systemInterfaces();
// What listen() sends to: the broadcast addresses, then 255.255.255.255 once and last.
QList<QHostAddress> scanTargets(const QList<QHostAddress> &broadcasts);

} // namespace Discovery
