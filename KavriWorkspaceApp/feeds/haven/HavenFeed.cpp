#include "feeds/haven/HavenFeed.h"

#include "core/AppSettings.h"
#include "feeds/FeedHosts.h"
#include "feeds/FeedWaits.h"
#include "feeds/haven/HavenCard.h"
#include "feeds/haven/HavenPage.h"
#include "foundation/Timing.h"
#include "foundation/WireLog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QThread>
#include <QWebSocketProtocol>

#include <algorithm>

namespace {
// The close code of a socket this program closes itself.
constexpr int kHavenGoingAway = 1001;

QJsonArray havenCorners(const QList<double> &box)
{
    return QJsonArray{QJsonArray{box[0], box[2]}, QJsonArray{box[1], box[3]}};
}
} // namespace

HavenFeed::HavenFeed(FeedContext context, Seams seams)
    : Feed(context.pageId)
    , m_context(std::move(context))
    , m_seams(std::move(seams))
    , m_thread(new QThread(this))
    , m_stream(new HavenStream)
    , m_places(HavenPlaces::defaults())
{
    qRegisterMetaType<QList<HavenAIS>>();
    qRegisterMetaType<HavenStream::End>();
    m_thread->setObjectName(QStringLiteral("haven-stream"));
    m_stream->moveToThread(m_thread);
    connect(m_stream, &HavenStream::delivered, this, &HavenFeed::deliver);
    connect(m_stream, &HavenStream::ended, this, &HavenFeed::streamEnded);
}

HavenFeed::~HavenFeed()
{
    m_loop.cancel();
    if (m_thread->isRunning()) {
        HavenStream *stream = m_stream;
        QMetaObject::invokeMethod(stream, [stream] { delete stream; }, Qt::BlockingQueuedConnection);
        m_thread->quit();
        m_thread->wait();
    } else {
        delete m_stream;
    }
    // A connection still awaited ends; its coroutine finds the feed gone.
    if (m_once)
        m_once->finish(true);
}

QString HavenFeed::key() const
{
    return HavenPage::key(m_context);
}

bool HavenFeed::wanted() const
{
    return m_context.pageWanted && m_context.pageWanted();
}

QUrl HavenFeed::standardEndpoint()
{
    return FeedHosts::endpoint(FeedHosts::base(FeedHosts::aisStream), QStringLiteral("/v0/stream"));
}

void HavenFeed::start()
{
    stop();
    loop(m_loop.restart());
}

void HavenFeed::stop()
{
    m_loop.cancel();
    if (m_once && !m_once->isDone()) {
        // Our own end: what the socket reports after it is no failure.
        m_aborted = true;
        const quint64 generation = m_generation;
        QMetaObject::invokeMethod(m_stream, [stream = m_stream, generation] { stream->close(generation, kHavenGoingAway); });
        m_once->finish(true);
    }
    setConnected(false);
}

OptionalTime HavenFeed::updatedAt() const
{
    return m_lastMessage.isValid() && m_messages > 0 ? OptionalTime(m_lastMessage) : std::nullopt;
}

void HavenFeed::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    Q_EMIT changed();
}

void HavenFeed::setLastError(const std::optional<QString> &error)
{
    if (m_lastError == error)
        return;
    m_lastError = error;
    Q_EMIT changed();
}

void HavenFeed::refreshPlaces()
{
    const std::optional<QDateTime> stamp = HavenPlaces::modified(m_seams.placesFolder);
    if (m_placesRead && stamp == m_placesStamp)
        return;
    const HavenPlaces::Loaded loaded = HavenPlaces::load(m_seams.placesFolder);
    m_places = loaded.places;
    m_placesError = loaded.error;
    m_placesStamp = stamp;
    m_placesRead = true;
    Q_EMIT changed();
}

int HavenFeed::boxCount(const QList<HavenPlace> &places)
{
    int count = 0;
    for (const HavenPlace &place : places)
        count += (place.area.size() == 4 ? 1 : 0) + (place.approach && place.approach->size() == 4 ? 1 : 0);
    return count;
}

QByteArray HavenFeed::subscription(const QString &key, const QList<HavenPlace> &places)
{
    QJsonArray boxes;
    for (const HavenPlace &place : places) {
        if (place.area.size() == 4)
            boxes.append(havenCorners(place.area));
        if (place.approach && place.approach->size() == 4)
            boxes.append(havenCorners(*place.approach));
    }
    const QJsonObject message{{QStringLiteral("APIKey"), key},
                              {QStringLiteral("BoundingBoxes"), boxes},
                              {QStringLiteral("FilterMessageTypes"), QJsonArray{QStringLiteral("PositionReport"), QStringLiteral("ShipStaticData")}}};
    return QJsonDocument(message).toJson(QJsonDocument::Compact);
}

