// The tado side of the climate feed: the access token and the calls that use it, the
// budget, reading the zone, the device-code sign-in and the bar's heat actions.
#include "feeds/climate/ClimateFeed.h"

#include "feeds/FeedHosts.h"
#include "feeds/climate/ClimateJson.h"
#include "feeds/FeedWaits.h"
#include "foundation/Json.h"
#include "foundation/Timing.h"
#include "foundation/WireLog.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>

namespace {
const QString kConnectTado = QStringLiteral("Connect tado under Apps → Climate.");
const QString kTadoExpired = QStringLiteral("tado's sign-in has expired. Connect again under Apps → Climate.");
const QString kCodeExpired = QStringLiteral("The tado code expired before it was approved. Press Connect again.");
constexpr qint64 kLongestReset = 10LL * 366 * 86400;

QString tadoZonePath(qint64 home, qint64 zone, const QString &rest)
{
    return QStringLiteral("/homes/") + QString::number(home) + QStringLiteral("/zones/") + QString::number(zone) + rest;
}

// Seconds of the boot clock (which runs on while suspended), as the waits count them.
double climateBootSeconds()
{
    return double(Timing::bootTimeMs()) / 1000.0 / std::max(Timing::scale(), 1e-9);
}
} // namespace

// ---- Access and calls

QCoro::Task<QString> ClimateFeed::tadoAccess(CancelToken cancel)
{
    const QPointer<ClimateFeed> self(this);
    for (;;) {
        if (!m_tado)
            throw TadoError{kConnectTado};
        if (m_tado->expiresAt - nowSeconds() > tadoMargin)
            co_return QString(m_tado->access); // a copy: the promise moves from what it is given
        if (m_tadoRenewal.running) {
            // tado rotates refresh tokens: a second renewal would be refused. Wait for this one.
            auto waiting = m_tadoRenewed.sleepUntil(requestTimeout * 3, [this] { return !m_tadoRenewal.running; }, cancel);
            co_await std::move(waiting);
            if (!self || cancel.isCancelled())
                throw CancelledError();
            if (m_tadoRenewal.running)
                continue;
            if (m_tadoRenewal.refused)
                throw *m_tadoRenewal.refused;
            if (m_tadoRenewal.transport)
                throw *m_tadoRenewal.transport;
            continue;
        }
        const quint64 generation = m_tadoGeneration;
        const QString sent = m_tado->refresh;
        m_tadoRenewal = Renewal{true, {}, {}};
        std::optional<Answer> answer;
        try {
            auto posting = post(FeedHosts::endpoint(m_tadoAuth, QStringLiteral("/oauth2/token")),
                                {{QStringLiteral("client_id"), tadoClientID},
                                 {QStringLiteral("grant_type"), QStringLiteral("refresh_token")},
                                 {QStringLiteral("refresh_token"), sent}},
                                cancel);
            answer = co_await std::move(posting);
        } catch (const Transport &failure) {
            m_tadoRenewal = Renewal{false, {}, failure};
            m_tadoRenewed.signal();
            throw;
        } catch (const CancelledError &) {
            if (self) {
                m_tadoRenewal = Renewal{}; // the waiters renew themselves
                m_tadoRenewed.signal();
            }
            throw;
        }
        if (generation != m_tadoGeneration) {
            // A sign-in or a disconnect came meanwhile: this answer is about tokens no longer held.
            m_tadoRenewal = Renewal{};
            m_tadoRenewed.signal();
            continue;
        }
        if (answer->status == 400 || answer->status == 401) {
            if (m_tado && m_tado->refresh == sent) {
                setTado(std::nullopt, true);
                m_heating.reset();
                WireLog::shared().event(QStringLiteral("tado: refresh refused (%1); disconnected").arg(answer->status));
                Q_EMIT changed();
            }
            const TadoError refused{kTadoExpired};
            m_tadoRenewal = Renewal{false, refused, {}};
            m_tadoRenewed.signal();
            throw refused;
        }
        const QJsonObject object = objectOf(*answer);
        const std::optional<QString> access = ClimateJson::text(object, QLatin1String("access_token"));
        if (answer->status != 200 || !access || !m_tado) {
            const TadoError failed{QStringLiteral("tado's sign-in answered %1.").arg(answer->status)};
            m_tadoRenewal = Renewal{false, failed, {}};
            m_tadoRenewed.signal();
            throw failed;
        }
        TadoTokens renewed = *m_tado;
        renewed.access = *access;
        renewed.refresh = ClimateJson::text(object, QLatin1String("refresh_token")).value_or(m_tado->refresh);
        renewed.expiresAt = expiryFrom(object.value(QLatin1String("expires_in")), tadoLifetime);
        setTado(renewed, false);
        m_tadoRenewal = Renewal{};
        m_tadoRenewed.signal();
        co_return *access;
    }
}

