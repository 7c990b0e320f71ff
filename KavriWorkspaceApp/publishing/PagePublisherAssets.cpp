// The pictures the page shows and the small values it takes from this computer.
#include "publishing/PagePublisher.h"

#include "cards/CardKit.h"
#include "cards/WeatherCard.h"
#include "core/AreaContext.h"
#include "core/shared/VendorHosts.h"
#include "foundation/ImageCodec.h"
#include "foundation/OnBarThread.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cstdlib>

namespace {

struct ButtonIconRow {
    const char *file;
    const char *symbol;
};
constexpr ButtonIconRow kButtonIconRows[] = {
    {"btn-next.png", "forward.end.fill"},
    {"btn-music.png", "playpause.fill"},
};

} // namespace

QCoro::Task<std::optional<QByteArray>> PagePublisher::renderPageCover()
{
    QPointer<AppSettings> held = m_context.settings;
    if (!held)
        co_return std::nullopt;
    const bool metric = held->units() == AppSettings::Units::metric;
    std::optional<OpenMeteo::Now> weather;
    if (m_neighbours.currentWeather) {
        try {
            auto asking = m_neighbours.currentWeather(held.data(), metric);
            weather = co_await std::move(asking);
        } catch (const std::exception &) {
            // A cover without weather is still a cover.
        }
    }
    if (!held)
        co_return std::nullopt;
    const std::optional<QByteArray> rgba = WeatherCard::render(coverSide, coverSide, weather, held->clock24h(), Timing::now());
    if (!rgba)
        co_return std::nullopt;
    co_return ImageCodec::pngData(*rgba, coverSide, coverSide);
}

std::optional<QByteArray> PagePublisher::symbolTilePNG(const QString &symbol, int size)
{
    if (size <= 0)
        return std::nullopt;
    QImage tile(size, size, QImage::Format_ARGB32_Premultiplied);
    if (tile.isNull())
        return std::nullopt;
    tile.fill(Qt::transparent);
    {
        QPainter painter(&tile);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath background;
        background.addRoundedRect(QRectF(0, 0, size, size), 48, 48);
        painter.fillPath(background, QColor::fromRgbF(0.16f, 0.20f, 0.32f, 1.0f));
        // The glyph, white, centred at 0.42 of the tile; an unknown name draws nothing.
        const double side = size * 0.42;
        const QRectF glyph((size - side) / 2, (size - side) / 2, side, side);
        CardKit::symbol(painter, symbol, Qt::white, glyph);
    }
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !tile.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    return png;
}

QCoro::Task<> PagePublisher::uploadButtonIcons(DiveVezSession session)
{
    for (const ButtonIconRow &row : kButtonIconRows) {
        const std::optional<QByteArray> tile = symbolTilePNG(QLatin1String(row.symbol), tileSide);
        if (!tile)
            continue;
        const QString name = QLatin1String(row.file);
        const QByteArray bytes = *tile;
        auto uploading = onBarThread<void>(*m_context.barIo, [session, bytes, name] { return session.uploadPageAsset(bytes, name); });
        co_await std::move(uploading);
    }
}

QCoro::Task<std::optional<PagePublisher::Coordinates>> PagePublisher::resolveCoordinates()
{
    AppSettings *settings = m_context.settings;
    if (!settings || !m_neighbours.resolveLocation)
        co_return std::nullopt;
    try {
        auto resolving = m_neighbours.resolveLocation(settings);
        const WeatherPlace place = co_await std::move(resolving);
        co_return Coordinates{coordinateText(place.lat), coordinateText(place.lon), place.name};
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QString PagePublisher::coordinateText(double degrees)
{
    // asprintf formats in the C locale: a point, never a comma.
    return QString::asprintf("%.4f", degrees);
}

QString PagePublisher::worldTimeOffset(const QTimeZone &zone, const QDateTime &at)
{
    const int offset = zone.offsetFromUtc(at);
    const QChar sign = offset >= 0 ? QLatin1Char('+') : QLatin1Char('-');
    const int amount = std::abs(offset);
    return QStringLiteral("GMT%1%2:%3").arg(sign).arg(amount / 3600).arg((amount % 3600) / 60, 2, 10, QLatin1Char('0'));
}

QString PagePublisher::standardPageIcon()
{
    return VendorHosts::fromUserDefaults().standardPageIcon();
}
