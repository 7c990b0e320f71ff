#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QObject>

class QUdpSocket;

// A bar's discovery responder for tests: a UDP socket on 127.0.0.1 and a free port that
// answers every datagram with the replies the test gave it (none until then), sent back
// to the sender, and records what it received.
// The port is its own, as on a real bar: a scan on the same computer cannot bind it too, so
// it takes another port and the replies reach the scan, never a second responder socket.
class FakeBarDiscovery : public QObject
{
    Q_OBJECT
public:
    // `port` 0 takes a free one (tests); a fixed port is for a manual run only. `address`
    // AnyIPv4 hears broadcasts as a bar does: only inside a private network namespace.
    explicit FakeBarDiscovery(QObject *parent = nullptr, quint16 port = 0,
                              const QHostAddress &address = QHostAddress(QHostAddress::LocalHost));

    quint16 port() const;
    // Each request is answered with every one of these datagrams, in order.
    void setReplies(const QList<QByteArray> &replies) { m_replies = replies; }
    QList<QByteArray> received() const { return m_received; }
    // The source port of each datagram received, in order.
    QList<quint16> senderPorts() const { return m_senderPorts; }

Q_SIGNALS:
    void requestReceived(const QByteArray &datagram);

private:
    void onReadable();

    QUdpSocket *m_socket;
    QList<QByteArray> m_replies;
    QList<QByteArray> m_received;
    QList<quint16> m_senderPorts;
};
