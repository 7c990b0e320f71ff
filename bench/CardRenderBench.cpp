// Cost of drawing the cube's cards: each card at 240 x 240 (the weather card also at the
// cover's 480 x 480 and the bar strip's 1424 x 280) beside a floor that draws the same
// gradient and texts with plain QPainter::drawText, and beside what every frame costs after
// drawing (the cube image encode and a PNG). The card's texts with and without their shadows
// show what the blur costs.
#include "cards/CalendarCard.h"
#include "cards/CardKit.h"
#include "cards/CryptoCoinCard.h"
#include "cards/DateCard.h"
#include "cards/NowPlayingCard.h"
#include "cards/StatCard.h"
#include "cards/WeatherCard.h"
#include "foundation/DeviceImage.h"
#include "foundation/ImageCodec.h"
#include "support/CardSamples.h"

#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>


namespace {

const QDateTime kMoment(QDate(2026, 3, 14), QTime(14, 0));

struct Card {
    const char *name;
    int width;
    int height;
    std::function<std::optional<QByteArray>()> render;
};

const std::vector<Card> &cards()
{
    static const std::vector<Card> all = [] {
        const OpenMeteo::Now weather = CardSamples::weather(14.5, OpenMeteo::Sky::partlyCloudy, true, 61, 17, QStringLiteral("Amsterdam"));
        const CryptoStats::CoinDay day = CardSamples::coinDay(288, 25, 0.5);
        const QImage art = CardSamples::artwork(600);
        const QList<CalEvent> events{{QStringLiteral("Design review"), kMoment.addSecs(1500), kMoment.addSecs(3300), false, {0.2, 0.6, 1.0}},
                                     {QStringLiteral("Lunch"), kMoment.addSecs(7200), kMoment.addSecs(9000), false, {1.0, 0.6, 0.1}},
                                     {QStringLiteral("Gym"), kMoment.addSecs(18000), kMoment.addSecs(21600), false, {0.3, 0.85, 0.4}}};
        return std::vector<Card>{
            {"weather", 240, 240, [=] { return WeatherCard::render(240, 240, weather, true, kMoment); }},
            {"date", 240, 240, [] { return DateCard::render(240, AppSettings::DateStyle::long_, true, true, kMoment); }},
            {"calendar", 240, 240, [=] { return CalendarCard::render(events, CalAuth::authorized, 240, true); }},
            {"coin", 240, 240, [=] { return CryptoCoinCard::render(day, QStringLiteral("ethereum"), QStringLiteral("eur"), 240); }},
            {"music", 240, 240, [=] { return NowPlayingCard::render(240, art, QStringLiteral("Harvest Moon"), QStringLiteral("Neil Young")); }},
            {"claude", 240, 240, [] { return StatCard::claude({2, 16000000, true, 1}, QStringLiteral("Max 5×"), 20000000, 240); }},
            {"weather_cover", 480, 480, [=] { return WeatherCard::render(480, 480, weather, true, kMoment); }},
            {"weather_strip", 1424, 280, [=] { return WeatherCard::render(1424, 280, weather, true, kMoment); }},
        };
    }();
    return all;
}

// The texts a card writes, as the kit saw them.
QList<CardKit::TextCall> textsOf(const Card &card)
{
    CardKit::TextRecorder recorder;
    card.render();
    return recorder.calls();
}

void BM_Card(benchmark::State &state, const Card &card)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(card.render());
}

// The floor: the same gradient and texts, drawn with QPainter alone (no elision, no shadow,
// no symbol) straight into the bytes handed out, as the kit's canvas does (without its
// final reordering of each pixel's bytes).
void BM_Floor(benchmark::State &state, const Card &card)
{
    const QList<CardKit::TextCall> texts = textsOf(card);
    for (auto _ : state) {
        QByteArray bytes(qsizetype(card.width) * card.height * 4, Qt::Uninitialized);
        {
            QImage image(reinterpret_cast<uchar *>(bytes.data()), card.width, card.height, card.width * 4,
                         QImage::Format_ARGB32_Premultiplied);
            image.setDotsPerMeterX(2835);
            image.setDotsPerMeterY(2835);
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
            QLinearGradient gradient(0, 0, 0, card.height);
            gradient.setColorAt(0, QColor(80, 120, 190));
            gradient.setColorAt(1, QColor(130, 170, 220));
            painter.fillRect(image.rect(), gradient);
            for (const CardKit::TextCall &call : texts) {
                painter.setFont(CardKit::font(call.style.size, call.style.weight));
                painter.setPen(call.style.color);
                painter.drawText(call.rect, Qt::AlignHCenter | Qt::AlignTop, call.text);
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
}

// The card's texts through the kit on a plain canvas, with their shadows and without.
void BM_Texts(benchmark::State &state, const Card &card, bool shadows)
{
    QList<CardKit::TextCall> texts = textsOf(card);
    if (!shadows) {
        for (CardKit::TextCall &call : texts)
            call.style.shadow.alpha = 0;
    }
    QImage image(card.width, card.height, QImage::Format_ARGB32_Premultiplied);
    image.setDotsPerMeterX(2835);
    image.setDotsPerMeterY(2835);
    for (auto _ : state) {
        image.fill(Qt::black);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        for (const CardKit::TextCall &call : texts)
            CardKit::text(painter, call.text, call.rect, call.style);
    }
}

void BM_Encode(benchmark::State &state, const Card &card)
{
    const QByteArray bytes = card.render().value_or(QByteArray());
    for (auto _ : state)
        benchmark::DoNotOptimize(DeviceImage::encode(card.width, card.height, bytes, false));
}

void BM_Png(benchmark::State &state, const Card &card)
{
    const QByteArray bytes = card.render().value_or(QByteArray());
    for (auto _ : state)
        benchmark::DoNotOptimize(ImageCodec::pngData(bytes, card.width, card.height));
}

void registerAll()
{
    for (const Card &card : cards()) {
        const std::string name = card.name;
        benchmark::RegisterBenchmark(("card/" + name).c_str(), BM_Card, card)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("floor/" + name).c_str(), BM_Floor, card)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("texts_shadowed/" + name).c_str(), BM_Texts, card, true)->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark(("texts_bare/" + name).c_str(), BM_Texts, card, false)->Unit(benchmark::kMicrosecond);
    }
    const Card &cube = cards().front();
    benchmark::RegisterBenchmark("frame/cube_encode", BM_Encode, cube)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("frame/png", BM_Png, cube)->Unit(benchmark::kMicrosecond);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    registerAll();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
