// The Netatmo side of the climate feed: the client id and secret, the browser sign-in and
// the pasted token, the access token and the calls that use it, the stations and the chart.
#include "feeds/climate/ClimateFeed.h"

#include "feeds/FeedHosts.h"
#include "feeds/climate/ClimateJson.h"
#include "feeds/OAuthCallback.h"
#include "foundation/Store.h"
#include "foundation/TextTrim.h"
#include "foundation/Timing.h"
#include "foundation/WireLog.h"

#include <QJsonArray>
#include <QUrlQuery>

#include <algorithm>

namespace {
const QString kConnectNetatmo = QStringLiteral("Connect Netatmo under Apps → Climate.");
const QString kNetatmoExpired = QStringLiteral("Netatmo's access has expired. Connect again under Apps → Climate.");
const QString kNetatmoRedirect = QStringLiteral("/netatmo/callback");
const QString kNetatmoScope = QStringLiteral("read_station");

// Spaces, tabs and line breaks off both ends.
QString netatmoTrimmed(const QString &text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && blank(text.at(begin)))
        ++begin;
    while (end > begin && blank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}
} // namespace

// ---- The client

bool ClimateFeed::netatmoHasClient() const
{
    return !TextTrim::spacesAndTabs(m_netatmoClientID).isEmpty() && !TextTrim::spacesAndTabs(m_netatmoClientSecret).isEmpty();
}

QString ClimateFeed::trimmedClientID() const
{
    return netatmoTrimmed(m_netatmoClientID);
}

QString ClimateFeed::trimmedClientSecret() const
{
    return netatmoTrimmed(m_netatmoClientSecret);
}

void ClimateFeed::setNetatmoClientID(const QString &value)
{
    m_netatmoClientID = value;
    store().saveSecret(netatmoTrimmed(value), netatmoClientIDName, true);
    Q_EMIT changed();
}

void ClimateFeed::setNetatmoClientSecret(const QString &value)
{
    m_netatmoClientSecret = value;
    store().saveSecret(netatmoTrimmed(value), netatmoClientSecretName, true);
    Q_EMIT changed();
}

// ---- Signing in and out

void ClimateFeed::connectNetatmo()
{
    if (!netatmoHasClient() || m_netatmoConnecting)
        return;
    const CancelToken cancel = m_netatmoConnectTask.restart();
    ++m_netatmoAttempt;
    m_netatmoError.reset();
    m_netatmoConnecting = true;
    Q_EMIT changed();
    signInNetatmo(cancel);
}

void ClimateFeed::cancelNetatmoConnect()
{
    m_netatmoConnectTask.cancel();
    ++m_netatmoAttempt;
    if (m_callback) {
        m_callback->finish();
        m_callback->deleteLater();
    }
    m_callback.clear();
    m_netatmoConnecting = false;
    Q_EMIT changed();
}

