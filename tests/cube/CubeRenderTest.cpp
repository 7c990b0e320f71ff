#include "CubeScene.h"

#include "core/AppModel.h"
#include "core/shared/CryptoStats.h"
#include "feeds/CalendarSource.h"
#include "foundation/DeployPackager.h"
#include "support/TestMain.h"
#include "support/TestTask.h"
#include "support/TinyGif.h"
#include "support/WireLogCapture.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QSettings>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <QtEndian>

#include <sys/stat.h>

namespace {

// A PNG that claims `width` x `height` pixels: a signature, a well-formed header chunk and
// the end chunk, no pixels.
QByteArray cubeRenderPngClaiming(quint32 width, quint32 height)
{
    const auto chunk = [](const QByteArray &type, const QByteArray &data) {
        QByteArray out(4, '\0');
        qToBigEndian<quint32>(quint32(data.size()), out.data());
        out += type + data;
        QByteArray crc(4, '\0');
        qToBigEndian<quint32>(DeployPackager::crc32(type + data), crc.data());
        return out + crc;
    };
    QByteArray header(13, '\0');
    qToBigEndian<quint32>(width, header.data());
    qToBigEndian<quint32>(height, header.data() + 4);
    header[8] = 8; // bit depth
    header[9] = 6; // RGBA
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IEND", {});
}

QByteArray cubeRenderPng(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

class CubeRenderTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void liveFeedKindsAreNotDrawn()
    {
        CubeScene scene;
        AppModel &model = scene.model();
        for (const Theme card : Theme::allCases()) {
            if (!card.isLiveFeed())
                continue;
            const auto drawn = TestTask::finish(model.cube().renderTheme(card, scene.settings.get()));
            QVERIFY2(drawn.done && drawn.value && !*drawn.value, qPrintable(card.rawValue()));
        }
    }

    // Whatever the picture path names, a bad file gives no card and never blocks or crashes.
    void pictureFromBadFiles_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("empty path") << "empty";
        QTest::newRow("missing file") << "missing";
        QTest::newRow("folder") << "folder";
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("truncated PNG") << "truncated";
        QTest::newRow("PNG claiming 30000 x 30000") << "huge";
        QTest::newRow("GIF claiming a 4096 x 4096 canvas") << "gif";
        QTest::newRow("not a picture") << "text";
        QTest::newRow("past 64 MB") << "large";
    }
    void pictureFromBadFiles()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("picture"));
        if (kind == QLatin1String("empty"))
            path.clear();
        else if (kind == QLatin1String("folder"))
            path = dir.path();
        else if (kind == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == QLatin1String("truncated"))
            Fixture::write(dir.path(), QStringLiteral("picture"), cubeRenderPng(300, 300).left(120));
        else if (kind == QLatin1String("huge"))
            Fixture::write(dir.path(), QStringLiteral("picture"), cubeRenderPngClaiming(30000, 30000));
        else if (kind == QLatin1String("gif"))
            Fixture::write(dir.path(), QStringLiteral("picture"), TinyGif::make({4096, 4096}));
        else if (kind == QLatin1String("text"))
            Fixture::write(dir.path(), QStringLiteral("picture"), "not a picture");
        else if (kind == QLatin1String("large")) {
            // A valid picture followed by a sparse tail: the size alone refuses it.
            Fixture::write(dir.path(), QStringLiteral("picture"), cubeRenderPng(8, 8));
            QFile file(path);
            QVERIFY(file.resize(CubeArea::maxPictureBytes + 1));
        }
        QVERIFY(!CubeArea::pictureRGBA(path, 240));
    }

    void pictureIsStretchedOverTheSquare()
    {
        QTemporaryDir dir;
        QImage wide(480, 240, QImage::Format_ARGB32);
        wide.fill(Qt::transparent);
        for (int y = 0; y < 240; ++y) {
            for (int x = 0; x < 240; ++x)
                wide.setPixelColor(x, y, Qt::red); // the left half red, the right half clear
        }
        const QString path = dir.filePath(QStringLiteral("wide.png"));
        QVERIFY(wide.save(path, "PNG"));
        const std::optional<QByteArray> rgba = CubeArea::pictureRGBA(path, 240);
        QVERIFY(rgba);
        QCOMPARE(rgba->size(), qsizetype(240 * 240 * 4));
        const auto at = [&](int x, int y) { return QByteArray(rgba->constData() + (y * 240 + x) * 4, 4); };
        QCOMPARE(at(60, 120), QByteArray("\xff\x00\x00\xff", 4));
        QCOMPARE(at(180, 120), QByteArray(4, '\0')); // squeezed, not cut: the clear half is there
        QVERIFY(!CubeArea::pictureRGBA(path, 0));
    }

    void weather_data()
    {
        QTest::addColumn<bool>("up");
        QTest::addColumn<double>("temperature");
        QTest::addColumn<QString>("line");
        QTest::newRow("12.5 rounds up") << true << 12.5 << "weather: 13°C Partly cloudy @ Utrecht";
        QTest::newRow("-12.5 rounds away from zero") << true << -12.5 << "weather: -13°C Partly cloudy @ Utrecht";
        QTest::newRow("service down") << false << 0.0 << "weather FAILED: ";
    }
    void weather()
    {
        QFETCH(bool, up);
        QFETCH(double, temperature);
        QFETCH(QString, line);
        CubeScene scene;
        const QJsonObject forecast{{QStringLiteral("current"), QJsonObject{{QStringLiteral("temperature_2m"), temperature},
                                                                           {QStringLiteral("weather_code"), 2},
                                                                           {QStringLiteral("is_day"), 1}}}};
        scene.weather.route(QStringLiteral("/v1/forecast"), up ? LoopbackHttpStub::json(QJsonDocument(forecast).toJson())
                                                               : LoopbackHttpStub::json("{}", 503));
        AppModel &model = scene.model();
        WireLogCapture wire;
        const auto drawn = TestTask::finish(model.cube().renderTheme(Theme::weather, scene.settings.get()));
        QVERIFY(drawn.value && *drawn.value);
        QCOMPARE((*drawn.value)->size(), qsizetype(240 * 240 * 4)); // a card also without weather
        const QStringList lines = wire.lines("--");
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(), [&](const QString &l) { return l.startsWith(line); }), qPrintable(lines.join(u'\n')));
        QCOMPARE(model.statusLine().startsWith(QStringLiteral("Weather unavailable: ")), !up);
    }

    // The calendar card's access: asked once when it is still open, then the answer decides.
    void calendarPermission_data()
    {
        QTest::addColumn<QString>("chosen"); // "": nothing chosen yet; "gone": a folder that is not there
        QTest::addColumn<bool>("picks");
        QTest::addColumn<int>("asked");
        QTest::addColumn<QString>("said");
        QTest::newRow("never asked, picked") << "" << true << 1 << "Calendars chosen — the card shows your next events.";
        QTest::newRow("never asked, cancelled") << "" << false << 1
                                                << "No calendars were chosen. Choose your calendar files in Cube Cards → Calendar.";
        QTest::newRow("chosen folder gone") << "gone" << true << 0
                                            << "The calendars chosen for Quillmor cannot be read. Choose your calendar files again in Cube Cards → Calendar.";
        QTest::newRow("readable") << "here" << true << 0 << "";
    }
    void calendarPermission()
    {
        QFETCH(QString, chosen);
        QFETCH(bool, picks);
        QFETCH(int, asked);
        QFETCH(QString, said);
        QTemporaryDir calendars;
        QSettings defaults(QStringLiteral("tavelmoor"), QStringLiteral("KavriWorkspaceMac"));
        if (chosen.isEmpty())
            defaults.remove(CalendarSource::locationsKey);
        else
            defaults.setValue(CalendarSource::locationsKey, QStringList{chosen == QLatin1String("gone") ? calendars.filePath("gone") : calendars.path()});
        defaults.sync();
        int chooserCalls = 0;
        const QString picked = calendars.path();
        CalendarSource::setChooser([&chooserCalls, picks, picked](QWidget *) -> QCoro::Task<std::optional<QString>> {
            ++chooserCalls;
            co_return picks ? std::optional<QString>(picked) : std::nullopt;
        });
        CubeScene scene;
        AppModel &model = scene.model();
        const QString before = model.statusLine();
        model.cube().requestCardPermissions(Theme::date);
        model.cube().requestCardPermissions(Theme::calendar);
        if (said.isEmpty()) {
            QTest::qWait(50);
            QCOMPARE(model.statusLine(), before);
        } else {
            QTRY_COMPARE(model.statusLine(), said);
        }
        QCOMPARE(chooserCalls, asked);
        // Drawing the card never opens the chooser: only the user's action does.
        for (int pass = 0; pass < 2; ++pass) {
            const auto drawn = TestTask::finish(model.cube().renderTheme(Theme::calendar, scene.settings.get()));
            QVERIFY(drawn.value && *drawn.value);
        }
        QCOMPARE(chooserCalls, asked);
        CalendarSource::setChooser({});
        defaults.remove(CalendarSource::locationsKey);
    }

    // Coin cards take the configured coins in order; a slot past them draws the empty
    // card without asking the price service.
    void coinSlots()
    {
        LoopbackHttpStub prices;
        CryptoStats::Gate gate(prices.url(QString()));
        CryptoStats::Gate::replaceShared(&gate);
        prices.route(QStringLiteral("/api/v3/coins/bitcoin/market_chart"), LoopbackHttpStub::json(R"({"prices":[[1,2.0],[2,3.0]]})"));
        prices.route(QStringLiteral("/api/v3/coins/ethereum/market_chart"), LoopbackHttpStub::json(R"({"prices":[[1,2.0],[2,3.0]]})"));
        CubeScene scene;
        scene.settings->setCryptoCoins({" bitcoin ", "  ", "ethereum"});
        AppModel &model = scene.model();
        for (const Theme card : {Theme::crypto, Theme::crypto2, Theme::crypto3, Theme::crypto5}) {
            const auto drawn = TestTask::finish(model.cube().renderTheme(card, scene.settings.get()));
            QVERIFY(drawn.value && *drawn.value);
        }
        QCOMPARE(prices.requests(QStringLiteral("/api/v3/coins/bitcoin/market_chart")), 1);
        QCOMPARE(prices.requests(QStringLiteral("/api/v3/coins/ethereum/market_chart")), 1);
        CryptoStats::Gate::replaceShared(nullptr);
    }
};

QUILLMOR_TEST(CubeRenderTest)
#include "CubeRenderTest.moc"
