#include "cube/WeatherPreview.h"

#include "cards/WeatherCard.h"
#include "core/shared/CryptoStats.h"
#include "support/LoopbackHttpStub.h"
#include "support/TestMain.h"
#include "support/TestTask.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

QSize previewSize(const QString &name)
{
    return name.startsWith(u"bar-") ? QSize(1424, 280) : QSize(240, 240);
}

bool previewNear(QRgb pixel, const QColor &colour)
{
    return std::abs(qRed(pixel) - colour.red()) <= 3 && std::abs(qGreen(pixel) - colour.green()) <= 3
        && std::abs(qBlue(pixel) - colour.blue()) <= 3;
}

OpenMeteo::Now sampleSky(OpenMeteo::Sky::Kind sky, bool day)
{
    OpenMeteo::Now now;
    now.sky = sky;
    now.isDay = day;
    return now;
}

} // namespace

class WeatherPreviewTest : public QObject
{
    Q_OBJECT

    // The live coin card asks a port where nothing listens.
    CryptoStats::Gate m_closedGate{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpStub::closedPort()))};

private Q_SLOTS:
    void initTestCase() { CryptoStats::Gate::replaceShared(&m_closedGate); }
    void cleanupTestCase() { CryptoStats::Gate::replaceShared(nullptr); }

    // Into a new nested folder: exactly the thirteen files, each of its size and opaque; the
    // coin card without a service is drawn as "No data" and counts as written.
    void writesEveryFile()
    {
        const QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("a/b/cards"));
        const auto outcome = TestTask::finish(WeatherPreview::run(folder));
        QCOMPARE(outcome.value, std::optional(0));

        QStringList names = QDir(folder).entryList(QDir::Files);
        QStringList expected = WeatherPreview::fileNames();
        QCOMPARE(expected.size(), 13);
        names.sort();
        expected.sort();
        QCOMPARE(names, expected);
        for (const QString &name : expected) {
            const QImage image(QDir(folder).filePath(name));
            QCOMPARE(image.size(), previewSize(name));
            const QImage alpha = image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < alpha.height(); ++y) {
                const QRgb *row = reinterpret_cast<const QRgb *>(alpha.constScanLine(y));
                for (int x = 0; x < alpha.width(); ++x)
                    QVERIFY2(qAlpha(row[x]) == 255, qPrintable(name));
            }
        }

        // The sky's gradient shows in the corners: top colour above, bottom colour below.
        const struct {
            const char *file;
            OpenMeteo::Now now;
        } corners[] = {{"cube-clear-day.png", sampleSky(OpenMeteo::Sky::clear, true)},
                       {"cube-cloudy-night.png", sampleSky(OpenMeteo::Sky::cloudy, false)}};
        for (const auto &corner : corners) {
            const QImage image(QDir(folder).filePath(QLatin1String(corner.file)));
            const auto [top, bottom] = WeatherCard::backgroundColors(corner.now);
            QVERIFY2(previewNear(image.pixel(0, 0), top), corner.file);
            QVERIFY2(previewNear(image.pixel(239, 0), top), corner.file);
            QVERIFY2(previewNear(image.pixel(0, 239), bottom), corner.file);
            QVERIFY2(previewNear(image.pixel(239, 239), bottom), corner.file);
        }
    }

    // A second run replaces the files; a link in the folder is replaced, its target untouched.
    void rerunReplacesFilesAndLinks()
    {
        const QTemporaryDir root;
        const QString folder = root.filePath(QStringLiteral("cards"));
        QVERIFY(QDir().mkpath(folder));
        const QString target = root.filePath(QStringLiteral("elsewhere.txt"));
        QFile outside(target);
        QVERIFY(outside.open(QIODevice::WriteOnly));
        outside.write("keep me");
        outside.close();
        QVERIFY(QFile::link(target, QDir(folder).filePath(QStringLiteral("cube-rain.png"))));
        const QString stale = QDir(folder).filePath(QStringLiteral("cube-snow.png"));
        QFile old(stale);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old");
        old.close();

        QCOMPARE(TestTask::finish(WeatherPreview::run(folder)).value, std::optional(0));
        const QFileInfo link(QDir(folder).filePath(QStringLiteral("cube-rain.png")));
        QVERIFY(!link.isSymLink());
        QCOMPARE(QImage(link.filePath()).size(), QSize(240, 240));
        QFile kept(target);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("keep me"));
        QCOMPARE(QImage(stale).size(), QSize(240, 240));
    }

    // A folder that cannot be made writes nothing and says so.
    void unwritableFolderFails()
    {
        const QTemporaryDir root;
        const QString file = root.filePath(QStringLiteral("plain"));
        QFile plain(file);
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const auto missing = TestTask::finish(WeatherPreview::render(file)).value;
        QCOMPARE(missing, std::optional(WeatherPreview::fileNames()));
        QCOMPARE(TestTask::finish(WeatherPreview::run(file)).value, std::optional(1));
    }
};

QUILLMOR_TEST(WeatherPreviewTest)
#include "WeatherPreviewTest.moc"
