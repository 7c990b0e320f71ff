// The bar's actions: a path names one action of a page, whose form its page checks; the feed
// of the page checks it against what it shows on the main thread in one bounded hop and
// answers at once; slow or outside work is queued on the main thread and never holds up the
// answer.
#include "hub/BarPages.h"

#include "core/AppLogging.h"
#include "feeds/PageCatalogue.h"
#include "foundation/BoundedHop.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QThread>

PageInfo::ParsedAction BarPages::parseAction(const QString &path)
{
    const QStringList pieces = pathPieces(path);
    if (pieces.isEmpty())
        return std::monostate();
    const PageInfo *page = PageCatalogue::find(pieces.first());
    if (!page || !page->served || !page->parseAction)
        return std::monostate();
    return page->parseAction(pieces.mid(1));
}

std::optional<MonitorServer::Response> BarPages::action(QPointer<BarPages> hub, const QString &path)
{
    // The check waits for the main thread.
    Q_ASSERT_X(QThread::currentThread() != QCoreApplication::instance()->thread(), "BarPages::action", "called on the main thread");
    const PageInfo::ParsedAction parsed = parseAction(path);
    if (const auto *refused = std::get_if<MonitorServer::Response>(&parsed))
        return *refused;
    const auto *action = std::get_if<PageInfo::Action>(&parsed);
    if (!action)
        return std::nullopt;

    // A page without a feed has nothing that does its actions: no answer (never a false "ok").
    std::function<std::optional<MonitorServer::Response>()> check =
        [hub, page = pathPieces(path).first(), action = *action]() -> std::optional<MonitorServer::Response> {
        Feed *feed = hub ? hub->feed(page) : nullptr;
        if (!feed)
            return std::nullopt;
        return feed->act(action);
    };
    const std::optional<std::optional<MonitorServer::Response>> answer =
        BoundedHop::call<std::optional<MonitorServer::Response>>(QCoreApplication::instance(), std::move(check), MonitorServer::hopTimeout);
    if (!answer) {
        qCWarning(lcBarData) << "the main thread did not check an action within" << MonitorServer::hopTimeout << "s";
        return MonitorServer::Response{QStringLiteral("503 Service Unavailable"), QStringLiteral("text/plain"), {}};
    }
    return *answer;
}
