// The climate page's data, its glance line and the bar's actions.
#include "feeds/climate/ClimateFeed.h"

#include "foundation/Timing.h"

#include <QJsonArray>

namespace {
QJsonValue optionalNumber(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalInteger(const std::optional<qint64> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

QJsonValue optionalSeconds(const std::optional<QDateTime> &value)
{
    return value ? QJsonValue(value->toSecsSinceEpoch()) : QJsonValue(QJsonValue::Null);
}

QJsonObject heatingObject(const Climate::Heating &h)
{
    return {{QStringLiteral("on"), h.on},
            {QStringLiteral("target"), optionalNumber(h.target)},
            {QStringLiteral("inside"), optionalNumber(h.inside)},
            {QStringLiteral("humidity"), optionalNumber(h.humidity)},
            {QStringLiteral("power"), optionalInteger(h.power)},
            {QStringLiteral("manual"), h.manual},
            {QStringLiteral("ends"), optionalSeconds(h.manualEnds)},
            {QStringLiteral("untilSchedule"), h.untilSchedule},
            {QStringLiteral("nextAt"), optionalSeconds(h.nextAt)},
            {QStringLiteral("nextOn"), h.nextOn ? QJsonValue(*h.nextOn) : QJsonValue(QJsonValue::Null)},
            {QStringLiteral("nextTarget"), optionalNumber(h.nextTarget)},
            {QStringLiteral("online"), h.online},
            {QStringLiteral("openWindow"), h.openWindow},
            {QStringLiteral("away"), h.away}};
}

QJsonObject moduleObject(const Climate::Module &m)
{
    QJsonObject object{{QStringLiteral("name"), m.name}, {QStringLiteral("kind"), Climate::kindName(m.kind)}, {QStringLiteral("reachable"), m.reachable}};
    const auto number = [&object](const char *key, const std::optional<double> &value) {
        if (value)
            object.insert(QLatin1String(key), *value);
    };
    const auto integer = [&object](const char *key, const std::optional<qint64> &value) {
        if (value)
            object.insert(QLatin1String(key), *value);
    };
    number("t", m.temperature);
    number("h", m.humidity);
    integer("co2", m.co2);
    if (m.co2)
        object.insert(QStringLiteral("co2Level"), Climate::co2Level(*m.co2));
    number("p", m.pressure);
    number("min", m.min);
    number("max", m.max);
    if (m.trend)
        object.insert(QStringLiteral("trend"), *m.trend);
    number("rain1h", m.rain1h);
    number("rain24h", m.rain24h);
    integer("wind", m.wind);
    integer("gust", m.gust);
    integer("battery", m.battery);
    if (m.time)
        object.insert(QStringLiteral("time"), m.time->toSecsSinceEpoch());
    return object;
}

// One decimal with a period, whatever the user's locale.
QString climateOneDecimal(double value)
{
    return QString::number(value, 'f', 1);
}
} // namespace

QJsonObject ClimateFeed::snapshot() const
{
    QJsonObject tado{{QStringLiteral("connected"), tadoConnected()}};
    if (const OptionalText home = homeName())
        tado.insert(QStringLiteral("home"), *home);
    if (m_heating) {
        tado.insert(QStringLiteral("heating"), heatingObject(*m_heating));
        tado.insert(QStringLiteral("readAt"), optionalSeconds(m_heatingAt));
    }
    if (m_pending)
        tado.insert(QStringLiteral("pending"), *m_pending);
    if (const OptionalText error = m_actionError ? m_actionError : m_tadoError)
        tado.insert(QStringLiteral("error"), *error);
    if (m_callsLeft)
        tado.insert(QStringLiteral("callsLeft"), *m_callsLeft);

    QJsonArray modules;
    for (const Climate::Module &module : m_modules)
        modules.append(moduleObject(module));
    QJsonObject netatmo{{QStringLiteral("connected"), netatmoConnected()},
                        {QStringLiteral("hasClient"), netatmoHasClient()},
                        {QStringLiteral("modules"), modules}};
    if (m_stationName)
        netatmo.insert(QStringLiteral("station"), *m_stationName);
    if (!m_chart.isEmpty()) {
        QJsonObject chart;
        for (auto series = m_chart.begin(); series != m_chart.end(); ++series) {
            QJsonArray values;
            for (const double value : series.value())
                values.append(value);
            chart.insert(series.key(), values);
        }
        if (!m_chart.contains(QStringLiteral("from")))
            chart.insert(QStringLiteral("from"), QJsonArray{m_chartFrom ? double(m_chartFrom->toMSecsSinceEpoch()) / 1000.0 : 0.0});
        netatmo.insert(QStringLiteral("chart"), chart);
    }
    if (m_netatmoError)
        netatmo.insert(QStringLiteral("error"), *m_netatmoError);

    return {{QStringLiteral("at"), Timing::now().toSecsSinceEpoch()}, {QStringLiteral("tado"), tado}, {QStringLiteral("netatmo"), netatmo}};
}

std::optional<Feed::HomeLine> ClimateFeed::homeLine() const
{
    if (m_heating && m_heating->manual && m_heating->on && m_heating->target) {
        QString line = QStringLiteral("Heating to ") + degrees(*m_heating->target);
        if (m_heating->untilSchedule)
            line += QStringLiteral(" until the schedule");
        else if (m_heating->manualEnds)
            line += QStringLiteral(" until ") + m_heating->manualEnds->toLocalTime().toString(QStringLiteral("HH:mm"));
        return HomeLine{line, QStringLiteral("live"), std::nullopt, {}};
    }
    const auto first = [this](Climate::Kind kind) -> const Climate::Module * {
        const auto found = std::find_if(m_modules.begin(), m_modules.end(), [kind](const Climate::Module &m) { return m.kind == kind; });
        return found == m_modules.end() ? nullptr : &*found;
    };
    std::optional<double> inside;
    if (const Climate::Module *indoor = first(Climate::Kind::indoor); indoor && indoor->temperature)
        inside = indoor->temperature;
    else if (m_heating)
        inside = m_heating->inside;
    std::optional<double> outside;
    if (const Climate::Module *outdoor = first(Climate::Kind::outdoor))
        outside = outdoor->temperature;
    if (!inside && !outside)
        return std::nullopt;
    QStringList parts;
    if (inside)
        parts << climateOneDecimal(*inside) + QStringLiteral("° inside");
    if (outside)
        parts << climateOneDecimal(*outside) + QStringLiteral("° outside");
    const bool live = m_heating && m_heating->on && m_heating->power && *m_heating->power > 0;
    return HomeLine{parts.join(QStringLiteral(" · ")), live ? QStringLiteral("live") : QString(), std::nullopt, {}};
}

std::optional<MonitorServer::Response> ClimateFeed::act(const Action &action)
{
    // Without a tado sign-in there is nothing to set: not an action of this feed now.
    if (!m_tado)
        return std::nullopt;
    const QStringList &pieces = action.pieces;
    if (pieces.size() == 3 && pieces.at(0) == QLatin1String("heat")) {
        const std::optional<Climate::HeatRequest> request = Climate::heatRequest(pieces.at(1), pieces.at(2));
        if (!request)
            return std::nullopt;
        QMetaObject::invokeMethod(this, [this, request] { heat(request->celsius, request->minutes); }, Qt::QueuedConnection);
    } else if (pieces == QStringList{QStringLiteral("schedule")}) {
        QMetaObject::invokeMethod(this, [this] { backToSchedule(); }, Qt::QueuedConnection);
    } else {
        return std::nullopt;
    }
    return MonitorServer::Response::json(QJsonObject{{QStringLiteral("ok"), true}});
}
