// One audit of a site: the page, its plain-http twin, robots.txt and the sitemap, one after
// another through a client of the run's own; the markup is read on the thread pool.
#include "feeds/seo/SiteAudit.h"

#include "core/AppInfo.h"
#include "feeds/FeedHttp.h"
#include "foundation/PoolTask.h"
#include "foundation/TextTrim.h"
#include "foundation/Timing.h"
#include "protocol/HttpTransportError.h"

#include <QElapsedTimer>
#include <QSslCertificate>
#include <QUrl>

#include <memory>

namespace SiteAudit {

namespace {

bool isWeb(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty() && (scheme == u"http" || scheme == u"https");
}

// The answer, or none when no answer came.
QCoro::Task<std::optional<FeedHttp::Reply>> fetch(FeedHttp &http, FeedHttp::Request request)
{
    try {
        auto sending = http.send(std::move(request));
        co_return co_await std::move(sending);
    } catch (const HttpTransportError &) {
    } catch (const CancelledError &) {
    }
    co_return std::nullopt;
}

// The first line of robots.txt that names a sitemap, the address after "sitemap:"; none
// without such a line. Lines are not trimmed first: a leading space hides one.
std::optional<QString> sitemapLine(const QString &robots)
{
    for (const QString &line : lines(robots)) {
        if (!line.toLower().startsWith(QLatin1String("sitemap:")))
            continue;
        return TextTrim::spacesAndTabs(QStringView(line).sliced(8));
    }
    return std::nullopt;
}

} // namespace

QString userAgent()
{
    return QStringLiteral("Mozilla/5.0 (Macintosh) Quillmor-SEO/1.0 (+") + AppInfo::repositoryAddress() + QLatin1Char(')');
}

QCoro::Task<std::optional<QJsonObject>> run(QString address, RunOptions options)
{
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        co_return std::nullopt;

    FeedHttp http;
    // The certificate of the run's first TLS connection: the page's host, or where a plain
    // page sent the browser. Default trust decides; nothing is accepted here.
    const auto days = std::make_shared<std::optional<qint64>>();
    const auto noteChain = [days](const QList<QSslCertificate> &chain) {
        if (!*days && !chain.isEmpty())
            *days = certDays(chain.first(), Timing::now());
        return true;
    };
    const auto request = [&](const QUrl &to, double seconds, qsizetype cap) {
        FeedHttp::Request made{.url = to, .timeout = seconds, .cap = cap, .redirects = FeedHttp::Redirects::anyWeb, .maxRedirects = maxRedirects};
        made.tls = options.tls;
        made.acceptChain = noteChain;
        return made;
    };

    FeedHttp::Request pageRequest = request(url, pageSeconds, pageCap);
    pageRequest.headers = {{"User-Agent", userAgent().toUtf8()}};
    QElapsedTimer clock;
    clock.start();
    auto asking = fetch(http, pageRequest);
    const std::optional<FeedHttp::Reply> page = co_await std::move(asking);
    if (!page || page->status <= 0)
        co_return std::nullopt;
    const qint64 ms = clock.elapsed();
    if (!*days && !page->peerChain.isEmpty())
        *days = certDays(page->peerChain.first(), Timing::now());

    QList<QJsonObject> checks;
    checks << checkRow("status", "Page answers", page->status == 200 ? "ok" : "fail", QStringLiteral("HTTP ") + QString::number(page->status));
    checks << checkRow("speed", "Server response", ms < 800 ? "ok" : ms < 1800 ? "warn" : "fail", QString::number(ms) + QStringLiteral(" ms"));

    const QByteArray body = page->body.left(pageCap);
    auto reading = onThreadPool<Markup>([body] { return markup(QString::fromUtf8(body)); });
    const Markup found = co_await std::move(reading);
    checks << found.checks;

    const bool https = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    checks << checkRow("https", "HTTPS", https ? "ok" : "fail");
    if (https) {
        QUrl plain = url;
        plain.setScheme(QStringLiteral("http"));
        if (options.plainPort)
            plain.setPort(*options.plainPort);
        if (plain.isValid()) {
            // Only where it ends matters: the body is cut early.
            auto twin = fetch(http, request(plain, plainSeconds, plainCap));
            if (const std::optional<FeedHttp::Reply> answer = co_await std::move(twin))
                checks << checkRow("redirect", "http goes to https",
                                answer->url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? "ok" : "warn");
        }
    }
    if (*days) {
        const qint64 left = **days;
        checks << checkRow("cert", "Certificate", left < 1 ? "fail" : left <= 14 ? "warn" : "ok", QString::number(left) + QStringLiteral(" days left"));
    }

    QUrl root;
    root.setScheme(url.scheme());
    root.setHost(url.host());
    root.setPort(url.port());
    QUrl robotsAddress = root;
    robotsAddress.setPath(QStringLiteral("/robots.txt"));
    QUrl sitemapAddress = root;
    sitemapAddress.setPath(QStringLiteral("/sitemap.xml"));

    FeedHttp::Request robotsRequest = request(robotsAddress, robotsSeconds, robotsCap);
    auto robotsAsking = fetch(http, robotsRequest);
    const std::optional<FeedHttp::Reply> robots = co_await std::move(robotsAsking);
    if (robots && robots->status == 200) {
        const QString text = QString::fromUtf8(robots->body.left(robotsCap));
        const bool blocks = blocksEverything(text);
        checks << checkRow("robots", "robots.txt", blocks ? "fail" : "ok", blocks ? QStringLiteral("blocks every crawler") : QString());
        if (const std::optional<QString> named = sitemapLine(text)) {
            const QUrl listed(*named, QUrl::StrictMode);
            if (listed.isValid() && !listed.scheme().isEmpty())
                sitemapAddress = listed; // an address of another kind is "not found" below
        }
    } else {
        checks << checkRow("robots", "robots.txt", "warn", QStringLiteral("missing"));
    }

    std::optional<FeedHttp::Reply> sitemap;
    if (isWeb(sitemapAddress)) { // never a file: or qrc: address a site names
        FeedHttp::Request sitemapRequest = request(sitemapAddress, robotsSeconds, sitemapCap);
        auto sitemapAsking = fetch(http, sitemapRequest);
        sitemap = co_await std::move(sitemapAsking);
    }
    if (sitemap && sitemap->status == 200) {
        const qsizetype locs = locCount(sitemap->body.left(sitemapCap));
        checks << checkRow("sitemap", "Sitemap", locs > 0 ? "ok" : "warn",
                        locs > 0 ? QString::number(locs) + QStringLiteral(" addresses") : QStringLiteral("empty"));
    } else {
        checks << checkRow("sitemap", "Sitemap", "warn", QStringLiteral("not found"));
    }

    co_return result(checks, page->status, ms, found.title, *days, Timing::now());
}

} // namespace SiteAudit
