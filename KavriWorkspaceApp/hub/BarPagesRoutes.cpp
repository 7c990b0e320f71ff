// What the data server answers for a path: the configuration, the home glance, a page's data
// or a file beside it (the album art). Every read of the hub is one bounded hop to the main
// thread; the JSON is written back on the connection's thread.
#include "hub/BarPages.h"

#include "core/AppLogging.h"
#include "core/AppSettings.h"
#include "foundation/BoundedHop.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

#include <variant>

namespace {
// What the main thread hands back: no answer, a dictionary to write, "503", or a file.
struct RouteNoAnswer {};
struct RouteUnavailable {};
using RouteTaken = std::variant<RouteNoAnswer, QJsonObject, RouteUnavailable, Feed::Resource>;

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
    } else if (pieces.size() == 2 && pieces.at(1) == QLatin1String("data.json") && macPages().contains(pieces.at(0))) {
        work = [page = pieces.at(0)](BarPages &self) -> RouteTaken {
            const Feed *source = self.feed(page);
            const bool servable = !source || source->servable(); // judged before this fetch counts
            self.recordHit(page);
            if (!servable)
                return RouteUnavailable{};
            std::optional<QJsonObject> data = self.data(page);
            if (!data)
                return RouteNoAnswer{}; // its feed is not built: no empty page posing as data
            return std::move(*data);
        };
    } else if (pieces.size() == 2 && macPages().contains(pieces.at(0))) {
        // A file beside the page's data, which is no fetch of the page.
        work = [page = pieces.at(0), name = pieces.at(1)](BarPages &self) -> RouteTaken {
            const Feed *source = self.feed(page);
            std::optional<Feed::Resource> file = source ? source->resource(name) : std::nullopt;
            if (!file)
                return RouteNoAnswer{};
            return std::move(*file);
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
    if (const auto *file = std::get_if<Feed::Resource>(&*taken))
        return MonitorServer::Response{QStringLiteral("200 OK"), file->contentType, file->bytes};
    return std::nullopt;
}

std::optional<QJsonObject> BarPages::data(const QString &page) const
{
    if (!macPages().contains(page))
        return QJsonObject();
    const Feed *source = feed(page);
    if (!source)
        return std::nullopt;
    return source->snapshot();
}
