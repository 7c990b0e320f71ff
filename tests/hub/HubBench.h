#pragma once

#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "core/AreaSignals.h"
#include "foundation/Store.h"
#include "foundation/Timing.h"
#include "hub/BarPages.h"
#include "support/MemorySecretStore.h"
#include "support/HubFeeds.h"
#include "support/StubFeed.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

// The quiet defaults of a hub under test: no player, no calendars, never the real buses.
inline QCoro::Task<AppleMusic::NowPlaying> hubBenchNothingPlays()
{
    co_return AppleMusic::NowPlaying{};
}
inline QCoro::Task<std::optional<QImage>> hubBenchNoArtwork()
{
    co_return std::nullopt;
}
inline QCoro::Task<QList<CalEvent>> hubBenchNoEvents(int, QStringList, int)
{
    co_return QList<CalEvent>{};
}

// A monotonic clock the test moves by hand, in seconds.
class ManualMonotonic
{
public:
    ManualMonotonic() { Timing::setMonotonicClock([this] { return m_ms; }); }
    ~ManualMonotonic() { Timing::setMonotonicClock({}); }
    void advance(double seconds) { m_ms += qint64(seconds * 1000); }
    // Loops that need time to pass go back to the real clock.
    void useRealClock() { Timing::setMonotonicClock({}); }

private:
    qint64 m_ms = 1'000'000;
};

// A hub of stub feeds (and the hub's own pages' feeds over quiet doubles) over a store in memory, with the bar's screen, this computer's
// idleness and the installed companion apps set by the test.
struct HubBench {
    using Adjust = std::function<void(BarPages::Neighbours &, HubFeedSeams &)>;
    explicit HubBench(Adjust adjust = {})
    {
        BarPages::Neighbours n = neighbours();
        HubFeedSeams feeds = feedSeams();
        if (adjust)
            adjust(n, feeds);
        BarPages::Seams s;
        s.idle = [this] { return idle; };
        s.catalogue = withHubFeeds(stubFeedCatalogue(journal), feeds);
        hub = std::make_unique<BarPages>(context, std::move(n), std::move(s));
    }

    ManualMonotonic clock;
    QTemporaryDir folder;
    Store store{folder.path() + QStringLiteral("/app"), std::make_shared<MemorySecretStore>()};
    AreaSignals announcements;
    std::unique_ptr<AppSettings> settings = std::make_unique<AppSettings>(
        SettingsSecrets{[] { return std::optional<QString>(); },
                        [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
        folder.path());
    AreaContext context = [this] {
        AreaContext c;
        c.store = &store;
        c.announcements = &announcements;
        c.settings = settings.get();
        return c;
    }();
    std::shared_ptr<QStringList> journal = std::make_shared<QStringList>();
    OptionalBool screenOn;
    bool idle = false;
    QSet<QString> installed;
    int musicWakes = 0;
    std::unique_ptr<BarPages> hub;

    BarPages::Neighbours neighbours()
    {
        BarPages::Neighbours n;
        n.barAppVersion = [this](const QString &page) {
            return installed.contains(page) ? std::optional<QString>(QStringLiteral("1.0")) : std::nullopt;
        };
        n.barScreenOn = [this] { return screenOn; };
        n.wakeMusic = [this] { ++musicWakes; };
        return n;
    }
    static HubFeedSeams feedSeams()
    {
        HubFeedSeams s;
        s.nowPlaying = &hubBenchNothingPlays;
        s.currentArtwork = &hubBenchNoArtwork;
        s.upcoming = &hubBenchNoEvents;
        s.calendarAuthorization = [] { return CalAuth::notDetermined; };
        return s;
    }
    StubFeed &stub(const QString &page) { return *static_cast<StubFeed *>(hub->feed(page)); }
    // The page of `id` as its feed has it now.
    QJsonObject page(const QString &id) const { return hub->feed(id)->snapshot(); }
    QStringList take()
    {
        const QStringList events = *journal;
        journal->clear();
        return events;
    }
};