QCoro::Task<> ClimateFeed::signInNetatmo(CancelToken cancel)
{
    const QPointer<ClimateFeed> self(this);
    const quint64 attempt = m_netatmoAttempt;
    const QString state = OAuthCallback::randomState();
    QPointer<OAuthCallback> callback = new OAuthCallback(state, OAuthCallback::Spec::netatmo(), this);
    m_callback = callback;
    const std::optional<quint16> port = callback->start();
    if (!port) {
        m_netatmoError = QStringLiteral("Could not open the callback on this computer.");
    } else {
        const QString redirect = QStringLiteral("http://localhost:") + QString::number(*port) + kNetatmoRedirect;
        QUrl authorize = FeedHosts::endpoint(m_netatmoAPI, QStringLiteral("/oauth2/authorize"));
        authorize.setQuery(QString::fromLatin1(FormEncoding::encode({{QStringLiteral("client_id"), trimmedClientID()},
                                                                     {QStringLiteral("redirect_uri"), redirect},
                                                                     {QStringLiteral("scope"), kNetatmoScope},
                                                                     {QStringLiteral("state"), state}})),
                           QUrl::StrictMode);
        openUrl(authorize);
        auto waiting = callback->wait(callbackWait);
        const std::optional<OAuthCallback::Result> result = co_await std::move(waiting);
        if (!self)
            co_return;
        if (cancel.isCancelled()) {
            // ends without a message
        } else if (!result) {
            m_netatmoError = QStringLiteral("No answer from Netatmo within ten minutes. Press Connect again.");
        } else if (result->kind == OAuthCallback::Result::Kind::failure) {
            m_netatmoError = result->message;
        } else {
            try {
                auto exchanging = post(FeedHosts::endpoint(m_netatmoAPI, QStringLiteral("/oauth2/token")),
                                       {{QStringLiteral("grant_type"), QStringLiteral("authorization_code")},
                                        {QStringLiteral("code"), result->code},
                                        {QStringLiteral("redirect_uri"), redirect},
                                        {QStringLiteral("scope"), kNetatmoScope},
                                        {QStringLiteral("client_id"), trimmedClientID()},
                                        {QStringLiteral("client_secret"), trimmedClientSecret()}},
                                       cancel);
                const Answer answer = co_await std::move(exchanging);
                const QJsonObject object = objectOf(answer);
                const std::optional<QString> access = ClimateJson::text(object, QLatin1String("access_token"));
                const std::optional<QString> refresh = ClimateJson::text(object, QLatin1String("refresh_token"));
                if (answer.status == 200 && access && refresh) {
                    setNetatmo(NetatmoTokens{*access, *refresh, expiryFrom(object.value(QLatin1String("expires_in")), netatmoLifetime)}, true);
                    m_stationsDue = QDateTime();
                    m_chartDue = QDateTime();
                    WireLog::shared().event(QStringLiteral("netatmo: connected"));
                    m_forced = true;
                    m_wake.signal();
                } else {
                    m_netatmoError = QStringLiteral("Netatmo refused the connection (%1). Check the Client ID and secret, and leave the "
                                                    "app's Redirect URI empty.")
                                         .arg(answer.status);
                }
            } catch (const Transport &failure) {
                if (self)
                    m_netatmoError = QStringLiteral("Connecting failed: ") + failure.text;
            } catch (const CancelledError &error) {
                if (self)
                    m_netatmoError = QStringLiteral("Connecting failed: ") + QString::fromLatin1(error.what());
            }
        }
    }
    if (!self)
        co_return;
    if (attempt == m_netatmoAttempt) {
        m_netatmoConnecting = false;
        if (m_callback) {
            m_callback->finish();
            m_callback->deleteLater();
        }
        m_callback.clear();
    } else if (callback) {
        callback->deleteLater();
    }
    Q_EMIT changed();
}

void ClimateFeed::useNetatmoRefreshToken(const QString &token)
{
    const QString refresh = netatmoTrimmed(token);
    if (refresh.isEmpty())
        return;
    setNetatmo(NetatmoTokens{QString(), refresh, 0}, true);
    m_netatmoError.reset();
    m_stationsDue = QDateTime();
    m_chartDue = QDateTime();
    Q_EMIT changed();
    m_forced = true;
    m_wake.signal();
}

void ClimateFeed::disconnectNetatmo()
{
    setNetatmo(std::nullopt, true);
    m_modules.clear();
    m_chart.clear();
    m_stationName.reset();
    m_netatmoError.reset();
    WireLog::shared().event(QStringLiteral("netatmo: disconnected"));
    Q_EMIT changed();
}

// ---- Access and calls

