#include "cube/CubeArea.h"

#include "core/AppSettings.h"
#include "core/PowerState.h"

#include <QPointer>

// Music polling: keeps nowPlaying current as often as somebody needs it. Every 3 s while
// music is wanted, one refresh per 30 s while the bar shows its home page, silence
// otherwise; musicWake makes it decide again at once.

void CubeArea::setMusicSources(MusicSources sources)
{
    m_musicSources = std::move(sources);
    if (!m_musicSources.nowPlaying)
        m_musicSources.nowPlaying = [] { return AppleMusic::nowPlaying(); };
}

bool CubeArea::musicWanted() const
{
    const AppSettings *settings = m_context.settings;
    const auto since = [this](const QString &page) {
        return m_musicSources.secondsSinceHit ? m_musicSources.secondsSinceHit(page) : std::nullopt;
    };
    const std::optional<double> music = since(QStringLiteral("music"));
    if (music && *music < musicPageFreshSeconds)
        return true;
    const bool idle = m_musicSources.idle ? m_musicSources.idle() : PowerState::shared().idle();
    if (idle)
        return false;
    if (settings ? settings->vivoCards().contains(Theme::music) : m_vivoLayerNames.contains(QStringLiteral("Music")))
        return true;
    return m_musicSources.showingCubeCards && m_musicSources.showingCubeCards() && m_selectedAddon == Theme::music;
}

bool CubeArea::homeFreshForMusic() const
{
    const std::optional<double> home =
        m_musicSources.secondsSinceHit ? m_musicSources.secondsSinceHit(QStringLiteral("home")) : std::nullopt;
    return home && *home < homeFreshSeconds;
}

void CubeArea::startMusicPolling()
{
    if (m_musicPollTask.isRunning())
        return;
    musicLoop(m_musicPollTask.restart());
}

QCoro::Task<> CubeArea::askMusicPlayer(CancelToken cancel)
{
    QPointer<CubeArea> self(this);
    auto asking = m_musicSources.nowPlaying ? m_musicSources.nowPlaying() : AppleMusic::nowPlaying();
    const AppleMusic::NowPlaying now = co_await std::move(asking);
    if (!self || cancel.isCancelled())
        co_return;
    setNowPlaying(now); // an equal answer is not assigned
}

QCoro::Task<> CubeArea::musicLoop(CancelToken cancel)
{
    QPointer<CubeArea> self(this);
    while (!cancel.isCancelled() && self) {
        const bool homeFresh = homeFreshForMusic();
        if (musicWanted()) {
            auto asking = askMusicPlayer(cancel);
            co_await std::move(asking);
            if (!self || cancel.isCancelled())
                co_return;
            // Counts through suspend; only cancellation cuts it short.
            WakeSignal pause;
            auto sleeping = pause.sleep(musicPollSeconds, cancel);
            co_await std::move(sleeping);
        } else if (homeFresh) {
            auto asking = askMusicPlayer(cancel);
            co_await std::move(asking);
            if (!self || cancel.isCancelled())
                co_return;
            auto waiting = musicDeadlineWait(homeRefreshSeconds, false, cancel);
            co_await std::move(waiting);
        } else {
            auto waiting = musicDeadlineWait(musicIdleSeconds, true, cancel);
            co_await std::move(waiting);
        }
    }
}

QCoro::Task<> CubeArea::musicDeadlineWait(double limit, bool homeEndsIt, CancelToken cancel)
{
    const std::function<bool()> done = [this, homeEndsIt] {
        return musicWanted() || (homeEndsIt && homeFreshForMusic());
    };
    auto waiting = m_musicWake.sleepUntil(limit, done, std::move(cancel));
    co_await std::move(waiting);
}
