#pragma once

#include "core/StateTypes.h"
#include "server/MonitorServer.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class WakeSignal;

// One data feed of a companion page, owned by the hub and made by its page's `PageInfo`
// from a `FeedContext`, which it keeps and reads its settings, keys and rules from on every
// pass. The hub knows a feed only through this face: what page it fills, how to start, stop
// and wake it, and what it shows. Main thread only.
class Feed : public QObject
{
    Q_OBJECT
public:
    // The feed's line on the bar's home page. A line without a tone is written without the
    // "tone" member; a badge below 1 is left out.
    struct HomeLine {
        QString line;
        std::optional<QString> tone;
        std::optional<qint64> badge;
        // Further members the home app reads beside the line ("temp").
        QJsonObject more;
        friend bool operator==(const HomeLine &, const HomeLine &) = default;
    };

    // A bar action of the feed's page, as its path names it (the pieces after the page id),
    // checked for form by its page before it reaches the feed.
    struct Action {
        QStringList pieces;
        friend bool operator==(const Action &, const Action &) = default;
    };

    // A file the feed serves beside its page data ("art.jpg").
    struct Resource {
        QString contentType;
        QByteArray bytes;
    };

    explicit Feed(QString pageId, QObject *parent = nullptr)
        : QObject(parent)
        , m_pageId(std::move(pageId))
    {
    }

    // The id of the page the feed fills.
    const QString &pageId() const { return m_pageId; }

    // Starts the feed's loops; a running feed is stopped first.
    virtual void start() = 0;
    // Ends the feed's loops (and sockets); the feed keeps its data.
    virtual void stop() = 0;
    // What cuts the feed's current wait short; none when the feed waits on nothing.
    virtual WakeSignal *wake() = 0;
    // Asks for a pass at once (after a page action changed what the feed shows).
    virtual void refreshNow() = 0;
    // The page's data now.
    virtual QJsonObject snapshot() const = 0;
    // Whether the page may be served now; the data road answers "503" while it may not.
    virtual bool servable() const { return true; }
    // The same ahead of time, for answers made before they are asked for: none when the
    // page is served whatever its age; else it is served only while wanted and before this
    // monotonic stamp. Announced by changed() whenever it moves.
    virtual std::optional<qint64> servedUntilMs() const { return std::nullopt; }
    // The home page's line for this feed, none when it has nothing to say.
    virtual std::optional<HomeLine> homeLine() const { return std::nullopt; }
    // Checks `action` against what the feed shows and answers at once; slow work is queued
    // on the main thread. None: not an action of this feed (the data road answers "404").
    virtual std::optional<MonitorServer::Response> act(const Action &action)
    {
        Q_UNUSED(action)
        return std::nullopt;
    }
    // The file `name` beside the page data; none when the feed has no such file now.
    virtual std::optional<Resource> resource(const QString &name) const
    {
        Q_UNUSED(name)
        return std::nullopt;
    }
    // The names resource() may answer for.
    virtual QStringList resourceNames() const { return {}; }
    // The last failure of the feed's work, none after a success.
    virtual OptionalText lastError() const { return std::nullopt; }
    // When the feed's data last changed.
    virtual OptionalTime updatedAt() const { return std::nullopt; }

Q_SIGNALS:
    // The snapshot or the home line may differ from what they were.
    void changed();

private:
    QString m_pageId;
};