QCoro::Task<QString> ClimateFeed::netatmoAccess(CancelToken cancel)
{
    const QPointer<ClimateFeed> self(this);
    for (;;) {
        if (!m_netatmo)
            throw TadoError{kConnectNetatmo};
        if (m_netatmo->expiresAt - nowSeconds() > netatmoMargin)
            co_return QString(m_netatmo->access); // a copy: the promise moves from what it is given
        if (m_netatmoRenewal.running) {
            auto waiting = m_netatmoRenewed.sleepUntil(requestTimeout * 3, [this] { return !m_netatmoRenewal.running; }, cancel);
            co_await std::move(waiting);
            if (!self || cancel.isCancelled())
                throw CancelledError();
            if (m_netatmoRenewal.running)
                continue;
            if (m_netatmoRenewal.refused)
                throw *m_netatmoRenewal.refused;
            if (m_netatmoRenewal.transport)
                throw *m_netatmoRenewal.transport;
            continue;
        }
        const quint64 generation = m_netatmoGeneration;
        const QString sent = m_netatmo->refresh;
        m_netatmoRenewal = Renewal{true, {}, {}};
        std::optional<Answer> answer;
        try {
            auto posting = post(FeedHosts::endpoint(m_netatmoAPI, QStringLiteral("/oauth2/token")),
                                {{QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                 {QStringLiteral("refresh_token"), sent},
                                 {QStringLiteral("client_id"), trimmedClientID()},
                                 {QStringLiteral("client_secret"), trimmedClientSecret()}},
                                cancel);
            answer = co_await std::move(posting);
        } catch (const Transport &failure) {
            m_netatmoRenewal = Renewal{false, {}, failure};
            m_netatmoRenewed.signal();
            throw;
        } catch (const CancelledError &) {
            if (self) {
                m_netatmoRenewal = Renewal{};
                m_netatmoRenewed.signal();
            }
            throw;
        }
        if (generation != m_netatmoGeneration) {
            m_netatmoRenewal = Renewal{};
            m_netatmoRenewed.signal();
            continue;
        }
        if (answer->status == 400 || answer->status == 401) {
            if (m_netatmo && m_netatmo->refresh == sent) {
                setNetatmo(std::nullopt, true);
                m_modules.clear();
                m_chart.clear();
                WireLog::shared().event(QStringLiteral("netatmo: refresh refused (%1); disconnected").arg(answer->status));
                Q_EMIT changed();
            }
            const TadoError refused{kNetatmoExpired};
            m_netatmoRenewal = Renewal{false, refused, {}};
            m_netatmoRenewed.signal();
            throw refused;
        }
        const QJsonObject object = objectOf(*answer);
        const std::optional<QString> access = ClimateJson::text(object, QLatin1String("access_token"));
        if (answer->status != 200 || !access || !m_netatmo) {
            const TadoError failed{QStringLiteral("Netatmo's sign-in answered %1.").arg(answer->status)};
            m_netatmoRenewal = Renewal{false, failed, {}};
            m_netatmoRenewed.signal();
            throw failed;
        }
        setNetatmo(NetatmoTokens{*access, ClimateJson::text(object, QLatin1String("refresh_token")).value_or(m_netatmo->refresh),
                                 expiryFrom(object.value(QLatin1String("expires_in")), netatmoLifetime)},
                   false);
        m_netatmoRenewal = Renewal{};
        m_netatmoRenewed.signal();
        co_return *access;
    }
}

QCoro::Task<QJsonObject> ClimateFeed::netatmoJSON(QString path, CancelToken cancel)
{
    auto accessing = netatmoAccess(cancel);
    const QString access = co_await std::move(accessing);
    QUrl url = m_netatmoAPI;
    QString base = url.path();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const qsizetype mark = path.indexOf(QLatin1Char('?'));
    url.setPath(base + (mark < 0 ? path : path.left(mark)));
    url.setQuery(mark < 0 ? QString() : path.mid(mark + 1), QUrl::StrictMode);
    auto sending = send(url, "GET", access.toUtf8(), std::nullopt, cancel);
    const Answer answer = co_await std::move(sending);
    switch (answer.status) {
    case 200:
        co_return objectOf(answer);
    case 401:
    case 403:
        if (m_netatmo) {
            NetatmoTokens marked = *m_netatmo;
            marked.expiresAt = 0;
            setNetatmo(marked, false);
        }
        throw TadoError{QStringLiteral("Netatmo refused the access. Quillmor tries again in a few minutes.")};
    case 429:
        throw TadoError{QStringLiteral("Netatmo asked Quillmor to slow down.")};
    default:
        throw TadoError{QStringLiteral("Netatmo answered %1.").arg(answer.status)};
    }
}

// ---- Stations and chart

QDateTime ClimateFeed::nextStationsRead(const std::optional<QDateTime> &latest, const QDateTime &now)
{
    const QDateTime next = latest.value_or(now).addSecs(630);
    if (next > now.addSecs(60))
        return std::min(next, now.addSecs(900));
    return now.addSecs(300);
}

QCoro::Task<> ClimateFeed::refreshStations(CancelToken cancel)
{
    const QPointer<ClimateFeed> self(this);
    try {
        auto asking = netatmoJSON(QStringLiteral("/api/getstationsdata"), cancel);
        const QJsonObject answer = co_await std::move(asking);
        const QDateTime now = Timing::now();
        m_modules = Climate::modules(answer);
        const QJsonArray devices = answer.value(QLatin1String("body")).toObject().value(QLatin1String("devices")).toArray();
        const QJsonObject first = devices.isEmpty() ? QJsonObject() : devices.first().toObject();
        std::optional<QString> name = ClimateJson::text(first, QLatin1String("station_name"));
        if (!name)
            name = ClimateJson::text(first, QLatin1String("home_name"));
        m_stationName = name ? OptionalText(Climate::roomName(*name)) : std::nullopt;
        if (m_modules.isEmpty())
            m_netatmoError = QStringLiteral("Your Netatmo account has no weather station.");
        else
            m_netatmoError.reset();
        m_updatedAt = now;
        std::optional<QDateTime> latest;
        for (const Climate::Module &module : std::as_const(m_modules)) {
            if (module.time && (!latest || *module.time > *latest))
                latest = module.time;
        }
        m_stationsDue = nextStationsRead(latest, now);
        Q_EMIT changed();
    } catch (const TadoError &failure) {
        m_netatmoError = failure.message;
        m_stationsDue = Timing::now().addSecs(600);
        Q_EMIT changed();
    } catch (const Transport &failure) {
        m_netatmoError = QStringLiteral("Netatmo: ") + failure.text;
        m_stationsDue = Timing::now().addSecs(600);
        Q_EMIT changed();
    } catch (const CancelledError &) {
    }
}

QCoro::Task<> ClimateFeed::refreshChart(CancelToken cancel)
{
    const QPointer<ClimateFeed> self(this);
    const QDateTime now = Timing::now();
    m_chartDue = now.addSecs(1800);
    const QDateTime since = now.addSecs(-86400);
    QHash<QString, QList<double>> series;
    const QList<Climate::Module> modules = m_modules;
    for (const Climate::Module &module : modules) {
        if (module.kind != Climate::Kind::indoor && module.kind != Climate::Kind::outdoor)
            continue;
        const QString key = Climate::kindName(module.kind);
        if (series.contains(key))
            continue;
        FormEncoding::Fields query{{QStringLiteral("device_id"), module.station},
                                   {QStringLiteral("scale"), QStringLiteral("30min")},
                                   {QStringLiteral("type"), QStringLiteral("temperature")},
                                   {QStringLiteral("optimize"), QStringLiteral("false")},
                                   {QStringLiteral("real_time"), QStringLiteral("true")},
                                   {QStringLiteral("date_begin"), QString::number(since.toSecsSinceEpoch())}};
        if (module.kind == Climate::Kind::outdoor)
            query.append({QStringLiteral("module_id"), module.id});
        try {
            auto asking = netatmoJSON(QStringLiteral("/api/getmeasure?") + QString::fromLatin1(FormEncoding::encode(query)), cancel);
            const QJsonObject answer = co_await std::move(asking);
            const QList<std::pair<QDateTime, double>> points = Climate::measure(answer);
            if (points.size() >= 2) {
                QList<double> values;
                for (const auto &point : points)
                    values.append(point.second);
                series.insert(key, values);
            }
        } catch (const TadoError &) {
        } catch (const Transport &) {
        } catch (const CancelledError &) {
            co_return;
        }
        if (!self || cancel.isCancelled())
            co_return;
    }
    if (!series.isEmpty()) {
        m_chart = series;
        m_chartFrom = since;
        Q_EMIT changed();
    }
}