QCoro::Task<std::optional<QJsonValue>> ClimateFeed::tadoJSON(QByteArray method, QString path, std::optional<QJsonObject> body,
                                                              CancelToken cancel)
{
    auto accessing = tadoAccess(cancel);
    const QString access = co_await std::move(accessing);
    const std::optional<QByteArray> bytes = body ? std::optional<QByteArray>(QJsonDocument(*body).toJson(QJsonDocument::Compact))
                                                 : std::nullopt;
    const QUrl url = FeedHosts::endpoint(m_tadoAPI, QStringLiteral("/api/v2") + path);
    const QByteArray bearer = access.toUtf8();
    auto sending = send(url, method, bearer, bytes, cancel);
    const Answer answer = co_await std::move(sending);
    const QDateTime now = Timing::now();
    const std::optional<QString> header = answer.rateLimit ? std::optional<QString>(QString::fromLatin1(*answer.rateLimit)) : std::nullopt;
    if (const std::optional<Climate::RateLimit> budget = Climate::rateLimit(header)) {
        m_callsLeft = budget->remaining;
        m_callsReset = budget->resetIn ? OptionalTime(now.addSecs(std::clamp(*budget->resetIn, qint64(0), kLongestReset))) : std::nullopt;
        Q_EMIT changed();
    }
    const int status = answer.status;
    if (status >= 200 && status <= 299) {
        if (answer.body.isEmpty())
            co_return std::nullopt;
        co_return jsonOf(answer);
    }
    if (status == 429) {
        m_callsLeft = 0;
        m_tadoRetryAt = m_callsReset.value_or(now.addSecs(10800));
        Q_EMIT changed();
        throw TadoError{QStringLiteral("tado's daily limit is used up. Quillmor waits until it resets.")};
    }
    if (status == 401) {
        if (m_tado) {
            TadoTokens marked = *m_tado;
            marked.expiresAt = 0;
            setTado(marked, false);
        }
        throw TadoError{QStringLiteral("tado refused the sign-in. Quillmor tries again later.")};
    }
    throw TadoError{QStringLiteral("tado answered %1. Quillmor tries again later.").arg(status)};
}

// ---- Reading the zone

QCoro::Task<std::pair<qint64, qint64>> ClimateFeed::tadoHomeZone(CancelToken cancel)
{
    if (m_tado && m_tado->home && m_tado->zone)
        co_return std::pair<qint64, qint64>(*m_tado->home, *m_tado->zone);
    const quint64 generation = m_tadoGeneration;
    auto askingMe = tadoJSON("GET", QStringLiteral("/me"), std::nullopt, cancel);
    const std::optional<QJsonValue> me = co_await std::move(askingMe);
    const QJsonValue homes = me ? me->toObject().value(QLatin1String("homes")) : QJsonValue();
    const QJsonObject first = homes.isArray() && !homes.toArray().isEmpty() ? homes.toArray().first().toObject() : QJsonObject();
    const QJsonValue id = first.value(QLatin1String("id"));
    const std::optional<qint64> home = id.isDouble() ? Json::toInt64(id) : std::nullopt;
    if (!home)
        throw TadoError{QStringLiteral("Your tado account has no home.")};
    auto askingZones = tadoJSON("GET", QStringLiteral("/homes/") + QString::number(*home) + QStringLiteral("/zones"), std::nullopt, cancel);
    const std::optional<QJsonValue> zones = co_await std::move(askingZones);
    const std::optional<std::pair<qint64, QString>> zone = Climate::heatingZone(zones ? zones->toArray() : QJsonArray());
    if (!zone)
        throw TadoError{QStringLiteral("Your tado home has no heating zone.")};
    if (m_tado && generation == m_tadoGeneration) {
        TadoTokens found = *m_tado;
        found.home = *home;
        found.zone = zone->first;
        found.homeName = ClimateJson::text(first, QLatin1String("name"));
        setTado(found, false);
    }
    co_return std::pair<qint64, qint64>(*home, zone->first);
}

