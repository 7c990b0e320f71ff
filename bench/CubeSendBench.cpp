// Cost of sending six cards to the cube, side by side in one run: the full send (every
// card drawn at 240 x 240 by the cube area with its sources stubbed, the PNG previews,
// the encodes, the digest and the package) and the path of a rotation refresh whose
// pictures did not change (drawn, encoded, digested, not packed), against
// `tar cf - *.bin | gzip -6` of the same encoded pictures.
#include "core/AppModel.h"
#include "core/AppSettings.h"
#include "cube/CubeArea.h"
#include "foundation/DeployPackager.h"
#include "support/AppModelFixture.h"
#include "support/AreaTestAccess.h"
#include "support/TestEnvironment.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "TarGzipTools.h"

#include <benchmark/benchmark.h>

namespace {

QCoro::Task<OpenMeteo::Now> cubeBenchWeather(AppSettings *, bool)
{
    OpenMeteo::Now now;
    now.temperature = 12.5;
    now.unitSuffix = QStringLiteral("°C");
    now.code = 2;
    now.sky = OpenMeteo::Sky::partlyCloudy;
    now.place = QStringLiteral("Utrecht");
    co_return now;
}

QCoro::Task<bool> cubeBenchNoRepair()
{
    co_return false;
}

// One model with its cube area, six cards that need nothing from outside: the weather and
// the Claude Code figures stubbed, a picture file, the date, and two coin cards without a
// configured coin (no request is made for them).
struct CubeBenchScene {
    QTemporaryDir folder;
    AppModelFixture fixture;
    std::unique_ptr<AppSettings> settings;
    QList<Theme> cards;

    CubeBenchScene()
    {
        fixture.overrides.cube.claudeSnapshot = [](double) {
            ClaudeUsage::Snapshot snapshot;
            snapshot.hasData = true;
            snapshot.activeSessions = 2;
            snapshot.todayTokens = 1'234'567;
            return snapshot;
        };
        fixture.overrides.cube.restartBarLauncher = [](QString) { return cubeBenchNoRepair(); };
        fixture.makeModel();
        CubeArea::Neighbours neighbours;
        neighbours.currentWeather = cubeBenchWeather;
        fixture.model().cube().setNeighbours(neighbours);

        settings = std::make_unique<AppSettings>(SettingsSecrets{[] { return std::optional<QString>(); },
                                                                 [](const std::optional<QString> &) { return SettingsSecrets::Kept::inStore; }},
                                                 folder.path());
        QImage photo(1200, 900, QImage::Format_RGB32);
        for (int y = 0; y < photo.height(); ++y) {
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb(x % 256, y % 256, (x + y) % 256));
        }
        const QString path = folder.filePath(QStringLiteral("photo.png"));
        photo.save(path, "PNG");
        settings->setVivoPicturePath(path);
        settings->setCryptoCoins({});
        cards = {Theme::weather, Theme::claude, Theme::picture, Theme::date, Theme::crypto, Theme::crypto2};
    }

    CubeArea &cube() { return fixture.model().cube(); }

    // Runs the drawing in an event loop of its own that ends with it, so no polling
    // interval is measured.
    CubeArea::DrawnPackage draw() { return QCoro::waitFor(cube().drawPackage(cards, settings.get())); }
};

CubeBenchScene &cubeBenchScene()
{
    static CubeBenchScene scene;
    return scene;
}

// The encoded pictures of one drawn package as files, named as in the package.
const QTemporaryDir &cubeBenchBinFolder()
{
    static const QTemporaryDir dir = [] {
        QTemporaryDir d;
        const CubeArea::DrawnPackage drawn = cubeBenchScene().draw();
        for (const DeployPackager::Layer &layer : drawn.layers) {
            for (const char *kind : {"default", "pressed"}) {
                QFile file(d.filePath(QStringLiteral("%1_%2.bin").arg(layer.widgetId).arg(QLatin1String(kind))));
                file.open(QIODevice::WriteOnly);
                file.write(layer.defaultBin);
            }
        }
        return d;
    }();
    return dir;
}

void BM_CubeFullSend(benchmark::State &state)
{
    CubeBenchScene &scene = cubeBenchScene();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const CubeArea::DrawnPackage drawn = scene.draw();
        const QByteArray package = DeployPackager::buildTgz(drawn.layers, 1, false);
        bytes = package.size();
        if (drawn.layers.size() != scene.cards.size())
            state.SkipWithError("a card was not drawn");
    }
    state.counters["package_bytes"] = double(bytes);
}
BENCHMARK(BM_CubeFullSend)->Unit(benchmark::kMillisecond)->UseRealTime();

// A refresh whose pictures equal the last accepted package's: the answer is true and
// nothing is packed or sent.
void BM_CubeUnchangedSkip(benchmark::State &state)
{
    CubeBenchScene &scene = cubeBenchScene();
    CubeAreaTestAccess::setLastCubeDigest(scene.cube(), scene.draw().digest);
    const DiveVezSession nowhere(QStringLiteral("127.0.0.1"), QStringLiteral("token"), std::nullopt, 9, 9);
    for (auto _ : state) {
        const bool skipped = QCoro::waitFor(
            scene.cube().uploadPackage(scene.cards, scene.settings.get(), nowhere, QStringLiteral("CUBE0001"), false));
        if (!skipped)
            state.SkipWithError("the unchanged package was not skipped");
    }
}
BENCHMARK(BM_CubeUnchangedSkip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CubeTarGzipTools(benchmark::State &state)
{
    for (const char *tool : {"tar", "gzip"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            state.SkipWithError(tool);
            return;
        }
    }
    const QString folder = cubeBenchBinFolder().path();
    const QStringList names = QDir(folder).entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
    for (auto _ : state)
        packWithTarGzip(folder, names);
}
BENCHMARK(BM_CubeTarGzipTools)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    TestEnvironment::prepareProcess();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TestEnvironment::prepareApplication();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
