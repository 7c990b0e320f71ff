#pragma once

#include "core/StateTypes.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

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
        friend bool operator==(const HomeLine &, const HomeLine &) = default;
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
    // The home page's line for this feed, none when it has nothing to say.
    virtual std::optional<HomeLine> homeLine() const { return std::nullopt; }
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
