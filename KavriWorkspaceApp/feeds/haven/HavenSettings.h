#pragma once

#include "feeds/PaneContext.h"
#include "feeds/haven/HavenPlacesPane.h"
#include "views/CredentialStatus.h"
#include "views/labels/StatusKind.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class CredentialRow;
class HavenFeed;
class StatusLabel;

// The Haven page's settings: the AIS stream key (a secret the hub keeps), a live line of how
// the stream is doing, redrawn every 3 s since the feed's counters change without telling
// anyone, and the places.
class HavenSettings : public QWidget
{
    Q_OBJECT
public:
    static constexpr int liveSeconds = 3;

    explicit HavenSettings(const PaneContext &context, HavenPlacesPane::Seams places = {}, QWidget *parent = nullptr);

    static QWidget *make(const PaneContext &context) { return new HavenSettings(context); }

    // The key row's mark and the live line for what the feed shows now (none: no feed).
    struct Live {
        StatusKind kind = StatusKind::info;
        QString text;
        friend bool operator==(const Live &, const Live &) = default;
    };
    static CredentialStatus keyStatus(const HavenFeed *feed);
    static Live liveLine(const HavenFeed *feed);

    CredentialRow *keyRow() const { return m_key; }
    StatusLabel *liveLabel() const { return m_live; }
    HavenPlacesPane *places() const { return m_places; }

private:
    void showLive();
    void showKey();
    HavenFeed *feed() const;

    PaneContext m_context;
    QPointer<Feed> m_feed;
    CredentialRow *m_key;
    StatusLabel *m_live;
    HavenPlacesPane *m_places;
    QTimer m_tick;
};