QCoro::Task<> ClimateFeed::refreshTado(CancelToken cancel)
{
    const QPointer<ClimateFeed> self(this);
    try {
        auto finding = tadoHomeZone(cancel);
        const auto [home, zone] = co_await std::move(finding);
        auto reading = tadoJSON("GET", tadoZonePath(home, zone, QStringLiteral("/state")), std::nullopt, cancel);
        const std::optional<QJsonValue> state = co_await std::move(reading);
        const QDateTime now = Timing::now();
        const std::optional<Climate::Heating> heating = Climate::heating(state ? state->toObject() : QJsonObject(), now);
        if (!heating)
            throw TadoError{QStringLiteral("tado's answer had no heating state.")};
        m_heating = heating;
        m_heatingAt = now;
        m_tadoError.reset();
        m_updatedAt = now;
        scheduleTadoRead();
        Q_EMIT changed();
    } catch (const TadoError &failure) {
        m_tadoError = failure.message;
        m_tadoDue = Timing::now().addSecs(1800);
        Q_EMIT changed();
    } catch (const Transport &failure) {
        m_tadoError = QStringLiteral("tado: ") + failure.text;
        m_tadoDue = Timing::now().addSecs(600);
        Q_EMIT changed();
    } catch (const CancelledError &) {
    }
}

QDateTime ClimateFeed::nextTadoRead(const std::optional<Climate::Heating> &heating, const std::optional<qint64> &callsLeft,
                                    const std::optional<QDateTime> &callsReset, const QDateTime &now)
{
    QDateTime due = now.addSecs(1800);
    std::optional<QDateTime> change;
    const auto consider = [&change, &now](const std::optional<QDateTime> &at) {
        if (at && *at > now && (!change || *at < *change))
            change = at;
    };
    if (heating) {
        if (heating->manual && !heating->untilSchedule)
            consider(heating->manualEnds);
        consider(heating->nextAt);
    }
    if (change)
        due = std::min(due, std::max(change->addSecs(60), now.addSecs(600)));
    if (callsLeft) {
        if (*callsLeft <= 5)
            due = std::max(due, callsReset.value_or(now.addSecs(10800)));
        else if (*callsLeft <= 19)
            due = std::max(due, now.addSecs(3600));
    }
    return due;
}

void ClimateFeed::scheduleTadoRead()
{
    m_tadoDue = nextTadoRead(m_heating, m_callsLeft, m_callsReset, Timing::now());
}

// ---- Sign-in

void ClimateFeed::connectTado()
{
    if (m_tadoConnecting)
        return;
    const CancelToken cancel = m_tadoConnectTask.restart();
    ++m_tadoAttempt;
    m_tadoError.reset();
    m_tadoConnecting = true;
    Q_EMIT changed();
    signInTado(cancel);
}

void ClimateFeed::cancelTadoConnect()
{
    m_tadoConnectTask.cancel();
    ++m_tadoAttempt;
    m_tadoConnecting = false;
    m_tadoUserCode.reset();
    m_tadoLink.reset();
    Q_EMIT changed();
}

void ClimateFeed::disconnectTado()
{
    setTado(std::nullopt, true);
    m_heating.reset();
    m_heatingAt.reset();
    m_callsLeft.reset();
    m_tadoError.reset();
    WireLog::shared().event(QStringLiteral("tado: disconnected"));
    Q_EMIT changed();
}