QCoro::Task<> HavenFeed::loop(CancelToken cancel)
{
    const QPointer<HavenFeed> self(this);
    double pause = firstPause;
    while (!cancel.isCancelled() && self) {
        const QString current = key().trimmed();
        refreshPlaces();
        if (!current.isEmpty() && wanted()) {
            const qint64 startMs = Timing::bootTimeMs();
            const std::optional<QDateTime> stamp = m_placesStamp;
            const QString folder = m_seams.placesFolder;
            std::function<bool()> stillWanted = [this, self, current, stamp, folder] {
                return self && key().trimmed() == current && wanted() && HavenPlaces::modified(folder) == stamp;
            };
            auto running = run(current, m_places, std::move(stillWanted));
            co_await std::move(running);
            if (!self)
                co_return;
            setConnected(false);
            if (cancel.isCancelled())
                co_return;
            const bool lasted = Timing::bootTimeMs() - startMs > Timing::duration(longConnection).count();
            pause = lasted ? firstPause : std::min(pause * 2, longestPause);
            m_lastPause = pause;
            auto pausing = FeedWaits::pause(pause, cancel);
            co_await std::move(pausing);
        } else {
            setConnected(false);
            const std::function<bool()> ready = [this, self] { return self && !key().trimmed().isEmpty() && wanted(); };
            auto idling = m_wake.sleepUntil(idleWait, ready, cancel);
            co_await std::move(idling);
        }
    }
}

QCoro::Task<> HavenFeed::run(QString key, QList<HavenPlace> places, std::function<bool()> stillWanted)
{
    const QPointer<HavenFeed> self(this);
    const QUrl url = m_seams.endpoint.isEmpty() ? standardEndpoint() : m_seams.endpoint;
    if (!url.isValid())
        co_return;
    const QByteArray message = subscription(key, places);
    const quint64 generation = ++m_generation;
    m_boxes = boxCount(places);
    m_lastMessage = Timing::now();
    m_lastHeardMs = Timing::bootTimeMs();
    m_aborted = false;
    const Once once;
    m_once = once;
    if (!m_thread->isRunning())
        m_thread->start();
    const std::optional<QSslConfiguration> tls = m_seams.tls;
    QMetaObject::invokeMethod(m_stream, [stream = m_stream, generation, url, message, tls] { stream->open(generation, url, message, tls); });
    CancelToken watching;
    watchdog(once, std::move(stillWanted), watching);
    co_await once;
    watching.cancel();
    if (!self)
        co_return;
    QMetaObject::invokeMethod(m_stream, [stream = m_stream, generation] { stream->abandon(generation); });
    if (m_generation == generation)
        m_once.reset();
}

QCoro::Task<> HavenFeed::watchdog(Once once, std::function<bool()> stillWanted, CancelToken cancel)
{
    const QPointer<HavenFeed> self(this);
    while (true) {
        if (cancel.isCancelled()) {
            once.finish(true);
            co_return;
        }
        auto sleeping = FeedWaits::pause(watchEvery, cancel);
        co_await std::move(sleeping);
        if (!self || cancel.isCancelled() || once.isDone()) {
            once.finish(true);
            co_return;
        }
        if (!stillWanted()) {
            m_aborted = true;
            once.finish(true);
            co_return;
        }
        if (Timing::bootTimeMs() - m_lastHeardMs > Timing::duration(silenceLimit).count()) {
            setLastError(QStringLiteral("no data from ") + serviceName + QStringLiteral(" for 2 minutes, reconnecting"));
            WireLog::shared().event(QStringLiteral("haven: aisstream silent for 120 s, reconnecting"));
            m_aborted = true;
            once.finish(true);
            co_return;
        }
    }
}

void HavenFeed::deliver(quint64 generation, const QList<HavenAIS> &batch)
{
    if (generation != m_generation || !m_once || m_once->isDone())
        return;
    if (!m_connected) {
        m_connected = true;
        m_lastError.reset();
        WireLog::shared().event(QStringLiteral("haven: aisstream connected, %1 boxes").arg(m_boxes));
    }
    const QDateTime now = Timing::now();
    m_lastMessage = now;
    m_lastHeardMs = Timing::bootTimeMs();
    for (const HavenAIS &record : batch) {
        ++m_messages;
        HavenShip::ingest(m_ships, record, m_messages, now);
    }
    Q_EMIT batchTaken(int(batch.size()));
    Q_EMIT changed();
}

void HavenFeed::streamEnded(quint64 generation, const HavenStream::End &end)
{
    if (generation != m_generation || !m_once || m_once->isDone())
        return;
    if (end.kind == HavenStream::End::Kind::serverError)
        setLastError(serviceName + QStringLiteral(": ") + end.text);
    else
        report(end.text, end.closeCode, end.closeReason);
    m_once->finish(true);
}

void HavenFeed::report(const QString &failure, int closeCode, const QString &closeReason)
{
    // The watchdog or stop() ended it; what the socket says after is their consequence.
    if (m_aborted || closeCode == kHavenGoingAway)
        return;
    // Our own socket closed it, and its reason would read as the service's.
    if (closeCode == QWebSocketProtocol::CloseCodeTooMuchData) {
        setLastError(serviceName + QStringLiteral(" sent a message larger than 1 MiB."));
        return;
    }
    setLastError(closeReason.isEmpty() ? failure : serviceName + QStringLiteral(": ") + closeReason);
}

QJsonObject HavenFeed::snapshot() const
{
    return snapshot(!key().isEmpty(), m_context.setting(&AppSettings::clock24h, true));
}

QJsonObject HavenFeed::snapshot(bool hasKey, bool clock24h) const
{
    HavenCard::Input input{m_places, m_ships};
    input.connected = m_connected;
    input.lastMessage = m_lastMessage;
    input.lastError = m_lastError;
    input.placesError = m_placesError;
    input.hasKey = hasKey;
    input.clock24h = clock24h;
    input.now = Timing::now();
    return HavenCard::build(input);
}
