// Cost of the bytes that go to the bar: the cube image encode, the whole cube package
// (6 layers of 480x480 with alpha: encode + tar + deflate + CRC) and the same without the
// encode against `tar cf - *.bin | gzip -6`, and the page-asset ZIP against `zip -0`, on the same files.
#include "foundation/DeployPackager.h"
#include "foundation/DeviceImage.h"
#include "foundation/ZipWriter.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "TarGzipTools.h"

#include <benchmark/benchmark.h>

namespace {
constexpr int kSide = 480;
constexpr int kLayers = 6;

// A card like the ones the cube shows: rounded corners left transparent, a gradient, a
// ring, some text.
QImage drawCard(int layer, bool pressed)
{
    QImage image(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor base = QColor::fromHsv((layer * 57) % 360, 180, pressed ? 150 : 230);
    QLinearGradient gradient(0, 0, kSide, kSide);
    gradient.setColorAt(0, base);
    gradient.setColorAt(1, base.darker(180));
    QPainterPath card;
    card.addRoundedRect(QRectF(0, 0, kSide, kSide), 48, 48);
    painter.fillPath(card, gradient);
    painter.setPen(QPen(Qt::white, 18));
    painter.drawArc(QRect(120, 90, 240, 240), 90 * 16, -(layer + 1) * 50 * 16);
    QFont font = painter.font();
    font.setPixelSize(44);
    painter.setFont(font);
    painter.drawText(QRect(0, 350, kSide, 80), Qt::AlignCenter, QStringLiteral("Card %1 · 42%").arg(layer + 1));
    return image;
}

struct Pictures {
    QList<QByteArray> rgba;    // default, pressed, default, pressed, ...
    QList<QByteArray> encoded; // the same in the cube's format
};

const Pictures &pictures()
{
    static const Pictures all = [] {
        Pictures p;
        for (int layer = 0; layer < kLayers; ++layer) {
            for (bool pressed : {false, true}) {
                p.rgba.append(*DeviceImage::rgba(drawCard(layer, pressed), kSide, kSide));
                p.encoded.append(*DeviceImage::encode(kSide, kSide, p.rgba.last(), true));
            }
        }
        return p;
    }();
    return all;
}

// The encoded pictures as files, named as in the package, in one folder.
const QTemporaryDir &binFolder()
{
    static const QTemporaryDir dir = [] {
        QTemporaryDir d;
        const Pictures &p = pictures();
        for (qsizetype i = 0; i < p.encoded.size(); ++i) {
            QFile file(d.filePath(QStringLiteral("%1_%2.bin").arg(i / 2 + 1).arg(i % 2 ? "pressed" : "default")));
            file.open(QIODevice::WriteOnly);
            file.write(p.encoded[i]);
        }
        return d;
    }();
    return dir;
}

QStringList binNames()
{
    return QDir(binFolder().path()).entryList({QStringLiteral("*.bin")}, QDir::Files, QDir::Name);
}

qint64 encodedBytes()
{
    qint64 total = 0;
    for (const QByteArray &bin : pictures().encoded)
        total += bin.size();
    return total;
}

bool haveTools(benchmark::State &state, std::initializer_list<const char *> tools)
{
    for (const char *tool : tools) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            state.SkipWithError(tool);
            return false;
        }
    }
    return true;
}

void BM_EncodeOpaque(benchmark::State &state)
{
    const QByteArray &rgba = pictures().rgba.first();
    for (auto _ : state)
        benchmark::DoNotOptimize(DeviceImage::encode(kSide, kSide, rgba, false));
    state.SetBytesProcessed(state.iterations() * rgba.size());
}
BENCHMARK(BM_EncodeOpaque);

void BM_EncodeWithAlpha(benchmark::State &state)
{
    const QByteArray &rgba = pictures().rgba.first();
    for (auto _ : state)
        benchmark::DoNotOptimize(DeviceImage::encode(kSide, kSide, rgba, true));
    state.SetBytesProcessed(state.iterations() * rgba.size());
}
BENCHMARK(BM_EncodeWithAlpha);

// Reading the picture and writing the result once, with nothing computed: the floor.
void BM_MemoryCopyFloor(benchmark::State &state)
{
    const QByteArray &rgba = pictures().rgba.first();
    for (auto _ : state) {
        QByteArray out(kSide * kSide * 3 + 8, Qt::Uninitialized);
        std::memcpy(out.data(), rgba.constData(), size_t(out.size()));
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(state.iterations() * rgba.size());
}
BENCHMARK(BM_MemoryCopyFloor);

void BM_CubePackage(benchmark::State &state)
{
    const Pictures &p = pictures();
    for (auto _ : state) {
        QList<DeployPackager::Layer> layers;
        for (int layer = 0; layer < kLayers; ++layer) {
            layers.append({layer + 1, layer + 1, *DeviceImage::encode(kSide, kSide, p.rgba[layer * 2], true),
                           *DeviceImage::encode(kSide, kSide, p.rgba[layer * 2 + 1], true)});
        }
        const QByteArray package = DeployPackager::buildTgz(layers, 1);
        state.counters["package_bytes"] = double(package.size());
    }
    state.SetBytesProcessed(state.iterations() * encodedBytes());
}
BENCHMARK(BM_CubePackage)->Unit(benchmark::kMillisecond)->UseRealTime();

// The package of pictures already encoded: the same work as the tools' row below.
void BM_CubePackageEncoded(benchmark::State &state)
{
    const Pictures &p = pictures();
    QList<DeployPackager::Layer> layers;
    for (int layer = 0; layer < kLayers; ++layer)
        layers.append({layer + 1, layer + 1, p.encoded[layer * 2], p.encoded[layer * 2 + 1]});
    for (auto _ : state)
        benchmark::DoNotOptimize(DeployPackager::buildTgz(layers, 1));
    state.SetBytesProcessed(state.iterations() * encodedBytes());
}
BENCHMARK(BM_CubePackageEncoded)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TarGzipTools(benchmark::State &state)
{
    if (!haveTools(state, {"tar", "gzip"}))
        return;
    const QStringList names = binNames();
    for (auto _ : state)
        packWithTarGzip(binFolder().path(), names);
    state.SetBytesProcessed(state.iterations() * encodedBytes());
}
BENCHMARK(BM_TarGzipTools)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZipWriter(benchmark::State &state)
{
    const QStringList names = binNames();
    QList<ZipWriter::Entry> entries;
    for (qsizetype i = 0; i < names.size(); ++i)
        entries.append({names[i], pictures().encoded[i]});
    for (auto _ : state)
        benchmark::DoNotOptimize(ZipWriter::archive(entries));
    state.SetBytesProcessed(state.iterations() * encodedBytes());
}
BENCHMARK(BM_ZipWriter)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ZipTool(benchmark::State &state)
{
    if (!haveTools(state, {"zip"}))
        return;
    const QStringList names = binNames();
    QTemporaryDir out;
    const QString archive = out.filePath(QStringLiteral("assets.zip"));
    for (auto _ : state) {
        QFile::remove(archive);
        QProcess zip;
        zip.setWorkingDirectory(binFolder().path());
        zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-0"), QStringLiteral("-q"), archive} + names);
        zip.waitForFinished(-1);
    }
    state.SetBytesProcessed(state.iterations() * encodedBytes());
}
BENCHMARK(BM_ZipTool)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