QCoro::Task<> ClimateFeed::signInTado(CancelToken cancel)
{
    const QPointer<ClimateFeed> self(this);
    const quint64 attempt = m_tadoAttempt;
    try {
        auto asking = post(FeedHosts::endpoint(m_tadoAuth, QStringLiteral("/oauth2/device_authorize")),
                           {{QStringLiteral("client_id"), tadoClientID}, {QStringLiteral("scope"), QStringLiteral("offline_access")}}, cancel);
        const Answer started = co_await std::move(asking);
        if (cancel.isCancelled())
            throw CancelledError();
        const QJsonObject device = objectOf(started);
        const std::optional<QString> code = ClimateJson::text(device, QLatin1String("device_code"));
        const QUrl link(ClimateJson::text(device, QLatin1String("verification_uri_complete")).value_or(QString()), QUrl::StrictMode);
        const QString host = link.host().toLower();
        const bool onDomain = link.isValid() && link.scheme() == QLatin1String("https") && !m_tadoDomain.isEmpty()
                              && (host == m_tadoDomain || host.endsWith(QLatin1Char('.') + m_tadoDomain));
        if (started.status != 200 || !code || !onDomain) {
            m_tadoError = QStringLiteral("tado did not start the sign-in (%1).").arg(started.status);
        } else {
            m_tadoUserCode = ClimateJson::text(device, QLatin1String("user_code"));
            m_tadoLink = link;
            Q_EMIT changed();
            openUrl(link);
            const std::optional<double> interval = ClimateJson::number(device, QLatin1String("interval"));
            const std::optional<double> expiresIn = ClimateJson::number(device, QLatin1String("expires_in"));
            m_tadoPollInterval = interval ? std::max(*interval, 5.0) : 5.0;
            const double lifetime = expiresIn ? std::min(*expiresIn, 900.0) : 300.0;
            const double deadline = climateBootSeconds() + lifetime;
            std::optional<QString> outcome;
            if (lifetime <= 0)
                outcome = kCodeExpired;
            while (!outcome) {
                auto waiting = FeedWaits::pause(m_tadoPollInterval, cancel);
                co_await std::move(waiting);
                if (!self || cancel.isCancelled())
                    throw CancelledError();
                auto polling = post(FeedHosts::endpoint(m_tadoAuth, QStringLiteral("/oauth2/token")),
                                    {{QStringLiteral("client_id"), tadoClientID},
                                     {QStringLiteral("device_code"), *code},
                                     {QStringLiteral("grant_type"), QStringLiteral("urn:ietf:params:oauth:grant-type:device_code")}},
                                    cancel);
                const Answer answer = co_await std::move(polling);
                if (cancel.isCancelled())
                    throw CancelledError();
                const QJsonObject object = objectOf(answer);
                const std::optional<QString> access = ClimateJson::text(object, QLatin1String("access_token"));
                const std::optional<QString> refresh = ClimateJson::text(object, QLatin1String("refresh_token"));
                if (answer.status == 200 && access && refresh) {
                    setTado(TadoTokens{*access, *refresh, expiryFrom(object.value(QLatin1String("expires_in")), tadoLifetime), {}, {}, {}}, true);
                    m_heating.reset();
                    m_tadoDue = QDateTime();
                    m_tadoRetryAt = QDateTime();
                    WireLog::shared().event(QStringLiteral("tado: connected"));
                    try {
                        auto finding = tadoHomeZone(cancel);
                        co_await std::move(finding);
                    } catch (const TadoError &) {
                    } catch (const Transport &) {
                    } // the next read looks again
                    if (!self)
                        co_return;
                    m_forced = true;
                    m_wake.signal();
                    break;
                }
                const QString error = ClimateJson::text(object, QLatin1String("error")).value_or(QString());
                const bool beforeDeadline = climateBootSeconds() < deadline;
                if (error == QLatin1String("authorization_pending")) {
                    if (!beforeDeadline)
                        outcome = kCodeExpired;
                } else if (error == QLatin1String("slow_down")) {
                    m_tadoPollInterval += 5;
                    if (!beforeDeadline)
                        outcome = kCodeExpired;
                } else if (error == QLatin1String("access_denied")) {
                    outcome = QStringLiteral("You did not allow Quillmor to use your tado account.");
                } else if (error == QLatin1String("expired_token")) {
                    outcome = kCodeExpired;
                } else {
                    outcome = QStringLiteral("tado refused the sign-in (%1).").arg(answer.status);
                }
            }
            if (outcome)
                m_tadoError = outcome;
        }
    } catch (const Transport &failure) {
        if (self)
            m_tadoError = QStringLiteral("Connecting failed: ") + failure.text;
    } catch (const TadoError &failure) {
        if (self)
            m_tadoError = QStringLiteral("Connecting failed: ") + failure.message;
    } catch (const CancelledError &) {
    }
    if (!self)
        co_return;
    if (attempt == m_tadoAttempt) {
        m_tadoConnecting = false;
        m_tadoUserCode.reset();
        m_tadoLink.reset();
    }
    Q_EMIT changed();
}

