#include "cube/WeatherPreview.h"

#include "cards/CryptoCoinCard.h"
#include "cards/DateCard.h"
#include "cards/StatCard.h"
#include "cards/WeatherCard.h"
#include "core/AppSettings.h"
#include "core/shared/ClaudeUsageSnapshot.h"
#include "core/shared/CryptoStats.h"
#include "foundation/OneShot.h"
#include "foundation/Timing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QTimer>

#include <cstdio>

namespace {

// The longest wait for the live coin card.
constexpr double previewCoinWaitSeconds = 15;
constexpr int previewCubeSide = 240;
constexpr int previewStripWidth = 1424;
constexpr int previewStripHeight = 280;

struct PreviewSample {
    const char *name;
    double temperature;
    qint64 code;
    OpenMeteo::Sky::Kind sky;
    bool day;
    qint64 humidity;
    double wind;
    const char *place;
};

constexpr PreviewSample previewSamples[] = {
    {"clear-day", 21.0, 0, OpenMeteo::Sky::clear, true, 40, 8.0, "Amsterdam"},
    {"rain", 9.0, 63, OpenMeteo::Sky::rain, true, 92, 24.0, "Rotterdam"},
    {"cloudy-night", 4.0, 3, OpenMeteo::Sky::cloudy, false, 80, 12.0, "Utrecht"},
    {"snow", -2.0, 73, OpenMeteo::Sky::snow, true, 88, 10.0, "Groningen"},
};

OpenMeteo::Now previewWeather(const PreviewSample &sample)
{
    OpenMeteo::Now now;
    now.temperature = sample.temperature;
    now.unitSuffix = QStringLiteral("°C");
    now.code = sample.code;
    now.sky = sample.sky;
    now.isDay = sample.day;
    now.humidity = sample.humidity;
    now.windSpeed = sample.wind;
    now.windSuffix = QStringLiteral("km/h");
    now.place = QString::fromUtf8(sample.place);
    return now;
}

// Today's ethereum course, or nothing once the wait is over.
QCoro::Task<std::optional<CryptoStats::CoinDay>> previewCoinDay()
{
    const OneShot<std::optional<CryptoStats::CoinDay>> box;
    QTimer::singleShot(Timing::msecs(previewCoinWaitSeconds), [box] { box.finish(std::nullopt); });
    [](OneShot<std::optional<CryptoStats::CoinDay>> into) -> QCoro::Task<> {
        into.finish(co_await CryptoStats::today(QStringLiteral("ethereum"), QStringLiteral("eur")));
    }(box);
    co_return co_await box;
}

} // namespace

namespace WeatherPreview {

QStringList fileNames()
{
    QStringList names;
    for (const PreviewSample &sample : previewSamples) {
        names << QStringLiteral("cube-%1.png").arg(QLatin1String(sample.name));
        names << QStringLiteral("bar-%1.png").arg(QLatin1String(sample.name));
    }
    names << QStringLiteral("cube-claude.png") << QStringLiteral("cube-date-long.png") << QStringLiteral("cube-date-numeric.png")
          << QStringLiteral("cube-crypto-eth.png") << QStringLiteral("cube-crypto-empty.png");
    return names;
}

bool save(const QByteArray &card, int width, int height, const QString &path)
{
    if (width <= 0 || height <= 0 || card.size() < qsizetype(width) * height * 4)
        return false;
    const QImage image(reinterpret_cast<const uchar *>(card.constData()), width, height, width * 4,
                       QImage::Format_RGBA8888_Premultiplied);
    // QSaveFile writes through a link to its target; the link itself is what gets replaced.
    if (QFileInfo(path).isSymLink() && !QFile::remove(path))
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QImageWriter writer(&file, "png");
    if (!writer.write(image)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QCoro::Task<QStringList> render(QString folder)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    QStringList missing;
    const auto keep = [&](const QString &name, const std::optional<QByteArray> &card, int width, int height) {
        if (!card || !save(*card, width, height, dir.filePath(name)))
            missing << name;
    };

    for (const PreviewSample &sample : previewSamples) {
        const OpenMeteo::Now weather = previewWeather(sample);
        const QString name = QLatin1String(sample.name);
        keep(QStringLiteral("cube-%1.png").arg(name),
             WeatherCard::render(previewCubeSide, previewCubeSide, weather, true, Timing::now()), previewCubeSide, previewCubeSide);
        keep(QStringLiteral("bar-%1.png").arg(name),
             WeatherCard::render(previewStripWidth, previewStripHeight, weather, true, Timing::now()), previewStripWidth,
             previewStripHeight);
    }

    // The Claude Code feed reads the session logs; until it does there is no data to show.
    const ClaudeUsage::Snapshot claude;
    keep(QStringLiteral("cube-claude.png"), StatCard::claude(claude, QStringLiteral("Max 5×"), 20'000'000, previewCubeSide),
         previewCubeSide, previewCubeSide);
    keep(QStringLiteral("cube-date-long.png"),
         DateCard::render(previewCubeSide, AppSettings::DateStyle::long_, true, true, Timing::now()), previewCubeSide,
         previewCubeSide);
    keep(QStringLiteral("cube-date-numeric.png"),
         DateCard::render(previewCubeSide, AppSettings::DateStyle::numeric, true, true, Timing::now()), previewCubeSide,
         previewCubeSide);

    const std::optional<CryptoStats::CoinDay> day = co_await previewCoinDay();
    keep(QStringLiteral("cube-crypto-eth.png"),
         CryptoCoinCard::render(day, QStringLiteral("ethereum"), QStringLiteral("eur"), previewCubeSide), previewCubeSide,
         previewCubeSide);
    keep(QStringLiteral("cube-crypto-empty.png"), CryptoCoinCard::render(std::nullopt, QString(), QStringLiteral("eur"), previewCubeSide),
         previewCubeSide, previewCubeSide);
    co_return missing;
}

QCoro::Task<int> run(QString folder)
{
    const QStringList missing = co_await render(folder);
    if (missing.isEmpty()) {
        std::fprintf(stdout, "wrote weather previews to %s\n", qPrintable(folder));
        std::fflush(stdout);
        co_return 0;
    }
    for (const QString &name : missing)
        std::fprintf(stderr, "Could not write %s in %s.\n", qPrintable(name), qPrintable(folder));
    std::fflush(stderr);
    co_return 1;
}

} // namespace WeatherPreview
