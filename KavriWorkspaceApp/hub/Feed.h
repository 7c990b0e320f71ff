#pragma once

#include "core/StateTypes.h"

#include <QJsonObject>
#include <QObject>
#include <QString>

#include <optional>

class WakeSignal;

// One data feed of a companion page, owned by the hub. Each feed has its own `start`,
// taking the argument record of its row in the feed wiring (FeedStart); the hub knows it
// only through this face: what page it fills, how to stop and wake it, and what it shows.
// Main thread only.
class Feed : public QObject
{
    Q_OBJECT
public:
    // What the page data of some feeds depends on beyond the feed's own state.
    struct SnapshotArgs {
        bool hasKey = false;   // the feed's key is set
        bool clock24h = true;  // the user's clock style
        bool metric = true;    // the user's units
    };
    // The feed's line on the bar's home page.
    struct HomeLine {
        QString line;
        QString tone;
        std::optional<int> badge;
        friend bool operator==(const HomeLine &, const HomeLine &) = default;
    };

    explicit Feed(QString pageId, QObject *parent = nullptr)
        : QObject(parent)
        , m_pageId(std::move(pageId))
    {
    }

    // The id of the page the feed fills; also its field name in the hub.
    const QString &pageId() const { return m_pageId; }

    // Ends the feed's loops (and sockets); the feed keeps its data.
    virtual void stop() = 0;
    // What cuts the feed's current wait short; none when the feed waits on nothing.
    virtual WakeSignal *wake() = 0;
    // Asks for a pass at once (after a page action changed what the feed shows).
    virtual void refreshNow() = 0;
    // The page's data now.
    virtual QJsonObject snapshot(const SnapshotArgs &args) const = 0;
    // The home page's line for this feed, none when it has nothing to say.
    virtual std::optional<HomeLine> homeLine() const { return std::nullopt; }
    // The last failure of the feed's work, none after a success.
    virtual OptionalText lastError() const { return std::nullopt; }
    // When the feed's data last changed.
    virtual OptionalTime updatedAt() const { return std::nullopt; }

private:
    QString m_pageId;
};
