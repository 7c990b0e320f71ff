#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

// The pure side of the Connection page: reading what ping and traceroute print, judging the
// figures into levels and one verdict, and reading an ASUS router's answer. Nothing here
// holds state, touches a file or starts a process, and nothing fails: unreadable text gives
// an absent reading, an empty list or an empty record.
namespace Connection {

// The summary of one series of pings.
struct Ping {
    qint64 sent = 0;
    qint64 received = 0;
    std::optional<double> avg;    // milliseconds
    std::optional<double> max;    // milliseconds
    std::optional<double> jitter; // the fourth figure of the timing line, milliseconds

    // The fraction lost: 1 when nothing was sent; not clamped (duplicates make it negative).
    double loss() const;
    friend bool operator==(const Ping &, const Ping &) = default;
};

// The summary of a ping run's output (iputils' "rtt min/avg/max/mdev" and the BSD
// "round-trip min/avg/max/stddev" forms alike); none without a packet count line.
std::optional<Ping> ping(QStringView text);

// One element per numbered line of a numeric traceroute: the address that answered, or
// none for "*".
using Hops = QList<std::optional<QString>>;
Hops traceroute(QStringView text);
// The first hop that answered from outside the private ranges.
std::optional<QString> ispHop(const Hops &hops);
// A dotted address in 10/8, 127/8, 100.64/10, 169.254/16, 172.16/12 or 192.168/16; any
// other text beginning with "fe80" or "fd" (in any case).
bool isPrivate(QStringView address);

// How one segment is doing; ordered unknown < ok < warn < bad.
enum class Level { unknown = -1, ok = 0, warn = 1, bad = 2 };
// "ok", "warn", "bad", "unknown".
QString name(Level level);

struct WiFi {
    qint64 rssi = 0;  // dBm
    qint64 noise = 0; // dBm
    double rate = 0;  // Mbit/s
    qint64 snr() const { return rssi - noise; }
    friend bool operator==(const WiFi &, const WiFi &) = default;
};

// One public web service's time to answer.
struct Service {
    QString name;
    std::optional<double> ms; // none: no answer
    // bad without a time or from 1500 ms, warn from 600 ms, else ok.
    Level level() const;
    friend bool operator==(const Service &, const Service &) = default;
};

enum class Sky { clear, cloudy, stormy, unknown };
// "clear", "cloudy", "stormy", "unknown".
QString name(Sky sky);

struct Verdict {
    Sky sky = Sky::unknown;
    QString culprit; // "wifi", "router", "isp", "service" or empty
    QString headline;
    QString detail;
    friend bool operator==(const Verdict &, const Verdict &) = default;
};

Level level(const std::optional<WiFi> &wifi);
Level level(const std::optional<Ping> &ping, double warnMs, double badMs, double warnJitter);
Level gatewayLevel(const std::optional<Ping> &ping);
Level internetLevel(const std::optional<Ping> &ping);

// The first problem found, from Wi-Fi outwards; "Clear skies" when there is none.
Verdict verdict(const std::optional<WiFi> &wifi, bool wired, const std::optional<Ping> &gateway,
                const std::optional<Ping> &internet, const QList<Service> &services, bool routerWanDown);

// One mesh node as the router lists it.
struct Node {
    QString name;
    QString model;
    QString ip;
    bool online = true;
    qint64 clients = 0;
    friend bool operator==(const Node &, const Node &) = default;
};

// The router's own figures.
struct Router {
    QString model;
    QString firmware;
    std::optional<bool> wanUp;
    std::optional<double> cpu;    // percent
    std::optional<double> memory; // percent
    qint64 wired = 0;
    qint64 wireless = 0;
    QList<Node> nodes;
    friend bool operator==(const Router &, const Router &) = default;
};

// The scheme, host and port of the router's web interface, without a trailing "/"; none when
// the address cannot be used. An empty address stands for `fallback` (the gateway).
std::optional<QString> routerBase(const QString &address, const std::optional<QString> &fallback, bool https);
// Why routerBase cannot use the typed `address`, as a sentence for the user; none when it can
// (an empty address stands for the gateway).
std::optional<QString> routerAddressProblem(const QString &address);
// What the feed asks the router for, in one form field.
QString asusHooks();
// The router's answer as an object, repaired when it is not strict JSON; empty when even the
// repair cannot be read.
QJsonObject asusJSON(const QByteArray &answer);
// Every object whose first element is itself an object, written as a list.
QString keylessObjectsAsLists(QStringView text);
// An object as it is; a list of objects folded into one (the first element's member wins);
// none for anything else (undefined counts as absent).
std::optional<QJsonObject> merged(const QJsonValue &value);
Router router(const QJsonObject &answer);

} // namespace Connection
