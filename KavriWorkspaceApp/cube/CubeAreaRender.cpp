// Drawing one cube card: each kind's source, then its renderer; and the picture card's
// file, read with care because the path is the user's and may name anything.
#include "cube/CubeArea.h"

#include "cards/CalendarCard.h"
#include "cards/CryptoCoinCard.h"
#include "cards/DateCard.h"
#include "cards/NowPlayingCard.h"
#include "cards/StatCard.h"
#include "cards/WeatherCard.h"
#include "core/AppSettings.h"
#include "core/AreaContext.h"
#include "core/shared/CryptoStats.h"
#include "feeds/CalendarSource.h"
#include "foundation/DeviceImage.h"
#include "foundation/ImageShrink.h"
#include "foundation/TextFiles.h"
#include "foundation/PoolTask.h"
#include "foundation/Timing.h"
#include "foundation/WireLog.h"
#include "protocol/DiderOroError.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPointer>

#include <cmath>
#include <exception>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "weather: 13°C Partly cloudy @ Utrecht"; halves round away from zero.
QString cubeWeatherLogLine(const OpenMeteo::Now &now)
{
    const QString degrees = std::isfinite(now.temperature) ? QString::number(std::llround(now.temperature)) : QStringLiteral("?");
    return QStringLiteral("weather: ") + degrees + now.unitSuffix + QLatin1Char(' ') + now.sky.label() + QStringLiteral(" @ ")
        + (now.place.isEmpty() ? QStringLiteral("?") : now.place);
}

// The coin slot of a coin card kind: 0 for "crypto", 1 to 4 for "crypto2" to "crypto5".
int cubeCoinSlot(Theme card)
{
    switch (card.kind()) {
    case Theme::crypto2: return 1;
    case Theme::crypto3: return 2;
    case Theme::crypto4: return 3;
    case Theme::crypto5: return 4;
    default: return 0;
    }
}

// The bytes of a regular file of at most `limit` bytes. Opened without blocking, and the
// kind checked on the open file itself, so a FIFO or device swapped in cannot stall us.
std::optional<QByteArray> cubeRegularFileBytes(const QString &path, qint64 limit)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > limit) {
        ::close(fd);
        return std::nullopt;
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes = TextFiles::readUpTo(file, limit + 1);
    if (bytes.size() > limit)
        return std::nullopt; // it grew while we read
    return bytes;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> CubeArea::renderTheme(Theme card, QPointer<AppSettings> settings)
{
    QPointer<CubeArea> self(this);
    if (!settings || card.isLiveFeed())
        co_return std::nullopt;
    const bool clock24h = settings->clock24h();

    switch (card.kind()) {
    case Theme::weather: {
        const bool metric = settings->units() == AppSettings::Units::metric;
        std::optional<OpenMeteo::Now> now;
        std::exception_ptr failure;
        try {
            if (!m_neighbours.currentWeather)
                throw DiderOroError::protocolError(QStringLiteral("weather: no weather service"));
            auto fetching = m_neighbours.currentWeather(settings.data(), metric);
            now = co_await std::move(fetching);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return std::nullopt;
        if (now) {
            WireLog::shared().event(cubeWeatherLogLine(*now));
        } else {
            // The host, the code or the protocol's words go to the log only.
            m_context.say(QStringLiteral("Weather unavailable: ") + OpenMeteo::failureText(failure));
            WireLog::shared().event(QStringLiteral("weather FAILED: ") + errorDescription(failure));
        }
        co_return WeatherCard::render(cardSide, cardSide, now, clock24h, Timing::now());
    }
    case Theme::music: {
        auto asking = AppleMusic::nowPlaying();
        const AppleMusic::NowPlaying playing = co_await std::move(asking);
        if (!self)
            co_return std::nullopt;
        setNowPlaying(playing);
        auto fetching = AppleMusic::currentArtwork();
        const std::optional<QImage> art = co_await std::move(fetching);
        if (!self)
            co_return std::nullopt;
        co_return NowPlayingCard::render(cardSide, art.value_or(QImage()), m_nowPlaying.title, m_nowPlaying.artist);
    }
    case Theme::claude: {
        const QString plan = AppSettings::claudePlanLabel(settings->claudePlan());
        const qint64 budget = settings->claudeDailyBudget();
        // It reads local session logs: off the main thread.
        const std::function<ClaudeUsage::Snapshot(double)> source = m_seams.claudeSnapshot;
        const std::function<ClaudeUsage::Snapshot()> work = [source] {
            return source ? source(claudeActiveWindow) : ClaudeUsage::Snapshot{};
        };
        auto computing = onThreadPool(work);
        const ClaudeUsage::Snapshot snapshot = co_await std::move(computing);
        co_return StatCard::claude(snapshot, plan, budget, cardSide);
    }
    case Theme::crypto:
    case Theme::crypto2:
    case Theme::crypto3:
    case Theme::crypto4:
    case Theme::crypto5: {
        const QString coin = settings->cryptoCoinsConfigured().value(cubeCoinSlot(card));
        const QString currency = settings->cryptoCurrency();
        std::optional<CryptoStats::CoinDay> day;
        if (!coin.isEmpty()) {
            auto fetching = CryptoStats::today(coin, currency);
            day = co_await std::move(fetching);
        }
        co_return CryptoCoinCard::render(day, coin, currency, cardSide);
    }
    case Theme::calendar: {
        auto drawing = renderCalendar(settings);
        co_return co_await std::move(drawing);
    }
    case Theme::picture:
        co_return pictureRGBA(settings->vivoPicturePath(), cardSide);
    case Theme::date:
        co_return DateCard::render(cardSide, settings->dateStyle(), settings->dateShowWeekday(), settings->dateShowYear(), Timing::now());
    default:
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QByteArray>> CubeArea::renderCalendar(QPointer<AppSettings> settings)
{
    const QStringList calendars = settings->calendarIDs();
    const bool clock24h = settings->clock24h();
    // Drawing never asks: without chosen calendars the card says where to choose them, and
    // only the user opens the chooser ("Choose calendars…" beside the card).
    const CalAuth access = CalendarSource::authorization();
    QList<CalEvent> events;
    if (access == CalAuth::authorized) {
        auto searching = CalendarSource::upcoming(3, calendars, 1);
        events = co_await std::move(searching);
    }
    co_return CalendarCard::render(events, access, cardSide, clock24h);
}

std::optional<QByteArray> CubeArea::pictureRGBA(const QString &path, int size)
{
    if (path.isEmpty() || size <= 0)
        return std::nullopt;
    const std::optional<QByteArray> bytes = cubeRegularFileBytes(path, maxPictureBytes);
    if (!bytes)
        return std::nullopt;
    QByteArray data = *bytes;
    QBuffer buffer(&data);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The reader refuses pictures whose pixels would pass its allocation limit before it
    // allocates them, so a small file claiming a huge picture costs nothing. Below that limit
    // a GIF of a few bytes can still make its decoder clear tens of megabytes of canvas, so
    // its canvas has a cap of its own.
    QImageReader reader(&buffer);
    if (!ImageShrink::canvasWithinLimit(reader))
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return DeviceImage::rgba(image, size, size);
}
