// The Connection page's card and glance line, made afresh from the feed's figures.
#include "feeds/connection/ConnectionFeed.h"

#include "foundation/Timing.h"

#include <QJsonArray>

namespace {

QJsonValue connectionOptional(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue connectionPing(const std::optional<Connection::Ping> &ping)
{
    if (!ping)
        return QJsonValue(QJsonValue::Null);
    return QJsonObject{{QStringLiteral("avg"), connectionOptional(ping->avg)},
                       {QStringLiteral("jitter"), connectionOptional(ping->jitter)},
                       {QStringLiteral("loss"), ping->loss()}};
}

Connection::Verdict connectionVerdictOf(const ConnectionFeed &feed)
{
    const bool wanDown = feed.router() && feed.router()->wanUp == false;
    return Connection::verdict(feed.wifi(), feed.wired(), feed.gateway(), feed.internet(), feed.services(), wanDown);
}

} // namespace

QJsonObject ConnectionFeed::snapshot() const
{
    QJsonObject card{{QStringLiteral("at"), Timing::now().toSecsSinceEpoch()}};
    if (!m_updatedAt) {
        card.insert(QStringLiteral("warming"), true);
        return card;
    }
    const Connection::Verdict verdict = connectionVerdictOf(*this);
    card.insert(QStringLiteral("verdict"), QJsonObject{{QStringLiteral("sky"), Connection::name(verdict.sky)},
                                                       {QStringLiteral("culprit"), verdict.culprit},
                                                       {QStringLiteral("headline"), verdict.headline},
                                                       {QStringLiteral("detail"), verdict.detail}});
    card.insert(QStringLiteral("wired"), m_wired);
    const Connection::Level wifiLevel = Connection::level(m_wifi);
    if (m_wifi) {
        card.insert(QStringLiteral("wifi"), QJsonObject{{QStringLiteral("rssi"), m_wifi->rssi},
                                                        {QStringLiteral("noise"), m_wifi->noise},
                                                        {QStringLiteral("snr"), m_wifi->snr()},
                                                        {QStringLiteral("rate"), m_wifi->rate},
                                                        {QStringLiteral("channel"), m_wifiChannel},
                                                        {QStringLiteral("band"), m_wifiBand},
                                                        {QStringLiteral("level"), Connection::name(wifiLevel)}});
    }
    card.insert(QStringLiteral("gateway"), connectionPing(m_gateway));
    card.insert(QStringLiteral("isp"), connectionPing(m_isp));
    card.insert(QStringLiteral("internet"), connectionPing(m_internet));

    Connection::Level services = Connection::Level::unknown;
    QJsonArray serviceList;
    for (const Connection::Service &service : m_services) {
        services = std::max(services, service.level());
        serviceList.append(QJsonObject{{QStringLiteral("name"), service.name},
                                       {QStringLiteral("ms"), connectionOptional(service.ms)},
                                       {QStringLiteral("level"), Connection::name(service.level())}});
    }
    const Connection::Level isp = m_isp ? Connection::level(m_isp, 40, 120, 20) : Connection::internetLevel(m_internet);
    card.insert(QStringLiteral("levels"),
                QJsonObject{{QStringLiteral("wifi"), Connection::name(m_wired ? Connection::Level::ok : wifiLevel)},
                            {QStringLiteral("router"), Connection::name(Connection::gatewayLevel(m_gateway))},
                            {QStringLiteral("isp"), Connection::name(isp)},
                            {QStringLiteral("internet"), Connection::name(Connection::internetLevel(m_internet))},
                            {QStringLiteral("services"), Connection::name(services)}});
    card.insert(QStringLiteral("services"), serviceList);

    QJsonArray gw;
    QJsonArray net;
    for (const Sample &sample : m_history) {
        gw.append(connectionOptional(sample.gw));
        net.append(connectionOptional(sample.net));
    }
    card.insert(QStringLiteral("history"), QJsonObject{{QStringLiteral("gw"), gw}, {QStringLiteral("net"), net}});

    if (m_router) {
        QJsonArray nodes;
        for (const Connection::Node &node : m_router->nodes)
            nodes.append(QJsonObject{{QStringLiteral("name"), node.name},
                                     {QStringLiteral("model"), node.model},
                                     {QStringLiteral("online"), node.online},
                                     {QStringLiteral("clients"), node.clients}});
        card.insert(QStringLiteral("router"),
                    QJsonObject{{QStringLiteral("model"), m_router->model},
                                {QStringLiteral("firmware"), m_router->firmware},
                                {QStringLiteral("wanUp"), m_router->wanUp ? QJsonValue(*m_router->wanUp) : QJsonValue(QJsonValue::Null)},
                                {QStringLiteral("cpu"), connectionOptional(m_router->cpu)},
                                {QStringLiteral("memory"), connectionOptional(m_router->memory)},
                                {QStringLiteral("wired"), m_router->wired},
                                {QStringLiteral("wireless"), m_router->wireless},
                                {QStringLiteral("nodes"), nodes}});
    }
    card.insert(QStringLiteral("routerLogin"), hasRouterLogin());
    if (m_routerError)
        card.insert(QStringLiteral("routerError"), *m_routerError);
    return card;
}

std::optional<Feed::HomeLine> ConnectionFeed::homeLine() const
{
    if (!m_updatedAt)
        return std::nullopt;
    const Connection::Verdict verdict = connectionVerdictOf(*this);
    QString tone;
    switch (verdict.sky) {
    case Connection::Sky::clear:
        tone = QStringLiteral("up");
        break;
    case Connection::Sky::cloudy:
        tone = QStringLiteral("warn");
        break;
    case Connection::Sky::stormy:
        tone = QStringLiteral("down");
        break;
    case Connection::Sky::unknown:
        break;
    }
    return HomeLine{verdict.headline, tone, std::nullopt, {}};
}
