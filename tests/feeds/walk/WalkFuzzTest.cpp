#include "feeds/walk/WalkLog.h"
#include "feeds/walk/WalkRain.h"
#include "support/TestMain.h"

#include <QRandomGenerator>
#include <QTest>

namespace {
// `seed`'s bytes: a valid file with some of its bytes replaced, cut or doubled.
QByteArray mutatedLog(QRandomGenerator &random)
{
    QByteArray bytes(R"({"walks":[{"start":1773480000.5,"end":1773481800.25},{"start":1,"end":2}],"walking":1773482000})");
    const int edits = 1 + int(random.bounded(4));
    for (int i = 0; i < edits; ++i) {
        const int at = int(random.bounded(bytes.size()));
        switch (random.bounded(3)) {
        case 0:
            bytes[at] = char(random.bounded(256));
            break;
        case 1:
            bytes.truncate(at);
            break;
        default:
            bytes.insert(at, bytes.mid(at, 6));
        }
        if (bytes.isEmpty())
            break;
    }
    return bytes;
}
} // namespace

// Seeded random and mutated bytes through the walk log and forecast readers: never a crash,
// and whatever is read writes back to itself.
class WalkFuzzTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void logReader()
    {
        QRandomGenerator random(47);
        for (int round = 0; round < 2000; ++round) {
            const QByteArray bytes = round % 2 ? mutatedLog(random) : [&] {
                QByteArray noise(int(random.bounded(64)), '\0');
                for (char &c : noise)
                    c = char(random.bounded(256));
                return noise;
            }();
            const std::optional<WalkLog> log = WalkLog::decode(bytes);
            if (log)
                QCOMPARE(WalkLog::decode(log->encode()), log);
        }
    }

    void forecastReader()
    {
        QRandomGenerator random(4747);
        const QByteArray seed(R"({"minutely_15":{"time":[1773480000,1773480900],"precipitation":[0.1,null]},"current":{"temperature_2m":3.5,"weather_code":2}})");
        for (int round = 0; round < 2000; ++round) {
            QByteArray bytes = seed;
            bytes[int(random.bounded(bytes.size()))] = "0123456789.-e,[]{}\"n"[random.bounded(20)];
            if (const std::optional<WalkRain::Forecast> forecast = WalkRain::read(bytes)) {
                QVERIFY(forecast->rain.size() <= WalkRain::maxSlots);
                for (const Walks::Slot &slot : forecast->rain)
                    QVERIFY(slot.start.isValid() && qIsFinite(slot.amount));
            }
        }
    }
};

QUILLMOR_TEST(WalkFuzzTest)
#include "WalkFuzzTest.moc"
