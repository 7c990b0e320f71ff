// The bar's home page: one summary line per page that has something to say, and the order
// in which the home app lists the apps.
#include "hub/BarPages.h"

#include "foundation/Json.h"
#include "foundation/Timing.h"
#include "software/BarAppPage.h"

#include <QJsonArray>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace {
const QString kLine = QStringLiteral("line");
const QString kTone = QStringLiteral("tone");
const QString kBadge = QStringLiteral("badge");

// An integer member, or nothing when it is missing or not a whole number.
std::optional<qint64> glanceInt(const QJsonObject &object, const QString &key)
{
    const QJsonValue value = object.value(key);
    return value.isDouble() ? Json::toInt64(value) : std::nullopt;
}

// The list member's dictionaries; nothing when the member is not a list.
std::optional<QList<QJsonObject>> glanceDictionaries(const QJsonValue &value)
{
    if (!value.isArray())
        return std::nullopt;
    QList<QJsonObject> out;
    for (const QJsonValue &element : value.toArray()) {
        if (!element.isObject())
            return std::nullopt; // a list of dictionaries only
        out.append(element.toObject());
    }
    return out;
}

QJsonObject glanceLine(const QString &line, const QString &tone = QString(), std::optional<qint64> badge = std::nullopt,
                       bool withTone = true)
{
    QJsonObject entry{{kLine, line}};
    if (withTone)
        entry.insert(kTone, tone);
    if (badge && *badge >= 1)
        entry.insert(kBadge, *badge);
    return entry;
}

std::optional<QJsonObject> claudeGlance(const QJsonObject &claude)
{
    const qint64 waiting = glanceInt(claude, QStringLiteral("waiting")).value_or(0);
    const qint64 active = glanceInt(claude, QStringLiteral("active")).value_or(0);
    if (waiting >= 1)
        return glanceLine(QStringLiteral("%1 waiting").arg(waiting), QStringLiteral("warn"), waiting);
    if (active >= 1)
        return glanceLine(QStringLiteral("%1 working").arg(active), QStringLiteral("live"));
    const QJsonValue tokens = claude.value(QLatin1String("tokens"));
    if (tokens.isString() && !tokens.toString().isEmpty() && glanceInt(claude, QStringLiteral("tokensRaw")).value_or(0) >= 1)
        return glanceLine(tokens.toString() + QStringLiteral(" today"), {}, {}, false);
    return std::nullopt;
}

std::optional<QJsonObject> calendarGlance(const QJsonObject &calendar)
{
    const std::optional<QList<QJsonObject>> days = glanceDictionaries(calendar.value(QLatin1String("days")));
    if (!days || days->isEmpty())
        return std::nullopt;
    const std::optional<QList<QJsonObject>> events = glanceDictionaries(days->first().value(QLatin1String("events")));
    if (!events)
        return std::nullopt;
    const auto isTrue = [](const QJsonObject &o, QLatin1String key) { return o.value(key).isBool() && o.value(key).toBool(); };
    QList<QJsonObject> upcoming;
    for (const QJsonObject &event : *events) {
        if (!isTrue(event, QLatin1String("past")))
            upcoming.append(event);
    }
    if (!upcoming.isEmpty()) {
        const auto timed = std::find_if(upcoming.cbegin(), upcoming.cend(),
                                        [&](const QJsonObject &e) { return !isTrue(e, QLatin1String("allDay")); });
        const QJsonObject &chosen = timed != upcoming.cend() ? *timed : upcoming.first();
        const QJsonValue title = chosen.value(QLatin1String("title"));
        if (title.isString()) {
            if (isTrue(chosen, QLatin1String("allDay")))
                return glanceLine(title.toString(), {}, {}, false);
            const QJsonValue time = chosen.value(QLatin1String("time"));
            const QString start = time.isString() ? time.toString().section(QChar(0x2013), 0, 0) : QString();
            return glanceLine(start + QLatin1Char(' ') + title.toString(), {}, {}, false);
        }
    }
    if (isTrue(calendar, QLatin1String("authorized")))
        return glanceLine(QStringLiteral("Nothing left today"), {}, {}, false);
    return std::nullopt;
}

