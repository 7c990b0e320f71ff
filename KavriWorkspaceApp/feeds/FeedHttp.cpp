#include "feeds/FeedHttp.h"

#include "protocol/HttpReplyRead.h"
#include "protocol/HttpTransportError.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>
#include <QSslError>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// A jar that takes no cookie: every feed request stands on its own.
class NoCookies : public QNetworkCookieJar
{
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
};

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool carriesCredential(const FeedHttp::Request &request)
{
    if (request.credential)
        return true;
    for (const auto &[name, value] : request.headers) {
        if (name.compare("Authorization", Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool mayFollow(const QUrl &from, const QUrl &to, FeedHttp::Redirects policy)
{
    if (!to.isValid() || to.host().isEmpty())
        return false;
    switch (policy) {
    case FeedHttp::Redirects::none:
        return false;
    case FeedHttp::Redirects::sameOrigin:
        return FeedHttp::sameOrigin(from, to);
    case FeedHttp::Redirects::web: {
        const QString scheme = to.scheme().toLower();
        if (scheme != u"https" && scheme != u"http")
            return false;
        return !(from.scheme().toLower() == u"https" && scheme == u"http");
    }
    case FeedHttp::Redirects::anyWeb: {
        const QString scheme = to.scheme().toLower();
        return scheme == u"https" || scheme == u"http";
    }
    }
    return false;
}

} // namespace

std::optional<QByteArray> FeedHttp::Reply::header(QByteArrayView name) const
{
    for (const auto &[key, value] : headers) {
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

std::optional<double> FeedHttp::Reply::seconds(QByteArrayView name) const
{
    const std::optional<QByteArray> text = header(name);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const double value = text->trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value) || value < 0)
        return std::nullopt;
    return value;
}

FeedHttp::FeedHttp(QObject *parent)
    : QObject(parent)
{
    auto *manager = new QNetworkAccessManager(this);
    manager->setCookieJar(new NoCookies(manager));
    manager->setCache(nullptr);
    manager->setStrictTransportSecurityEnabled(false);
    m_manager = manager;
}

FeedHttp::FeedHttp(QNetworkAccessManager *manager, QObject *parent)
    : QObject(parent)
    , m_manager(manager)
{
}

FeedHttp::~FeedHttp() = default;

bool FeedHttp::sameOrigin(const QUrl &from, const QUrl &to)
{
    return from.scheme().compare(to.scheme(), Qt::CaseInsensitive) == 0 && from.host() == to.host()
           && from.port(from.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80)
                  == to.port(to.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

QCoro::Task<FeedHttp::Reply> FeedHttp::send(Request request, CancelToken cancel)
{
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    const QPointer<FeedHttp> self(this);
    Redirects policy = request.redirects;
    if ((policy == Redirects::web || policy == Redirects::anyWeb) && carriesCredential(request))
        policy = Redirects::sameOrigin;
    // A request whose service bounds it as a whole ends at that deadline, redirects included.
    std::optional<HttpReplyRead::Deadline> deadline;
    if (request.deadline)
        deadline = HttpReplyRead::Deadline::in(*request.deadline);
    QUrl url = request.url;
    QByteArray method = request.method;
    QByteArray body = request.body;
    for (int hop = 0;; ++hop) {
        if (cancel.isCancelled() || !self)
            throw CancelledError();
        if (deadline && deadline->end.hasExpired())
            throw deadline->passed(request.timeout);
        auto exchanging = once(request, url, method, body, deadline, cancel);
        Reply reply = co_await std::move(exchanging);
        if (!self)
            throw CancelledError();
        if (!isRedirect(reply.status) || hop >= request.maxRedirects)
            co_return reply;
        const QUrl next = url.resolved(QUrl(QString::fromLatin1(reply.header("Location").value_or(QByteArray())), QUrl::StrictMode));
        if (!mayFollow(url, next, policy))
            co_return reply;
        if (reply.status != 307 && reply.status != 308 && method != "HEAD") {
            method = "GET";
            body.clear();
        }
        url = next;
    }
}

QCoro::Task<FeedHttp::Reply> FeedHttp::once(const Request &request, QUrl url, QByteArray method, QByteArray body,
                                            std::optional<HttpReplyRead::Deadline> deadline, CancelToken cancel)
{
    if (!m_manager)
        throw CancelledError();
    QNetworkRequest outgoing = HttpReplyRead::request(url, request.timeout);
    outgoing.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const bool cached = request.cached && !request.credential && method == "GET";
    outgoing.setAttribute(QNetworkRequest::CacheLoadControlAttribute, cached ? QNetworkRequest::PreferCache : QNetworkRequest::AlwaysNetwork);
    outgoing.setAttribute(QNetworkRequest::CacheSaveControlAttribute, cached);
    outgoing.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    outgoing.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    for (const auto &[name, value] : request.headers)
        outgoing.setRawHeader(name, value);
    if (request.tls)
        outgoing.setSslConfiguration(*request.tls);

    // Only a plain get() consults the manager's cache; a custom "GET" never does.
    QNetworkReply *raw = cached ? m_manager->get(outgoing) : m_manager->sendCustomRequest(outgoing, method, body);
    // The manager deletes its replies when this client goes before the exchange ends.
    const auto release = qScopeGuard([reply = QPointer<QNetworkReply>(raw)] {
        if (reply)
            reply->deleteLater();
    });

    // Set when the chain was refused after the handshake: that, not the abort, ends it.
    const auto refused = std::make_shared<bool>(false);
    if (request.acceptChain) {
        QObject::connect(raw, &QNetworkReply::encrypted, raw, [raw, refused, accept = request.acceptChain] {
            if (!accept(raw->sslConfiguration().peerCertificateChain())) {
                *refused = true;
                raw->abort();
            }
        });
    }
    if (request.allowErrors) {
        QObject::connect(raw, &QNetworkReply::sslErrors, raw, [raw, allow = request.allowErrors](const QList<QSslError> &errors) {
            QList<QSslCertificate> chain = raw->sslConfiguration().peerCertificateChain();
            for (qsizetype i = 0; chain.isEmpty() && i < errors.size(); ++i) {
                if (!errors.at(i).certificate().isNull())
                    chain.append(errors.at(i).certificate());
            }
            if (allow(chain))
                raw->ignoreSslErrors();
        });
    }
    const auto notAccepted = [] {
        return HttpTransportError(QNetworkReply::SslHandshakeFailedError, QStringLiteral("The server's certificate was not accepted."));
    };
    HttpReplyRead::Body read;
    try {
        auto reading = HttpReplyRead::read(raw, request.cap, request.timeout, deadline, cancel);
        read = co_await std::move(reading);
    } catch (const HttpTransportError &) {
        if (*refused)
            throw notAccepted();
        throw;
    }
    if (*refused)
        throw notAccepted();
    Reply answer;
    answer.status = read.status;
    answer.body = std::move(read.bytes);
    answer.cut = read.capped;
    answer.url = url;
    for (const QNetworkReply::RawHeaderPair &pair : raw->rawHeaderPairs())
        answer.headers.append({pair.first, pair.second});
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        answer.peerChain = raw->sslConfiguration().peerCertificateChain();
    co_return answer;
}
