#include "feeds/seo/SiteFeed.h"

#include "core/AppSettings.h"
#include "feeds/FeedHttp.h"
#include "feeds/OAuthCallback.h"
#include "foundation/Timing.h"
#include "protocol/HttpTransportError.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrlQuery>

#include <algorithm>

namespace {

// Seconds from `at` to now; an invalid time is the distant past.
bool due(const QDateTime &at, double every)
{
    return !at.isValid() || double(at.msecsTo(Timing::now())) / 1000 >= every;
}

// Where `at` + `every` lies from now, in seconds; the distant past for an invalid time.
double secondsUntil(const QDateTime &at, double every)
{
    if (!at.isValid())
        return -1e12;
    return every - double(at.msecsTo(Timing::now())) / 1000;
}

QString trimmedSecret(const QString &value)
{
    return value.trimmed();
}

bool holdsMoreThanSpaces(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c != u' ' && c != u'\t'; });
}

// Every character but a letter, a mark or a digit escaped, as the query path wants it.
QString escapedProperty(const QString &property)
{
    QString escaped;
    const QByteArray hex = "0123456789ABCDEF";
    for (qsizetype i = 0; i < property.size(); ++i) {
        const char32_t code = property.at(i).isHighSurrogate() && i + 1 < property.size()
                                  ? QChar::surrogateToUcs4(property.at(i), property.at(i + 1))
                                  : property.at(i).unicode();
        const qsizetype width = code > 0xFFFF ? 2 : 1;
        const QString piece = property.mid(i, width);
        const auto category = QChar::category(code);
        const bool keep = QChar::isLetterOrNumber(code) || category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
                          || category == QChar::Mark_Enclosing;
        if (keep) {
            escaped += piece;
        } else {
            for (const char byte : piece.toUtf8()) {
                escaped += QLatin1Char('%');
                escaped += QLatin1Char(hex.at((uchar(byte) >> 4) & 0xF));
                escaped += QLatin1Char(hex.at(uchar(byte) & 0xF));
            }
        }
        i += width - 1;
    }
    return escaped;
}

} // namespace

SiteFeed::SiteFeed(FeedContext context, Seams seams)
    : Feed(context.pageId)
    , m_context(std::move(context))
    , m_seams(std::move(seams))
    , m_http(new FeedHttp(this))
{
    m_tokens = GoogleTokens::fromJson(secret(tokensName).toUtf8());
}

SiteFeed::~SiteFeed()
{
    m_connectTask.cancel();
    if (m_callback)
        m_callback->finish();
}

void SiteFeed::start()
{
    run(m_loop.restart());
}

void SiteFeed::stop()
{
    m_loop.cancel();
}

QString SiteFeed::address() const
{
    return SiteAudit::normalized(m_context.setting(&AppSettings::seoURL, QString()));
}

QUrl SiteFeed::base(const FeedHosts::Host &host) const
{
    return m_seams.base ? m_seams.base(host) : FeedHosts::base(host);
}

QString SiteFeed::secret(const QString &name) const
{
    return m_context.secret ? m_context.secret(name) : QString();
}

void SiteFeed::storeSecret(const QString &name, const QString &value)
{
    if (m_context.setSecret)
        m_context.setSecret(name, trimmedSecret(value));
}

QString SiteFeed::clientID() const
{
    return secret(clientIdName);
}

QString SiteFeed::clientSecret() const
{
    return secret(clientSecretName);
}

QString SiteFeed::pageSpeedKey() const
{
    return secret(pageSpeedKeyName);
}

void SiteFeed::setClientID(const QString &value)
{
    storeSecret(clientIdName, value);
    note();
}

void SiteFeed::setClientSecret(const QString &value)
{
    storeSecret(clientSecretName, value);
    note();
}

void SiteFeed::setPageSpeedKey(const QString &value)
{
    storeSecret(pageSpeedKeyName, value);
    m_psiAt = QDateTime();
    m_psiError.reset();
    m_forced = true;
    note();
    m_wake.signal();
}

bool SiteFeed::hasClient() const
{
    return holdsMoreThanSpaces(clientID()) && holdsMoreThanSpaces(clientSecret());
}

void SiteFeed::refreshAll()
{
    m_auditAt = QDateTime();
    m_psiAt = QDateTime();
    m_gscAt = QDateTime();
    m_forced = true;
    m_wake.signal();
}

OptionalText SiteFeed::lastError() const
{
    return m_auditError ? m_auditError : m_psiError ? m_psiError : m_gscError;
}

QCoro::Task<SiteFeed::Attempt> SiteFeed::attempt(FeedHttp::Request request, CancelToken cancel)
{
    Attempt sent;
    try {
        auto sending = m_http->send(std::move(request), std::move(cancel));
        sent.reply = co_await std::move(sending);
    } catch (const HttpTransportError &error) {
        sent.failure = error.text();
    } catch (const CancelledError &) {
    }
    co_return sent;
}

// ---- The loop

