#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <utility>

// The pure side of the Traffic page: reading one sample of the connection table into
// processes and their connections, the bytes each connection moved since the sample before,
// the service a connection belongs to, and the names shown for hosts and programs. No
// state, no files, no processes; bad input is skipped, never an error.
namespace Traffic {

struct Connection {
    QString proto; // "tcp4", "tcp6", "udp4" or "udp6"
    QString localIP;
    std::optional<qint64> localPort;
    QString remoteIP; // never empty, never "*"
    std::optional<qint64> remotePort;
    quint64 bytesIn = 0;
    quint64 bytesOut = 0;

    // "tcp4 192.168.1.20:50312>198.51.100.7:443"; an absent port is 0.
    QString key() const;
    friend bool operator==(const Connection &, const Connection &) = default;
};

struct Process {
    QString name;
    qint64 pid = 0;
    quint64 bytesIn = 0;
    quint64 bytesOut = 0;
    QList<Connection> connections;
    friend bool operator==(const Process &, const Process &) = default;
};

// Bytes in and out.
using Counters = std::pair<quint64, quint64>;
using CounterTable = QHash<QString, Counters>;

// The logged form of a per-process sample: process rows ("name.pid,in,out,") each followed
// by its connection rows ("tcp4 a:p<->b:q,in,out,").
QList<Process> parse(QStringView text);

// What `ss -tinpHO state established` prints, one process per owning pid in order of first
// sight; `comm` names a pid (its /proc/<pid>/comm) and gives none when it cannot. Sockets
// whose owner is not visible belong to pid 0. Bytes in are "bytes_received", out
// "bytes_acked" (else "bytes_sent"); a missing counter is 0.
QList<Process> parseSs(QStringView text, const std::function<std::optional<QString>(qint64 pid)> &comm);

// An address and optional port; "." parts them for IPv6 in the logged form, ":" otherwise
// (the last one counts); a zone ("%en0") is dropped.
std::optional<std::pair<QString, std::optional<qint64>>> endpoint(QStringView text, bool ipv6);

// The growth of each counter since `previous`; a counter that went down restarted and
// counts whole. Keys without growth are left out.
CounterTable delta(const CounterTable &current, const CounterTable &previous);

// The service of a connection by its lowest well-known port (remote first), "?" without one.
using ServiceLookup = std::function<std::optional<QString>(qint64 port, const QString &protocol)>;
QString service(std::optional<qint64> local, std::optional<qint64> remote, const ServiceLookup &name, const QString &proto);

// Private, link-local, loopback or carrier-grade shared space.
bool isLocal(QStringView address);
// This machine itself.
bool isLoopback(QStringView address);
// The registrable part of a host name ("cdn.example.co.uk" gives "example.co.uk").
QString domain(QStringView host);
// A program's name from its executable's path; none for an empty path.
std::optional<QString> appName(QStringView path);

} // namespace Traffic
