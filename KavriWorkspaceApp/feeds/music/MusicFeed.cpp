/*
 * Polls the music player for the current track and keeps it as the page JSON plus the album art as
 * JPEG bytes. The run loop waits while neither the music page nor the Claude page is wanted, or
 * while the bar is dormant. It then calls rebuild(), marks the pass with rebuilt() and waits at a
 * pace set by whether either page was asked for directly. rebuild() asks the player through the
 * seams and fetches art only when the track changes. act() queues player commands, after which the
 * context's shared now-playing state is re-read so the home line follows.
 */
#include "feeds/music/MusicFeed.h"

#include "feeds/FeedWaits.h"
#include "foundation/Timing.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPointer>

namespace {


// Music is polled on this page's demand too: a recent Claude fetch counts as wanting music.
const QString musicFeedClaudePage = QStringLiteral("claude");

} // namespace

// m_page starts with playing and hasTrack false, so a snapshot before the first rebuild reads as
// nothing playing.
MusicFeed::MusicFeed(FeedContext context, Seams seams)
    : LoopFeed(std::move(context))
    , m_seams(std::move(seams))
    , m_page{{QStringLiteral("playing"), false}, {QStringLiteral("hasTrack"), false}}
{
    // Empty seams fall back to the real player.
    if (!m_seams.nowPlaying)
        m_seams.nowPlaying = [] { return AppleMusic::nowPlaying(); };
    if (!m_seams.currentArtwork)
        m_seams.currentArtwork = [] { return AppleMusic::currentArtwork(); };
    // The home line reads the model's now-playing state, which music polling changes
    // without this feed: answers made ahead are remade when it does.
    if (m_context.onNowPlayingChanged)
        m_context.onNowPlayingChanged(this, [this] { Q_EMIT changed(); });
}

MusicFeed::~MusicFeed() = default;

bool MusicFeed::servable() const
{
    return freshlyRebuilt();
}

QCoro::Task<> MusicFeed::run(CancelToken cancel)
{
    QPointer<MusicFeed> self(this);
    const FeedContext &context = m_context;
    const QString page = pageId();
    const auto wanted = [&context](const QString &id) { return context.wanted && context.wanted(id); };
    const auto dormant = [&context] { return context.dormant && context.dormant(); };
    // Missing wanted or dormant hooks count as not wanted and not dormant.
    const std::function<bool()> eitherWanted = [=] { return (wanted(musicFeedClaudePage) || wanted(page)) && !dormant(); };
    while (!cancel.isCancelled() && self) {
        if (!eitherWanted()) {
            // Sleeps until the condition holds or the wait runs out, then the loop checks again.
            auto waiting = FeedWaits::untilHit(context, FeedContext::wantedSeconds, eitherWanted, cancel);
            co_await std::move(waiting);
            continue;
        }
        // True when Claude was fetched within the wanted window or the music page is wanted;
        // afterPass uses it to pick the wait.
        const bool direct = context.fetchedWithin(musicFeedClaudePage, FeedContext::wantedSeconds) || wanted(page);
        auto rebuilding = rebuild(cancel);
        co_await std::move(rebuilding);
        // The feed may be deleted or cancelled during the await, so nothing is touched after that.
        if (!self || cancel.isCancelled())
            co_return;
        rebuilt();

        auto waiting = FeedWaits::afterPass(context, direct, musicFeedClaudePage, cancel);
        co_await std::move(waiting);
    }
}

