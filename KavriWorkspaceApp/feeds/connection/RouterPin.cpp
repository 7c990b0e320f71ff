#include "feeds/connection/RouterPin.h"

#include "feeds/connection/Connection.h"

#include <QCryptographicHash>

#include <memory>

RouterPin::RouterPin(QString host, int port, Load load, Save save)
    : m_host(std::move(host))
    , m_port(port)
    , m_load(std::move(load))
    , m_save(std::move(save))
{
}

bool RouterPin::applies(const QString &host)
{
    return Connection::isPrivate(host);
}

QString RouterPin::pinOf(const QSslCertificate &leaf)
{
    return QString::fromLatin1(QCryptographicHash::hash(leaf.toDer(), QCryptographicHash::Sha256).toHex());
}

QString RouterPin::secretName() const
{
    return QStringLiteral("asus-cert-") + m_host + (m_port == 8443 ? QString() : u':' + QString::number(m_port));
}

bool RouterPin::accept(const QList<QSslCertificate> &chain) const
{
    if (chain.isEmpty() || chain.first().isNull())
        return false;
    const QString pin = pinOf(chain.first());
    const QString kept = m_load ? m_load(secretName()).trimmed().toLower() : QString();
    if (kept.isEmpty()) {
        if (m_save)
            m_save(secretName(), pin);
        return true;
    }
    return kept == pin;
}

void RouterPin::install(FeedHttp::Request &request) const
{
    const auto self = std::make_shared<RouterPin>(*this);
    request.allowErrors = [self](const QList<QSslCertificate> &chain) { return self->accept(chain); };
    request.acceptChain = [self](const QList<QSslCertificate> &chain) { return self->accept(chain); };
}
