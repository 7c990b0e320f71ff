#include "feeds/walk/WalkFeed.h"

#include "feeds/CalendarSource.h"
#include "feeds/FeedHttp.h"
#include "foundation/Store.h"
#include "foundation/Timing.h"

#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWalk, "quillmor.walk")

WalkFeed::WalkFeed(FeedContext context, Seams seams)
    : Feed(context.pageId.isEmpty() ? QStringLiteral("walk") : context.pageId)
    , m_context(std::move(context))
    , m_seams(std::move(seams))
    , m_http(new FeedHttp(this))
{
    if (!m_seams.authorization)
        m_seams.authorization = &CalendarSource::authorization;
    if (!m_seams.busy && m_context.busy) {
        // The context's calendar read, as the rules' spans.
        m_seams.busy = [read = m_context.busy](QDateTime from, QDateTime to, QStringList ids) -> QCoro::Task<QList<Walks::Span>> {
            auto reading = read(std::move(from), std::move(to), std::move(ids));
            const QList<CalBusy> found = co_await std::move(reading);
            QList<Walks::Span> spans;
            for (const CalBusy &span : found)
                spans.append({span.start, span.end});
            co_return spans;
        };
    }
    QFile file(logPath());
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (const std::optional<WalkLog> read = WalkLog::decode(file.readAll()))
        m_log = *read;
    else
        m_fileRejected = true;
}

WalkFeed::~WalkFeed() = default;

QString WalkFeed::logPath() const
{
    return (m_seams.folder.isEmpty() ? Store::defaultFolder() : m_seams.folder) + QStringLiteral("/walks.json");
}

QTimeZone WalkFeed::zone() const
{
    return m_seams.zone ? *m_seams.zone : QTimeZone::systemTimeZone();
}

WalkFeed::Config WalkFeed::config() const
{
    return WalkPage::configOf(m_context);
}

bool WalkFeed::wanted() const
{
    return m_context.pageWanted && m_context.pageWanted();
}

std::optional<WalkFeed::Walk> WalkFeed::lastWalk() const
{
    return m_log.walks.isEmpty() ? std::nullopt : std::optional<Walk>(m_log.walks.last());
}

WalkCard::Inputs WalkFeed::inputs() const
{
    return {config(), m_log, m_busy, m_rain, m_temperature, m_weatherCode, m_seams.authorization() == CalAuth::authorized};
}

WalkCard::State WalkFeed::state(const QDateTime &now) const
{
    return WalkCard::state(inputs(), now, zone());
}

QJsonObject WalkFeed::snapshot() const
{
    return WalkCard::snapshot(inputs(), Timing::now(), zone());
}

std::optional<Feed::HomeLine> WalkFeed::homeLine() const
{
    return WalkCard::homeLine(inputs(), Timing::now(), zone());
}

std::optional<MonitorServer::Response> WalkFeed::act(const Action &action)
{
    const QString verb = action.pieces.size() == 1 ? action.pieces.first() : QString();
    const MonitorServer::Response ok = MonitorServer::Response::json(QJsonObject{{QStringLiteral("ok"), true}});
    if (verb == QLatin1String("start"))
        startWalk();
    else if (verb == QLatin1String("back"))
        finish(Timing::now());
    else if (verb == QLatin1String("done"))
        walkedAlready();
    else if (verb == QLatin1String("undo")) {
        if (!undo())
            return MonitorServer::Response{QStringLiteral("404 Not Found"), QStringLiteral("text/plain"), QByteArray("nothing to undo")};
    } else
        return MonitorServer::Response{QStringLiteral("400 Bad Request"), QStringLiteral("text/plain"), QByteArray("not a Walk request")};
    return ok;
}

void WalkFeed::startWalk()
{
    if (m_log.walking)
        return;
    m_log.walking = Timing::now();
    save();
}

void WalkFeed::finish(const QDateTime &at)
{
    if (!m_log.walking)
        return;
    const QDateTime start = *m_log.walking;
    m_log.walking.reset();
    if (double(start.msecsTo(at)) / 1000.0 >= WalkLog::shortest)
        m_log.walks.append({start, at});
    save();
}

void WalkFeed::walkedAlready()
{
    const QDateTime now = Timing::now();
    m_log.walking.reset();
    m_log.walks.append({now.addMSecs(-qint64(std::llround(config().length * 1000))), now});
    save();
}

bool WalkFeed::undo()
{
    if (m_log.walking) {
        m_log.walking.reset();
        save();
        return true;
    }
    if (m_log.walks.isEmpty())
        return false;
    if (double(m_log.walks.last().end.msecsTo(Timing::now())) / 1000.0 >= WalkCard::undoWithin)
        return false;
    m_log.walks.removeLast();
    save();
    return true;
}

void WalkFeed::remove(const Walk &walk)
{
    m_log.walks.removeAll(walk);
    save();
}

void WalkFeed::save()
{
    m_log.prune(Timing::now());
    Q_EMIT logChanged();
    Q_EMIT changed();
    const QString path = logPath();
    // A file that could not be read is kept aside once, before this save replaces it.
    if (m_fileRejected && Store::setAside(path, lcWalk()))
        m_fileRejected = false;
    if (!Store::writePrivate(m_log.encode(), path))
        qCWarning(lcWalk).noquote() << "Quillmor: walks.json could not be saved";
    m_wake.signal();
}

void WalkFeed::setLastError(const OptionalText &error)
{
    if (error == m_lastError)
        return;
    m_lastError = error;
    Q_EMIT lastErrorChanged();
    Q_EMIT changed();
}

void WalkFeed::start()
{
    run(m_loop.restart());
}

void WalkFeed::stop()
{
    m_loop.cancel();
}
