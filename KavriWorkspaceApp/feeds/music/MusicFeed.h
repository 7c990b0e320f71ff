#pragma once

#include "feeds/LoopFeed.h"
#include "platform/AppleMusic.h"

#include <QByteArray>
#include <QImage>
#include <QJsonObject>

#include <functional>

// The music page: the player's track, polled with the Claude page's rhythm (every 2 s while
// the bar looks at music or Claude, else every 30 s or at once when Claude is fetched), and
// the album art of the track as "art.jpg". Its actions play, pause and skip.
class MusicFeed : public LoopFeed
{
    Q_OBJECT
public:
    // The player; empty members take the real one (AppleMusic::nowPlaying, currentArtwork).
    struct Seams {
        std::function<QCoro::Task<AppleMusic::NowPlaying>()> nowPlaying;
        std::function<QCoro::Task<std::optional<QImage>>()> currentArtwork;
    };

    // The album art of the current track: its key and JPEG bytes (empty without art).
    struct Art {
        QString key;
        QByteArray jpeg;
        friend bool operator==(const Art &, const Art &) = default;
    };

    // The album art's side in pixels and JPEG quality.
    static constexpr int artSide = 240;
    static constexpr int jpegQuality = 85;

    explicit MusicFeed(FeedContext context, Seams seams = {});
    ~MusicFeed() override;

    QJsonObject snapshot() const override { return m_page; }
    // Wanted, and rebuilt under 600 s ago.
    bool servable() const override;
    std::optional<qint64> servedUntilMs() const override { return rebuiltUntilMs(); }
    // The track that plays, as this computer knows it.
    std::optional<HomeLine> homeLine() const override;
    // "cmd/play", "cmd/next", "cmd/previous" (any other command is accepted and does nothing).
    std::optional<MonitorServer::Response> act(const Action &action) override;
    // "art.jpg": the current track's art, while it has any.
    std::optional<Resource> resource(const QString &name) const override;
    QStringList resourceNames() const override { return {QStringLiteral("art.jpg")}; }

    const std::optional<Art> &art() const { return m_art; }

    // The integer the page's "artKey" carries: FNV-1a (32 bits) of the key's UTF-8.
    static quint32 artKeyHash(const QString &key);
    // The square JPEG of `image`, `side` pixels a side, scaled to fill; none on failure.
    static std::optional<QByteArray> jpeg(const QImage &image, int side);

private:
    friend struct FeedTestAccess;
    QCoro::Task<> run(CancelToken cancel) override;
    QCoro::Task<> rebuild(CancelToken cancel);
    void run(const QString &command);

    Seams m_seams;
    QJsonObject m_page;
    std::optional<Art> m_art;
};