std::optional<QJsonObject> tasksGlance(const QJsonObject &linear)
{
    const QJsonValue hasKey = linear.value(QLatin1String("hasKey"));
    const std::optional<QList<QJsonObject>> issues = glanceDictionaries(linear.value(QLatin1String("issues")));
    if (!hasKey.isBool() || !hasKey.toBool() || !issues)
        return std::nullopt;
    const QString today = Timing::now().toLocalTime().date().toString(QStringLiteral("yyyy-MM-dd"));
    qint64 due = 0;
    for (const QJsonObject &issue : *issues) {
        const QJsonValue dueDate = issue.value(QLatin1String("due"));
        if (glanceInt(issue, QStringLiteral("priority")) == 1 || (dueDate.isString() && dueDate.toString() <= today))
            ++due;
    }
    const QString line = issues->isEmpty() ? QStringLiteral("All done") : QStringLiteral("%1 open").arg(issues->size());
    return glanceLine(line, {}, due, false);
}

std::optional<QJsonObject> stravaGlance(const QJsonObject &strava)
{
    const std::optional<QList<QJsonObject>> weeks = glanceDictionaries(strava.value(QLatin1String("weeks")));
    if (!weeks)
        return std::nullopt;
    if (!weeks->isEmpty()) {
        const QJsonValue dist = weeks->first().value(QLatin1String("this")).toObject().value(QLatin1String("dist"));
        if (dist.isString() && !dist.toString().isEmpty())
            return glanceLine(dist.toString() + QStringLiteral(" this week"), {}, {}, false);
    }
    const QJsonValue connected = strava.value(QLatin1String("connected"));
    if (connected.isBool() && connected.toBool())
        return glanceLine(QStringLiteral("Nothing this week"), {}, {}, false);
    return std::nullopt;
}

std::optional<QJsonObject> caskGlance(const QJsonObject &cask)
{
    const QJsonValue total = cask.value(QLatin1String("total"));
    if (!total.isDouble() || !std::isfinite(total.toDouble()) || glanceInt(cask, QStringLiteral("priced")).value_or(0) < 1)
        return std::nullopt;
    const QString value = QLocale().toCurrencyString(total.toDouble(), QStringLiteral("\u20ac"), 0);
    const QJsonValue d30 = cask.value(QLatin1String("d30"));
    const double change = d30.isDouble() && std::isfinite(d30.toDouble()) ? d30.toDouble() : 0;
    QString suffix;
    if (std::abs(change) >= 0.001)
        suffix = QLatin1Char(' ') + (change > 0 ? QStringLiteral("\u25b2") : QStringLiteral("\u25bc"))
                 + QString::number(std::abs(change) * 100, 'f', 1) + QLatin1Char('%');
    const QString tone = change >= 0.001 ? QStringLiteral("up") : change <= -0.001 ? QStringLiteral("down") : QString();
    return glanceLine(value + suffix, tone);
}

std::optional<QJsonObject> schipholGlance(const QJsonObject &schiphol)
{
    const auto runway = [&](QLatin1String list) -> std::optional<QString> {
        const QJsonArray flights = schiphol.value(list).toArray();
        const QJsonValue rwy = flights.isEmpty() ? QJsonValue() : flights.first().toObject().value(QLatin1String("rwy"));
        return rwy.isString() ? std::optional<QString>(rwy.toString()) : std::nullopt;
    };
    QStringList parts;
    if (const std::optional<QString> landing = runway(QLatin1String("landing")))
        parts.append(QStringLiteral("\u2193 ") + *landing);
    if (const std::optional<QString> takeoff = runway(QLatin1String("takeoff")))
        parts.append(QStringLiteral("\u2191 ") + *takeoff);
    if (parts.isEmpty())
        return std::nullopt;
    return glanceLine(parts.join(QStringLiteral("  ")), {}, {}, false);
}

std::optional<QJsonObject> havenGlance(const QJsonObject &haven)
{
    const std::optional<QList<QJsonObject>> places = glanceDictionaries(haven.value(QLatin1String("places")));
    const QJsonValue connected = haven.value(QLatin1String("connected"));
    if (!places || !connected.isBool() || !connected.toBool())
        return std::nullopt;
    qint64 arriving = 0;
    qint64 alongside = 0;
    for (const QJsonObject &place : *places) {
        arriving += glanceInt(place, QStringLiteral("nArriving")).value_or(0);
        alongside += glanceInt(place, QStringLiteral("nAlongside")).value_or(0);
    }
    if (arriving >= 1)
        return glanceLine(QStringLiteral("%1 arriving").arg(arriving), QStringLiteral("live"));
    if (alongside >= 1)
        return glanceLine(QStringLiteral("%1 alongside").arg(alongside), {}, {}, false);
    return std::nullopt;
}
} // namespace

