// The music page's album art: a 3000 × 3000 JPEG read from a file and made into the 240 × 240
// JPEG the bar shows (MusicFeed::jpeg), beside `djpeg -scale 1/8 | cjpeg -quality 85`
// (libjpeg-turbo-progs) on the same file. Best of several runs each.
// Not run by CI: build/bench/bench_artjpeg [runs]   (ART_FULL_DECODE=1: decode the whole picture)

#include "core/AppSettings.h"
#include "feeds/music/MusicFeed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <limits>

namespace {

// A photograph-like picture: gradients and shapes, so the JPEG is not trivially small.
QImage artBenchPicture(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, side, side);
    gradient.setColorAt(0, QColor(200, 40, 60));
    gradient.setColorAt(0.5, QColor(30, 120, 200));
    gradient.setColorAt(1, QColor(240, 220, 80));
    painter.fillRect(image.rect(), gradient);
    for (int i = 0; i < 400; ++i) {
        painter.setBrush(QColor::fromHsv((i * 37) % 360, 160, 220, 120));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF((i * 7919) % side, (i * 104729) % side), 20 + i % 90, 15 + i % 70);
    }
    return image;
}

struct ArtBenchSplit {
    double readMs = 0;
    double jpegMs = 0;
};

ArtBenchSplit artBenchOursMs(const QString &path, qsizetype *bytes)
{
    QElapsedTimer timer;
    timer.start();
    QImageReader reader(path);
    // As the music player's artwork is read: large pictures decoded to fit 1024 pixels.
    if (!qEnvironmentVariableIsSet("ART_FULL_DECODE"))
        reader.setScaledSize(reader.size().scaled(AppleMusic::artworkDecodeSide, AppleMusic::artworkDecodeSide, Qt::KeepAspectRatio));
    const QImage image = reader.read();
    ArtBenchSplit split;
    split.readMs = double(timer.nsecsElapsed()) / 1e6;
    timer.restart();
    const std::optional<QByteArray> jpeg = MusicFeed::jpeg(image, MusicFeed::artSide);
    split.jpegMs = double(timer.nsecsElapsed()) / 1e6;
    *bytes = jpeg ? jpeg->size() : -1;
    return split;
}

double artBenchToolsMs(const QString &djpeg, const QString &cjpeg, const QString &path, qsizetype *bytes)
{
    QElapsedTimer timer;
    timer.start();
    QProcess decode;
    QProcess encode;
    decode.setStandardOutputProcess(&encode);
    decode.start(djpeg, {QStringLiteral("-scale"), QStringLiteral("1/8"), path});
    encode.start(cjpeg, {QStringLiteral("-quality"), QStringLiteral("85")});
    decode.waitForFinished(-1);
    encode.waitForFinished(-1);
    *bytes = encode.readAllStandardOutput().size();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("art.jpg"));
    if (!artBenchPicture(3000).save(path, "JPEG", 90)) {
        std::fprintf(stderr, "could not write the picture\n");
        return 1;
    }
    std::printf("3000 x 3000 JPEG of %lld bytes, best of %d runs\n", qlonglong(QFileInfo(path).size()), runs);

    double ours = std::numeric_limits<double>::infinity();
    ArtBenchSplit best;
    qsizetype oursBytes = 0;
    for (int i = 0; i < runs; ++i) {
        const ArtBenchSplit split = artBenchOursMs(path, &oursBytes);
        if (split.readMs + split.jpegMs < ours) {
            ours = split.readMs + split.jpegMs;
            best = split;
        }
    }
    std::printf("read + MusicFeed::jpeg:            %8.1f ms  (read %.1f, jpeg %.1f; %lld bytes)\n", ours, best.readMs,
                best.jpegMs, qlonglong(oursBytes));

    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    const QString cjpeg = QStandardPaths::findExecutable(QStringLiteral("cjpeg"));
    if (djpeg.isEmpty() || cjpeg.isEmpty()) {
        std::printf("djpeg/cjpeg missing: apt install libjpeg-turbo-progs\n");
        return 0;
    }
    double tools = std::numeric_limits<double>::infinity();
    qsizetype toolBytes = 0;
    for (int i = 0; i < runs; ++i)
        tools = std::min(tools, artBenchToolsMs(djpeg, cjpeg, path, &toolBytes));
    std::printf("djpeg -scale 1/8 | cjpeg -q 85:    %8.1f ms  (%lld bytes, 375 x 375)\n", tools, qlonglong(toolBytes));
    std::printf("ratio: %.2f\n", ours / tools);
    return 0;
}
