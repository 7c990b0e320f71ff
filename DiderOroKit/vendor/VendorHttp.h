#pragma once

#include <QByteArray>
#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QUrl>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

// The one network manager and request form of the vendor's services (its catalogue,
// GitHub's release API and downloads): redirects only from https to https, certificate
// checks as the given configuration has them (never relaxed), the platform's cache policy.
namespace VendorHttp {

// Made on first use on the main thread, gone with the application.
QNetworkAccessManager &network();

// A request that gives up when no byte moved for `timeoutSeconds` (through Timing).
QNetworkRequest request(const QUrl &url, double timeoutSeconds, const QSslConfiguration &tls,
                        const QByteArray &userAgent = {});

struct Reply {
    int status = 0;
    QByteArray body;
};

// Sends one request and reads the whole body. Throws HttpTransportError when no HTTP reply
// came and when the body passes `maxBytes` (nothing of such a body is used).
QCoro::Task<Reply> send(QNetworkRequest request, QByteArray method, QByteArray body, qsizetype maxBytes,
                        double timeoutSeconds);

} // namespace VendorHttp
