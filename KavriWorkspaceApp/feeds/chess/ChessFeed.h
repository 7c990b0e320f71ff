#pragma once

#include "feeds/Feed.h"
#include "feeds/FeedContext.h"
#include "foundation/CancelToken.h"
#include "foundation/WakeSignal.h"

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QStringList>
#include <QUrl>

#include <qcoro/qcorotask.h>

#include <optional>

class FeedHttp;

// The Chess page: one player's games, ratings and the puzzle of the day from Chess.com's
// public data API, which needs no key; of the user only the name is sent, in the paths.
// While the page is wanted it makes a pass every 90 s and asks each resource only when its
// last answer is old enough for it (games in progress every pass, ratings every 10 minutes,
// the newest month every 5, the profile and the month list every 6 hours, the puzzle every
// 3), with the ETag of the last answer. A change of name settles for 1.5 s before everything
// starts over. Asked to slow down, it pauses as long as Chess.com says. Main thread only.
class ChessFeed : public Feed
{
    Q_OBJECT
public:
    struct Options {
        QUrl apiBase;        // Chess.com's data API; the user default's or the real one when empty
        QString websiteHost; // whose member addresses the name may be pasted as
        FeedHttp *http = nullptr; // the client; one of its own when null
    };

    static constexpr double settleTime = 1.5;
    static constexpr double activeWait = 90;
    static constexpr double idleWait = 600;
    static constexpr double rateFloor = 30;
    static constexpr double requestTimeout = 20;
    static constexpr double defaultPause = 60;
    static constexpr double longestPause = 86400;
    static constexpr qsizetype bodyCap = 32 * 1024 * 1024;
    static constexpr qsizetype longestETag = 1024;
    // Answers above this are decoded off the main thread.
    static constexpr qsizetype inlineDecodeLimit = 256 * 1024;

    explicit ChessFeed(FeedContext context);
    ChessFeed(FeedContext context, Options options);
    ~ChessFeed() override;

    void start() override;
    void stop() override;
    WakeSignal *wake() override { return &m_wake; }
    // Every resource is asked again at the next pass in which the page is wanted, without
    // ETags; a pause and an unknown player are forgotten.
    void refreshNow() override;
    QJsonObject snapshot() const override;
    std::optional<HomeLine> homeLine() const override;
    OptionalText lastError() const override { return m_lastError; }
    OptionalTime updatedAt() const override { return m_updatedAt; }
    // The player in a line ("Erik · Blitz 1500"), set by each card that is not empty.
    const OptionalText &summary() const { return m_summary; }

    // The name the answers belong to; empty when none.
    const QString &me() const { return m_me; }
    // The name in the setting now, cleaned; empty when none.
    QString user() const;
    const QJsonObject &card() const { return m_built; }
    double lastWait() const { return m_lastWait; }

    // The rules the loop follows, apart so they can be read and checked on their own.
    // The wait after a pass: 600 s while not active; else the pause left + 2 s (at least
    // 30 s) while one runs, otherwise 90 s.
    static double passWait(bool active, double pauseLeft);
    // Whether a resource last answered at `fetchedMs` (monotonic) is due at `nowMs`.
    static bool due(std::optional<qint64> fetchedMs, double age, qint64 nowMs);
    // The pause a 429 asks for: a finite number of seconds within 0 to 86400; 60 for a
    // missing header or one that is not a number.
    static double retryAfter(const std::optional<QByteArray> &header);
    // The path of the month of `now` in archive addresses: "/games/2026/03" (UTC).
    static QString monthPath(const QDateTime &now);
    // Whether a month address from the archive list may be fetched: the API's origin and
    // "<base path>/pub/player/<me>/games/<yyyy>/<mm>" exactly.
    static bool archiveAllowed(const QUrl &base, const QString &me, const QString &address);
    // Whether an ETag may be kept and sent back: no control character, at most 1 KiB.
    static bool storableETag(const QByteArray &tag);

private:
    struct Failure {
        QString message;
    };
    // The outcome of one request: a new value, or none when the stored one stands (304).
    using Answer = std::optional<QJsonValue>;

    QCoro::Task<> run(CancelToken cancel);
    QCoro::Task<> refresh(CancelToken cancel);
    // Throws Failure and CancelledError.
    QCoro::Task<Answer> get(QString address, QString key, CancelToken cancel);
    void reset(const QString &name);
    void rebuild();
    bool active() const;
    bool isDue(const QString &key, double age) const;
    double pauseLeft() const;
    QString playerAddress() const;

    FeedContext m_context;
    QUrl m_base;
    QString m_websiteHost;
    FeedHttp *m_http;
    WakeSignal m_wake;
    LoopHandle m_loop;

    OptionalText m_lastError;
    OptionalTime m_updatedAt;
    OptionalText m_summary;
    QString m_me;
    QJsonObject m_profile;
    QJsonObject m_stats;
    QJsonArray m_current;
    QStringList m_archives;
    QMap<QString, QJsonArray> m_months;
    QJsonObject m_puzzle;
    QHash<QString, qint64> m_fetchedAt; // monotonic ms
    QHash<QString, QByteArray> m_etags;
    QJsonObject m_built;
    std::optional<qint64> m_rateUntilMs; // monotonic
    bool m_unknown = false;
    bool m_forced = false;
    double m_lastWait = 0;
};