// ---- Control from the bar

QString ClimateFeed::degrees(double celsius)
{
    if (std::isfinite(celsius) && celsius == std::floor(celsius) && std::abs(celsius) < 1e15)
        return QString::number(qint64(celsius)) + QStringLiteral("°");
    return QString::number(celsius, 'f', 1) + QStringLiteral("°");
}

QCoro::Task<std::optional<std::optional<QJsonValue>>> ClimateFeed::overlayCall(QString pending, QByteArray method,
                                                                              std::optional<QJsonObject> body)
{
    const QPointer<ClimateFeed> self(this);
    const CancelToken cancel;
    m_pending = pending;
    m_actionError.reset();
    Q_EMIT changed();
    try {
        auto finding = tadoHomeZone(cancel);
        const auto [home, zone] = co_await std::move(finding);
        auto calling = tadoJSON(method, tadoZonePath(home, zone, QStringLiteral("/overlay")), body, cancel);
        const std::optional<QJsonValue> answer = co_await std::move(calling);
        co_return std::optional<std::optional<QJsonValue>>(answer);
    } catch (const TadoError &failure) {
        m_actionError = failure.message;
    } catch (const Transport &failure) {
        m_actionError = QStringLiteral("tado: ") + failure.text;
    } catch (const CancelledError &) {
    }
    co_return std::nullopt;
}

QCoro::Task<> ClimateFeed::heat(double celsius, std::optional<qint64> minutes)
{
    if (!m_tado)
        co_return;
    const QPointer<ClimateFeed> self(this);
    auto calling = overlayCall(degrees(celsius), "PUT", Climate::overlayBody(celsius, minutes));
    const std::optional<std::optional<QJsonValue>> stored = co_await std::move(calling);
    if (!self)
        co_return;
    if (stored) {
        const QJsonObject termination = stored->value_or(QJsonValue()).toObject().value(QLatin1String("termination")).toObject();
        const QDateTime now = Timing::now();
        Climate::Heating next = m_heating.value_or(Climate::Heating{.on = true, .target = celsius, .manual = true, .online = true});
        next.on = true;
        next.target = celsius;
        next.manual = true;
        next.untilSchedule = !minutes;
        const std::optional<QDateTime> projected = Climate::date(ClimateJson::text(termination, QLatin1String("projectedExpiry")).value_or(QString()));
        next.manualEnds = projected ? projected : minutes ? OptionalTime(now.addSecs(*minutes * 60)) : std::nullopt;
        m_heating = next;
        m_tadoError.reset();
        WireLog::shared().event(QStringLiteral("tado: heating set to ") + QString::number(celsius, 'f', 1) + QStringLiteral(" °C from the bar"));
        scheduleTadoRead();
    }
    m_pending.reset();
    Q_EMIT changed();
}

QCoro::Task<> ClimateFeed::backToSchedule()
{
    if (!m_tado)
        co_return;
    const QPointer<ClimateFeed> self(this);
    auto calling = overlayCall(QStringLiteral("schedule"), "DELETE", std::nullopt);
    const std::optional<std::optional<QJsonValue>> removed = co_await std::move(calling);
    if (!self)
        co_return;
    if (removed) {
        if (m_heating) {
            m_heating->manual = false;
            m_heating->manualEnds.reset();
            m_heating->untilSchedule = false;
        }
        WireLog::shared().event(QStringLiteral("tado: back to the schedule from the bar"));
        m_tadoDue = Timing::now().addSecs(3);
        m_forced = true;
        m_wake.signal();
    }
    m_pending.reset();
    Q_EMIT changed();
}