QCoro::Task<> MusicFeed::rebuild(CancelToken cancel)
{
    QPointer<MusicFeed> self(this);
    auto asking = m_seams.nowPlaying();
    const AppleMusic::NowPlaying now = co_await std::move(asking);
    if (!self || cancel.isCancelled())
        co_return;
    // The key joins title, artist and album with '|', e.g. "Song|Band|Album"; with no track it is
    // "||".
    const QString key = now.title + QLatin1Char('|') + now.artist + QLatin1Char('|') + now.album;
    // Art is fetched only for a new key, so a paused or repeated track reuses the stored JPEG.
    // Nothing is fetched without a track, and the old art stays.
    if (now.hasTrack && (!m_art || m_art->key != key)) {
        auto fetching = m_seams.currentArtwork();
        const std::optional<QImage> artwork = co_await std::move(fetching);
        if (!self || cancel.isCancelled())
            co_return;
        const std::optional<QByteArray> bytes = artwork ? jpeg(*artwork, artSide) : std::nullopt;
        // A missing or unencodable image stores empty bytes under the key, so that track is not
        // asked again and resource() serves nothing.
        m_art = Art{key, bytes.value_or(QByteArray())};
    }
    // The page is replaced whole on each pass; artKey changes with the key, so the art can be told
    // apart without its bytes.
    m_page = QJsonObject{
        {QStringLiteral("playing"), now.isPlaying},
        {QStringLiteral("hasTrack"), now.hasTrack},
        {QStringLiteral("title"), now.title},
        {QStringLiteral("artist"), now.artist},
        {QStringLiteral("album"), now.album},
        {QStringLiteral("artKey"), qint64(artKeyHash(key))},
    };
}

// Reads the context's shared now-playing state, not m_page, so it answers even while the loop
// idles; only a playing track with a title gives a line.
std::optional<Feed::HomeLine> MusicFeed::homeLine() const
{
    if (!m_context.nowPlaying)
        return std::nullopt;
    const AppleMusic::NowPlaying playing = m_context.nowPlaying();
    if (!playing.hasTrack || !playing.isPlaying || playing.title.isEmpty())
        return std::nullopt;
    return HomeLine{playing.title, QStringLiteral("live"), std::nullopt, {}};
}

std::optional<MonitorServer::Response> MusicFeed::act(const Action &action)
{
    if (action.pieces.size() != 2 || action.pieces.at(0) != QLatin1String("cmd"))
        return std::nullopt;
    // Queued so the reply goes out before the script runs; the command string is copied into the
    // lambda.
    QMetaObject::invokeMethod(this, [this, command = action.pieces.at(1)] { run(command); }, Qt::QueuedConnection);
    // ok is true whatever the second piece is.
    return MonitorServer::Response::json(QJsonObject{{QStringLiteral("ok"), true}});
}

void MusicFeed::run(const QString &command)
{
    QString script;
    // Any other word runs nothing.
    if (command == QLatin1String("play"))
        script = AppleMusic::playPauseScript;
    else if (command == QLatin1String("next"))
        script = AppleMusic::nextTrackScript;
    else if (command == QLatin1String("previous"))
        script = AppleMusic::previousTrackScript;
    else
        return;
    // A runMusic hook in the context replaces the direct player call.
    if (m_context.runMusic)
        m_context.runMusic(script);
    else
        AppleMusic::run(script);
    // This computer's idea of the track follows the player at once.
    [](QPointer<MusicFeed> self) -> QCoro::Task<> {
        auto reading = self->m_seams.nowPlaying();
        const AppleMusic::NowPlaying playing = co_await std::move(reading);
        if (!self || !self->m_context.nowPlaying || !self->m_context.setNowPlaying)
            co_return;
        // The state is written, and changed emitted, only on a difference, so a command that
        // changed nothing visible does not remake answers.
        if (self->m_context.nowPlaying() != playing) {
            self->m_context.setNowPlaying(playing);
            Q_EMIT self->changed();
        }
    }(this);
}

std::optional<Feed::Resource> MusicFeed::resource(const QString &name) const
{
    // Only "art.jpg" with non-empty bytes is served.
    if (name != QLatin1String("art.jpg") || !m_art || m_art->jpeg.isEmpty())
        return std::nullopt;
    return Resource{QStringLiteral("image/jpeg"), m_art->jpeg};
}

quint32 MusicFeed::artKeyHash(const QString &key)
{
    // Each UTF-8 byte is XORed in and the hash multiplied, wrapping modulo 2^32, so the same key
    // always gives the same number.
    quint32 hash = 2166136261u;
    for (const char byte : key.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 16777619u;
    }
    return hash;
}

std::optional<QByteArray> MusicFeed::jpeg(const QImage &image, int side)
{
    if (image.isNull() || side <= 0)
        return std::nullopt;
    // The aspect ratio is ignored: a 600×400 image is stretched to 240×240, not cropped. RGB32
    // drops any alpha before the JPEG write.
    const QImage square = image.scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    if (square.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(jpegQuality);
    // A failed write or empty output gives none rather than empty bytes.
    if (!writer.write(square) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}
