#pragma once

#include "feeds/FeedHttp.h"

#include <QList>
#include <QSslCertificate>
#include <QString>

#include <functional>

// The certificate check of a router reached over HTTPS at a private address: its own
// self-signed certificate is trusted the first time it is seen and only that one afterwards.
// The pin (SHA-256 of the leaf's DER bytes, 64 lower-case hex digits) is kept as the secret
// "asus-cert-<host>" (":<port>" added unless the port is 8443) and saved at once. A router
// at a public address or name gets the usual validation and nothing is pinned.
class RouterPin
{
public:
    using Load = std::function<QString(const QString &name)>;
    using Save = std::function<void(const QString &name, const QString &value)>;

    RouterPin(QString host, int port, Load load, Save save);

    // Whether a router at `host` is pinned rather than validated.
    static bool applies(const QString &host);
    static QString pinOf(const QSslCertificate &leaf);
    QString secretName() const;

    // The chain's leaf matches the pin, or no pin was kept yet (it is saved now).
    bool accept(const QList<QSslCertificate> &chain) const;
    // Makes `request` check the router's certificate this way: errors of the usual checks
    // are let through only for the pinned leaf, and the handshake is checked once more.
    void install(FeedHttp::Request &request) const;

private:
    QString m_host;
    int m_port;
    Load m_load;
    Save m_save;
};