QJsonObject BarPages::glance() const
{
    QJsonObject apps;
    const auto put = [&apps](const QString &page, const std::optional<QJsonObject> &entry) {
        if (entry)
            apps.insert(page, *entry);
    };
    put(QStringLiteral("claude"), claudeGlance(m_claude));
    if (m_road.nowPlaying) {
        const AppleMusic::NowPlaying playing = m_road.nowPlaying();
        if (playing.hasTrack && playing.isPlaying && !playing.title.isEmpty())
            put(QStringLiteral("music"), glanceLine(playing.title, QStringLiteral("live")));
    }
    put(QStringLiteral("calendar"), calendarGlance(m_calendar));
    put(QStringLiteral("tasks"), tasksGlance(m_linear));
    if (m_homeWeather) {
        QJsonObject weather = glanceLine(m_homeWeather->sky.label(), {}, {}, false);
        const std::optional<qint64> degrees = Json::roundedInt64(m_homeWeather->temperature);
        if (degrees)
            weather.insert(QStringLiteral("temp"), QString::number(*degrees) + QChar(0x00b0));
        put(QStringLiteral("weather"), weather);
    }
    const auto snapshotOf = [this](const QString &page) -> std::optional<QJsonObject> {
        const Feed *source = feed(page);
        return source ? std::optional<QJsonObject>(source->snapshot()) : std::nullopt;
    };
    if (const auto strava = snapshotOf(QStringLiteral("strava")))
        put(QStringLiteral("strava"), stravaGlance(*strava));
    if (const auto cask = snapshotOf(QStringLiteral("cask")))
        put(QStringLiteral("cask"), caskGlance(*cask));
    if (const auto schiphol = snapshotOf(QStringLiteral("schiphol")))
        put(QStringLiteral("schiphol"), schipholGlance(*schiphol));
    if (const auto haven = snapshotOf(QStringLiteral("haven")))
        put(QStringLiteral("haven"), havenGlance(*haven));
    if (const Feed *seo = feed(QStringLiteral("seo"))) {
        if (const std::optional<Feed::HomeLine> line = seo->homeLine())
            put(QStringLiteral("seo"), glanceLine(line->line, {}, {}, false));
    }
    // The feeds that make their own line; walk and chess may add a count.
    for (const QString &page : {QStringLiteral("portfolio"), QStringLiteral("actions"), QStringLiteral("jira"),
                                QStringLiteral("climate"), QStringLiteral("books"), QStringLiteral("traffic"),
                                QStringLiteral("connection"), QStringLiteral("teams"), QStringLiteral("walk"),
                                QStringLiteral("chess")}) {
        const Feed *source = feed(page);
        const std::optional<Feed::HomeLine> line = source ? source->homeLine() : std::nullopt;
        if (!line)
            continue;
        const bool counts = page == QLatin1String("walk") || page == QLatin1String("chess");
        put(page, glanceLine(line->line, line->tone.value_or(QString()), counts ? line->badge : std::nullopt));
    }
    return {{QStringLiteral("apps"), apps},
            {QStringLiteral("order"), QJsonArray::fromStringList(homeOrder())},
            {QStringLiteral("at"), Timing::now().toSecsSinceEpoch()}};
}

QStringList BarPages::homeOrder() const
{
    QStringList order;
    for (const BarAppPage &page : BarAppPage::all())
        order.append(BarAppPage::packageOf(page.page));
    if (!m_road.barApps)
        return order; // nothing known of the bar's own apps
    const QSet<QString> turnedOff = m_road.turnedOffApps ? m_road.turnedOffApps() : QSet<QString>();
    QList<DiveVezSession::AppInfo> users;
    QList<DiveVezSession::AppInfo> system;
    for (const DiveVezSession::AppInfo &app : m_road.barApps()) {
        if (app.isScreensaver || app.packageName.startsWith(QLatin1String("nl.tavelmoor.quillmor.")) || turnedOff.contains(app.packageName))
            continue;
        (app.systemApp ? system : users).append(app);
    }
    for (QList<DiveVezSession::AppInfo> *group : {&users, &system}) {
        std::stable_sort(group->begin(), group->end(), [](const DiveVezSession::AppInfo &a, const DiveVezSession::AppInfo &b) {
            return a.appName.toLower() < b.appName.toLower();
        });
        for (const DiveVezSession::AppInfo &app : std::as_const(*group))
            order.append(app.packageName);
    }
    return order;
}
