// What the data server answers for a path: the configuration, the home glance, a page's data
// or the album art. Every read of the hub is one bounded hop to the main thread; the JSON is
// written back on the connection's thread.
#include "hub/BarPages.h"

#include "core/AppLogging.h"
#include "core/AppSettings.h"
#include "foundation/BoundedHop.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <variant>

namespace {
// What the main thread hands back: no answer, a dictionary to write, "503", or JPEG bytes.
struct RouteNoAnswer {};
struct RouteUnavailable {};
using RouteTaken = std::variant<RouteNoAnswer, QJsonObject, RouteUnavailable, QByteArray>;

MonitorServer::Response routeUnavailable()
{
    return {QStringLiteral("503 Service Unavailable"), QStringLiteral("text/plain"), {}};
}

std::optional<RouteTaken> routeHop(QPointer<BarPages> hub, std::function<RouteTaken(BarPages &)> work)
{
    // The application outlives every request; the hub may not, so it is looked at there.
    std::function<RouteTaken()> step = [hub, work = std::move(work)]() -> RouteTaken {
        if (!hub)
            return RouteNoAnswer{};
        return work(*hub);
    };
    return BoundedHop::call<RouteTaken>(QCoreApplication::instance(), std::move(step), MonitorServer::hopTimeout);
}
} // namespace

QStringList BarPages::pathPieces(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

std::optional<MonitorServer::Response> BarPages::route(QPointer<BarPages> hub, const QString &path)
{
    // The hop would wait for itself.
    Q_ASSERT_X(QThread::currentThread() != QCoreApplication::instance()->thread(), "BarPages::route", "called on the main thread");
    const QStringList pieces = pathPieces(path);
    std::function<RouteTaken(BarPages &)> work;
    if (pieces == QStringList{QStringLiteral("config.json")}) {
        work = [](BarPages &self) -> RouteTaken { return self.barConfig(); };
    } else if (pieces == QStringList{QStringLiteral("home"), QStringLiteral("glance.json")}) {
        work = [](BarPages &self) -> RouteTaken {
            self.recordHit(QStringLiteral("home"));
            return self.glance();
        };
    } else if (pieces.size() == 2 && macPages().contains(pieces.at(0)) && pieces.at(1) == QLatin1String("data.json")) {
        work = [page = pieces.at(0)](BarPages &self) -> RouteTaken {
            const bool servable = self.pageIsFresh(page); // judged before this fetch counts
            self.recordHit(page);
            if (!servable)
                return RouteUnavailable{};
            std::optional<QJsonObject> data = self.data(page);
            if (!data)
                return RouteNoAnswer{}; // its feed is not built: no empty page posing as data
            return std::move(*data);
        };
    } else if (pieces == QStringList{QStringLiteral("music"), QStringLiteral("art.jpg")}) {
        work = [](BarPages &self) -> RouteTaken {
            if (!self.art() || self.art()->jpeg.isEmpty())
                return RouteNoAnswer{};
            return self.art()->jpeg;
        };
    } else {
        return std::nullopt;
    }

    const std::optional<RouteTaken> taken = routeHop(hub, std::move(work));
    if (!taken) {
        qCWarning(lcBarData) << "the main thread did not answer within" << MonitorServer::hopTimeout << "s";
        return routeUnavailable();
    }
    if (const auto *dictionary = std::get_if<QJsonObject>(&*taken))
        return MonitorServer::Response::json(*dictionary);
    if (std::holds_alternative<RouteUnavailable>(*taken))
        return routeUnavailable();
    if (const auto *jpeg = std::get_if<QByteArray>(&*taken))
        return MonitorServer::Response{QStringLiteral("200 OK"), QStringLiteral("image/jpeg"), *jpeg};
    return std::nullopt;
}

bool BarPages::pageIsFresh(const QString &page) const
{
    const auto loop = feedOf().constFind(page);
    if (loop == feedOf().constEnd())
        return true;
    const auto rebuilt = m_updated.constFind(*loop);
    return wanted(page) && rebuilt != m_updated.constEnd() && secondsSince(*rebuilt) < wantedSeconds;
}

std::optional<QJsonObject> BarPages::data(const QString &page) const
{
    if (page == QLatin1String("claude"))
        return m_claude;
    if (page == QLatin1String("music"))
        return m_music;
    if (page == QLatin1String("calendar"))
        return m_calendar;
    if (page == QLatin1String("tasks"))
        return m_linear;
    if (!macPages().contains(page))
        return QJsonObject();
    const Feed *source = feed(page);
    if (!source)
        return std::nullopt;
    return source->snapshot();
}