QCoro::Task<> SiteFeed::run(CancelToken cancel)
{
    const QPointer<SiteFeed> self(this);
    while (!cancel.isCancelled() && self) {
        m_forced = false;
        const QString site = address();
        if (site != m_lastURL) {
            m_lastURL = site;
            m_audit.reset();
            m_psi = QJsonObject();
            m_gsc.reset();
            m_property.reset();
            m_auditAt = m_psiAt = m_gscAt = QDateTime();
            m_auditError.reset();
            m_psiError.reset();
            m_gscError.reset();
            note();
        }
        if (!site.isEmpty() && m_context.pageWanted && m_context.pageWanted()) {
            if (due(m_auditAt, auditEvery)) {
                auto auditing = refreshAudit(site);
                co_await std::move(auditing);
                if (!self || cancel.isCancelled())
                    co_return;
            }
            if (due(m_psiAt, googleEvery)) {
                auto asking = refreshPageSpeed(site, cancel);
                co_await std::move(asking);
                if (!self || cancel.isCancelled())
                    co_return;
            }
            if (m_tokens && hasClient() && due(m_gscAt, googleEvery)) {
                auto asking = refreshSearchConsole(site, cancel);
                co_await std::move(asking);
                if (!self || cancel.isCancelled())
                    co_return;
            }
        }
        const double next = std::min({secondsUntil(m_auditAt, auditEvery), secondsUntil(m_psiAt, googleEvery), secondsUntil(m_gscAt, googleEvery)});
        m_lastWait = std::clamp(next, shortestWait, longestWait);
        const std::function<bool()> done = [this, self] { return !self || m_forced || address() != m_lastURL; };
        auto sleeping = m_wake.sleepUntil(m_lastWait, done, cancel);
        co_await std::move(sleeping);
    }
}

QCoro::Task<> SiteFeed::refreshAudit(QString site)
{
    const QPointer<SiteFeed> self(this);
    m_auditAt = Timing::now();
    auto auditing = SiteAudit::run(site, m_seams.audit);
    const std::optional<QJsonObject> found = co_await std::move(auditing);
    if (!self || site != m_lastURL)
        co_return; // the site changed meanwhile: the answer is about another one
    if (found) {
        m_audit = found;
        m_auditError.reset();
        m_updatedAt = Timing::now();
    } else {
        m_auditError = QStringLiteral("The site did not answer.");
    }
    note();
}

