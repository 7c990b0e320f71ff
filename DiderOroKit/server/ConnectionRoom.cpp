#include "server/ConnectionRoom.h"

namespace {
// Every local account reaches us from some 127.x address: they share one budget, so one of
// them cannot take all the slots by spreading its connections over addresses.
const QString kLoopbackPeerKey = QStringLiteral("loopback");

QHostAddress roomPlainAddress(const QHostAddress &address)
{
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4) : address;
}
} // namespace

ConnectionRoom::ConnectionRoom(Caps caps)
    : m_caps(caps)
{
}

bool ConnectionRoom::hasRoom(const Caps &caps, int open, int fromPeer, bool reservedPeer)
{
    if (open >= caps.total || fromPeer >= caps.perPeer)
        return false;
    return reservedPeer || open < caps.total - caps.reserved;
}

bool ConnectionRoom::isLoopback(const QHostAddress &address)
{
    return roomPlainAddress(address).isLoopback();
}

QString ConnectionRoom::peerKey(const QHostAddress &address)
{
    const QHostAddress plain = roomPlainAddress(address);
    return plain.isLoopback() ? kLoopbackPeerKey : plain.toString();
}

bool ConnectionRoom::take(const QString &peerKey, const QHostAddress &address)
{
    std::lock_guard lock(m_lock);
    // Only near the top is it asked whether the caller may take a reserved slot.
    const bool reserved = peerKey != kLoopbackPeerKey && m_open >= m_caps.total - m_caps.reserved
        && m_reservedPeers.contains(roomPlainAddress(address).toString());
    int &fromPeer = m_perPeer[peerKey];
    if (!hasRoom(m_caps, m_open, fromPeer, reserved)) {
        if (fromPeer == 0)
            m_perPeer.remove(peerKey);
        return false;
    }
    ++fromPeer;
    ++m_open;
    return true;
}

void ConnectionRoom::give(const QString &peerKey)
{
    std::lock_guard lock(m_lock);
    --m_open;
    const auto it = m_perPeer.find(peerKey);
    if (it != m_perPeer.end() && --*it <= 0)
        m_perPeer.erase(it);
}

void ConnectionRoom::setReservedPeers(QSet<QString> peers)
{
    std::lock_guard lock(m_lock);
    m_reservedPeers = std::move(peers);
}
