/*
 * Binds one UDP socket and, for each datagram, records its bytes and source port, emits
 * requestReceived, then sends every set reply, in order, back to the sender's address and port.
 */
#include "support/FakeBarDiscovery.h"

#include <QNetworkDatagram>
#include <QUdpSocket>

FakeBarDiscovery::FakeBarDiscovery(QObject *parent, quint16 port, const QHostAddress &address)
    : QObject(parent)
    , m_socket(new QUdpSocket(this))
{
    // DontShareAddress makes the bind fail when another socket holds the port, and it keeps others
    // from binding it afterwards.
    if (!m_socket->bind(address, port, QAbstractSocket::DontShareAddress))
        qFatal("fake bar discovery: cannot bind %s", qPrintable(address.toString()));
    QObject::connect(m_socket, &QUdpSocket::readyRead, this, &FakeBarDiscovery::onReadable);
}

quint16 FakeBarDiscovery::port() const
{
    return m_socket->localPort();
}

void FakeBarDiscovery::onReadable()
{
    while (m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram request = m_socket->receiveDatagram();
        // A datagram that cannot be read ends this pass; later ones wait for the next readyRead.
        if (!request.isValid())
            return;
        m_received.append(request.data());
        m_senderPorts.append(quint16(request.senderPort()));
        Q_EMIT requestReceived(request.data());
        for (const QByteArray &reply : std::as_const(m_replies))
            m_socket->writeDatagram(reply, request.senderAddress(), quint16(request.senderPort()));
    }
}