QCoro::Task<> SiteFeed::refreshPageSpeed(QString site, CancelToken cancel)
{
    const QPointer<SiteFeed> self(this);
    m_psiAt = Timing::now();
    m_psiError.reset();
    note();
    QJsonObject result;
    for (const QString &strategy : {QStringLiteral("mobile"), QStringLiteral("desktop")}) {
        const QString key = pageSpeedKey().trimmed();
        QUrl url = FeedHosts::endpoint(base(FeedHosts::googleAPIs), QStringLiteral("/pagespeedonline/v5/runPagespeed"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("url"), site);
        query.addQueryItem(QStringLiteral("strategy"), strategy);
        for (const char *category : {"PERFORMANCE", "SEO", "ACCESSIBILITY", "BEST_PRACTICES"})
            query.addQueryItem(QStringLiteral("category"), QLatin1String(category));
        if (!key.isEmpty())
            query.addQueryItem(QStringLiteral("key"), key);
        url.setQuery(query);
        FeedHttp::Request request{.url = url, .timeout = pageSpeedTimeout, .cap = pageSpeedCap};
        if (key.isEmpty() && m_tokens) {
            try {
                auto asking = accessToken(cancel);
                const QString token = co_await std::move(asking);
                request.headers.append(std::pair<QByteArray, QByteArray>("Authorization", "Bearer " + token.toUtf8()));
            } catch (const CancelledError &) {
                co_return;
            } catch (...) {
                // without the header, on the shared allowance
            }
            if (!self || cancel.isCancelled())
                co_return;
        }
        auto sending = attempt(request, cancel);
        const Attempt sent = co_await std::move(sending);
        if (!self || cancel.isCancelled())
            co_return;
        const std::optional<FeedHttp::Reply> &reply = sent.reply;
        if (!reply) {
            m_psiError = QStringLiteral("PageSpeed Insights: ") + sent.failure;
            note();
            co_return;
        }
        if (reply->cut) {
            m_psiError = QStringLiteral("PageSpeed Insights' answer was larger than 32 MiB.");
            note();
            co_return;
        }
        const QJsonDocument document = QJsonDocument::fromJson(reply->body);
        if (reply->status == 200 && document.isObject()) {
            result.insert(strategy, SiteAudit::pageSpeed(document.object()));
            continue;
        }
        if (reply->status == 429) {
            m_psiError = QStringLiteral("PageSpeed Insights: no requests left today")
                         + (key.isEmpty() ? QStringLiteral(". Add your own PageSpeed key.") : QStringLiteral("."));
            if (key.isEmpty())
                m_psiAt = Timing::now().addSecs(-qint64(quotaBackdate));
        } else {
            const std::optional<QString> message = SiteAudit::googleError(reply->body);
            m_psiError = QStringLiteral("PageSpeed Insights answered ") + QString::number(reply->status)
                         + (message ? QStringLiteral(": ") + *message : QString());
        }
        note();
        co_return;
    }
    m_psi = result;
    m_psiError.reset();
    m_updatedAt = Timing::now();
    note();
}

QCoro::Task<QJsonObject> SiteFeed::searchConsoleResult(QString site, CancelToken cancel)
{
    const QPointer<SiteFeed> self(this);
    const QUrl apis = base(FeedHosts::googleAPIs);
    if (!m_property) {
        auto listing = api("GET", FeedHosts::endpoint(apis, QStringLiteral("/webmasters/v3/sites")), std::nullopt, false, cancel);
        const QByteArray body = co_await std::move(listing);
        if (!self)
            throw CancelledError();
        const QJsonDocument document = QJsonDocument::fromJson(body);
        QStringList properties;
        for (const QJsonValue &entry : document.object().value(QLatin1String("siteEntry")).toArray()) {
            const QJsonObject object = entry.toObject();
            const QJsonValue url = object.value(QLatin1String("siteUrl"));
            if (url.isString() && object.value(QLatin1String("permissionLevel")).toString() != u"siteUnverifiedUser")
                properties.append(url.toString());
        }
        const std::optional<QString> chosen = SiteAudit::matchProperty(site, properties);
        if (!chosen)
            throw Failure{Failure::Kind::noProperty};
        m_property = chosen;
        note();
    }
    // Set the encoded path as it stands: QUrl would decode %2D and %2E back to "-" and ".".
    QUrl query = apis;
    QString basePath = query.path(QUrl::FullyEncoded);
    while (basePath.endsWith(QLatin1Char('/')))
        basePath.chop(1);
    query.setPath(basePath + QStringLiteral("/webmasters/v3/sites/") + escapedProperty(*m_property) + QStringLiteral("/searchAnalytics/query"),
                  QUrl::StrictMode);
    const QDateTime end = Timing::now().toLocalTime().addDays(-1);
    const QDateTime start = end.addDays(-27);
    const QDateTime previousEnd = start.addDays(-1);
    const QDateTime previousStart = previousEnd.addDays(-27);
    const auto ask = [&](const QDateTime &from, const QDateTime &to, const QStringList &dimensions, int limit) {
        const QJsonObject body{{QStringLiteral("startDate"), SiteAudit::day(from)},
                               {QStringLiteral("endDate"), SiteAudit::day(to)},
                               {QStringLiteral("dimensions"), QJsonArray::fromStringList(dimensions)},
                               {QStringLiteral("rowLimit"), limit},
                               {QStringLiteral("dataState"), QStringLiteral("all")}};
        return api("POST", query, QJsonDocument(body).toJson(QJsonDocument::Compact), false, cancel);
    };
    auto byDay = ask(start, end, {QStringLiteral("date")}, 40);
    const QList<SiteAudit::Row> days = SiteAudit::rows(co_await std::move(byDay));
    auto totalAsk = ask(start, end, {}, 1);
    const QList<SiteAudit::Row> total = SiteAudit::rows(co_await std::move(totalAsk));
    auto previousAsk = ask(previousStart, previousEnd, {}, 1);
    const QList<SiteAudit::Row> previous = SiteAudit::rows(co_await std::move(previousAsk));
    auto byQuery = ask(start, end, {QStringLiteral("query")}, 6);
    const QList<SiteAudit::Row> queries = SiteAudit::rows(co_await std::move(byQuery));
    const auto first = [](const QList<SiteAudit::Row> &rows) { return rows.isEmpty() ? std::nullopt : std::optional(rows.first()); };
    co_return SiteAudit::searchConsole(days, first(total), first(previous), queries, start, end);
}

QCoro::Task<> SiteFeed::refreshSearchConsole(QString site, CancelToken cancel)
{
    const QPointer<SiteFeed> self(this);
    m_gscAt = Timing::now();
    OptionalText failure;
    try {
        auto reading = searchConsoleResult(site, cancel);
        QJsonObject found = co_await std::move(reading);
        if (!self)
            co_return;
        m_gsc = std::move(found);
        m_gscError.reset();
        m_updatedAt = Timing::now();
        note();
        co_return;
    } catch (const Failure &error) {
        switch (error.kind) {
        case Failure::Kind::noProperty:
            failure = QStringLiteral("None of your Search Console properties covers this URL. Add the site at ")
                      + base(FeedHosts::searchConsoleWeb).toString() + QLatin1Char('.');
            if (self)
                m_gscAt = Timing::now().addSecs(-qint64(noPropertyBackdate));
            break;
        case Failure::Kind::revoked:
            failure = QStringLiteral("Google no longer accepts Quillmor's access. Connect again.");
            break;
        case Failure::Kind::http:
            failure = QStringLiteral("Search Console answered ") + QString::number(error.status)
                      + (error.message ? QStringLiteral(": ") + *error.message : QString());
            break;
        }
    } catch (const HttpTransportError &error) {
        failure = QStringLiteral("Search Console: ") + error.text();
    } catch (const CancelledError &) {
        co_return;
    }
    if (!self || cancel.isCancelled())
        co_return;
    m_gscError = failure;
    note();
}
