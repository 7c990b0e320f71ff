// What the data server answers for a path: the configuration, the home glance, a page's data
// or a file beside it (the album art). Everything is read from the answers the main thread
// made ahead; a page's fetch is recorded here and the hub's loops are told on the main thread.
#include "hub/BarPages.h"

#include "foundation/Timing.h"

namespace {
MonitorServer::Response routeUnavailable()
{
    return {QStringLiteral("503 Service Unavailable"), QStringLiteral("text/plain"), {}};
}
} // namespace

QStringList BarPages::pathPieces(const QString &path)
{
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

std::optional<MonitorServer::Response> BarPages::route(PageAnswers &answers, const QString &path,
                                                       const std::function<qint64()> &cpuNow)
{
    const std::shared_ptr<const PageAnswers::Board> board = answers.board();
    const QStringList pieces = pathPieces(path);
    if (pieces.size() == 1 && pieces.at(0) == QLatin1String("config.json")) {
        if (!board->config)
            return std::nullopt;
        return MonitorServer::Response::json(*board->config);
    }
    if (pieces.size() != 2)
        return std::nullopt;
    if (pieces.at(0) == QLatin1String("home") && pieces.at(1) == QLatin1String("glance.json")) {
        if (!board->glance)
            return std::nullopt;
        answers.recordHit(QStringLiteral("home"));
        const std::optional<qint64> cpu = cpuNow ? std::optional<qint64>(cpuNow()) : std::nullopt;
        return MonitorServer::Response{QStringLiteral("200 OK"), QStringLiteral("application/json"),
                                       board->glance->body(cpu, Timing::nowSecsSinceEpoch())};
    }
    const auto found = board->pages.constFind(pieces.at(0));
    if (found == board->pages.constEnd())
        return std::nullopt;
    const PageAnswers::Page &page = **found;
    if (pieces.at(1) != QLatin1String("data.json")) {
        // A file beside the page's data, which is no fetch of the page.
        const auto file = page.files.constFind(pieces.at(1));
        return file == page.files.constEnd() ? std::nullopt : std::optional<MonitorServer::Response>(*file);
    }
    // Judged before this fetch counts.
    const bool servable = !page.freshUntilMs
        || (Timing::monotonicMs() < *page.freshUntilMs && answers.fetchedWithin(pieces.at(0), wantedSeconds, page.onHome));
    answers.recordHit(pieces.at(0));
    if (!page.data)
        return std::nullopt;
    if (!servable)
        return routeUnavailable();
    return page.data;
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
