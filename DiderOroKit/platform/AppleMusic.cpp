/*
 * Drives a desktop media player through MprisPlayers over D-Bus: play/pause, next and previous
 * commands, volume steps, the current track's text and its cover art. Each call picks a player
 * with choose() and then reads from it or calls it. Command and volume failures are only logged,
 * while the read functions return empty results. Artwork comes from a local file or an http(s)
 * address, is capped in bytes and pixels, and is decoded on the thread pool. The last address and
 * its image are kept, so asking again skips the read.
 */
#include "platform/AppleMusic.h"
#include "foundation/ImageShrink.h"
#include "foundation/KitLogging.h"

#include "foundation/PoolTask.h"
#include "platform/MprisPlayers.h"
#include "protocol/HttpReplyRead.h"
#include "protocol/HttpTransportError.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QFile>
#include <QImageReader>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <functional>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void logMusicFailure(const QString &why)
{
    // noquote keeps the message from being wrapped in quotes in the log.
    qCWarning(lcAppleMusic).noquote() << QStringLiteral("Music player (MPRIS) error: ") + why;
}

// The player's method for each command.
std::optional<QString> musicMethodFor(const QString &script)
{
    // Only these three exact scripts are known; any other text gives no method, which run logs as
    // an unknown command.
    if (script == AppleMusic::playPauseScript)
        return QStringLiteral("PlayPause");
    if (script == AppleMusic::nextTrackScript)
        return QStringLiteral("Next");
    if (script == AppleMusic::previousTrackScript)
        return QStringLiteral("Previous");
    return std::nullopt;
}

// The player to drive; no player (or no bus) is logged.
QCoro::Task<std::optional<QString>> musicPlayerToDrive(const MprisPlayers &players)
{
    // The reason is logged only when no player was chosen.
    const MprisPlayers::Answer<QString> player = co_await players.choose();
    if (!player.value)
        logMusicFailure(player.error);
    co_return player.value;
}

QCoro::Task<> musicCommand(QDBusConnection bus, QString method)
{
    const MprisPlayers players(bus);
    const std::optional<QString> player = co_await musicPlayerToDrive(players);
    if (!player)
        co_return;
    const QString error = co_await players.call(*player, method);
    if (!error.isEmpty())
        logMusicFailure(QStringLiteral("%1 refused %2 (%3)").arg(*player, method, error));
}

// A text field of the track; any other type gives no text.
QString musicText(const QVariant &value)
{
    // There is no conversion: a number or a list in a text field yields an empty string, not its
    // printed form.
    return value.metaType() == QMetaType::fromType<QString>() ? value.toString() : QString();
}

// The artist: several joined with ", ", or one; any other type gives no text.
QString musicArtist(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QStringList>())
        return value.toStringList().join(QStringLiteral(", "));
    // A list that the D-Bus layer left unmarshalled arrives as a QDBusArgument; only an array of
    // strings (signature as) is accepted.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        if (argument.currentType() == QDBusArgument::ArrayType && argument.currentSignature() == u"as")
            return qdbus_cast<QStringList>(argument).join(QStringLiteral(", "));
        return {};
    }
    return musicText(value);
}

// ---- Artwork

using AppleMusic::ArtworkRead;
using AppleMusic::decodeArtwork;

// The last address asked for and its picture (main thread).
struct ArtworkMemo {
    QString url;
    QImage image;
};
ArtworkMemo &artworkMemo()
{
    static ArtworkMemo memo;
    return memo;
}

// The QPointer turns null if the manager is deleted along with the application object, and a new
// one is made on the next call.
QNetworkAccessManager &artworkNetwork()
{
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

} // namespace

namespace {
QString artworkTooLarge(QSize size)
{
    return QStringLiteral("the picture is %1 x %2 pixels").arg(size.width()).arg(size.height());
}
} // namespace

// The size is read from the header before any pixel.
ArtworkRead AppleMusic::decodeArtwork(const QByteArray &bytes)
{
    // A GIF's decoder fills its whole canvas, whatever size its reader reports.
    if (const std::optional<QSize> canvas = ImageShrink::gifCanvas(bytes); canvas && canvas->isValid()
        && (canvas->width() > AppleMusic::maxArtworkSide || canvas->height() > AppleMusic::maxArtworkSide
            || qint64(canvas->width()) * canvas->height() > ImageShrink::maxGifCanvasPixels))
        return {std::nullopt, artworkTooLarge(*canvas)};

    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Qt's allocation limit is in megabytes, so the decoder refuses any image needing more than 64
    // MB.
    reader.setAllocationLimit(64);
    // Read from the header alone; an unknown size comes back invalid (negative) and passes this
    // check, so the decoded image is checked again below.
    const QSize size = reader.size();
    if (size.width() > AppleMusic::maxArtworkSide || size.height() > AppleMusic::maxArtworkSide)
        return {std::nullopt, artworkTooLarge(size)};
    QImage image = ImageShrink::readWithin(reader, AppleMusic::artworkDecodeSide);
    if (image.isNull())
        return {std::nullopt, QStringLiteral("no picture could be read (%1)").arg(reader.errorString())};
    if (image.width() > AppleMusic::maxArtworkSide || image.height() > AppleMusic::maxArtworkSide)
        return {std::nullopt, artworkTooLarge(image.size())};
    return {std::move(image), {}};
}

namespace {

// A regular file only: opened without waiting (a FIFO would hold the reader), then checked.
ArtworkRead readArtworkFile(const QString &path)
{
    // O_NONBLOCK makes opening a FIFO with no writer return at once instead of blocking; O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return {std::nullopt, QStringLiteral("the file cannot be opened")};
    struct stat info {};
    // fstat on the open descriptor checks the very file that will be read, not whatever the path
    // names later.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return {std::nullopt, QStringLiteral("it is not a regular file")};
    }
    // This refuses early by the size on disk; the read loop below still caps a file that grows
    // meanwhile.
    if (info.st_size > AppleMusic::maxArtworkBytes) {
        ::close(fd);
        return {std::nullopt, QStringLiteral("the file is larger than %1 bytes").arg(AppleMusic::maxArtworkBytes)};
    }
    QByteArray bytes;
    char chunk[65536];
    // The loop stops once the bytes pass the limit, so at most one 64 KiB chunk beyond it is ever
    // held.
    while (bytes.size() <= AppleMusic::maxArtworkBytes) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means end of file; any other error ends the read with the bytes gathered so far.
        if (got <= 0)
            break;
        bytes.append(chunk, got);
    }
    ::close(fd);
    if (bytes.size() > AppleMusic::maxArtworkBytes)
        return {std::nullopt, QStringLiteral("the file is larger than %1 bytes").arg(AppleMusic::maxArtworkBytes)};
    return decodeArtwork(bytes);
}

bool artworkIsWebScheme(const QUrl &url)
{
    return url.scheme() == u"http" || url.scheme() == u"https";
}

QCoro::Task<ArtworkRead> fetchArtwork(QUrl url, QNetworkAccessManager *network)
{
    QNetworkRequest request = HttpReplyRead::request(url, AppleMusic::artworkTimeoutSeconds);
    // Every redirect waits for redirectAllowed: the handler grants http and https and aborts on
    // any other scheme, keeping the target for the message.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // deleteLater runs on every exit, the exception path included.
    const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> reply(network->get(request),
                                                                         [](QNetworkReply *r) { r->deleteLater(); });
    QNetworkReply *raw = reply.get();
    // Shared so that the redirect handler and this coroutine see the same value, whichever
    // outlives the other.
    auto refusedRedirect = std::make_shared<QUrl>();
    QObject::connect(raw, &QNetworkReply::redirected, raw, [raw, refusedRedirect](const QUrl &to) {
        if (artworkIsWebScheme(to)) {
            Q_EMIT raw->redirectAllowed();
        } else {
            *refusedRedirect = to;
            raw->abort();
        }
    });
    HttpReplyRead::Body body;
    try {
        // The cap is one byte above the allowed size; the check below refuses any body that
        // reaches it.
        body = co_await HttpReplyRead::read(raw, AppleMusic::maxArtworkBytes + 1, AppleMusic::artworkTimeoutSeconds);
    } catch (const HttpTransportError &error) {
        // The abort surfaces as a transport error; when it came from a refused redirect, the
        // message names only the target's scheme.
        if (!refusedRedirect->isEmpty())
            co_return {std::nullopt, QStringLiteral("it redirects to %1").arg(refusedRedirect->scheme())};
        co_return {std::nullopt, error.text()};
    }
    if (body.capped || body.bytes.size() > AppleMusic::maxArtworkBytes)
        co_return {std::nullopt, QStringLiteral("the answer is larger than %1 bytes").arg(AppleMusic::maxArtworkBytes)};
    if (body.status < 200 || body.status > 299)
        co_return {std::nullopt, QStringLiteral("the server answered %1").arg(body.status)};
    // Named, not a temporary of the co_await: g++ 12 destroys such temporaries twice.
    std::function<ArtworkRead()> decode = [bytes = std::move(body.bytes)] { return decodeArtwork(bytes); };
    // Decoding runs on the thread pool, off the caller's thread.
    ArtworkRead read = co_await onThreadPool<ArtworkRead>(std::move(decode));
    co_return read;
}

QCoro::Task<ArtworkRead> readArtwork(QUrl url, QNetworkAccessManager *network)
{
    // A local file is read on the thread pool too, since opening and reading it block.
    if (url.isLocalFile()) {
        const QString path = url.toLocalFile();
        std::function<ArtworkRead()> readFile = [path] { return readArtworkFile(path); };
        ArtworkRead read = co_await onThreadPool<ArtworkRead>(std::move(readFile));
        co_return read;
    }
    if (artworkIsWebScheme(url))
        co_return co_await fetchArtwork(url, network);
    co_return {std::nullopt, QStringLiteral("only file, http and https addresses are read")};
}

} // namespace

namespace AppleMusic {

void run(const QString &script)
{
    run(script, QDBusConnection::sessionBus());
}

void run(const QString &script, const QDBusConnection &bus)
{
    const std::optional<QString> method = musicMethodFor(script);
    if (!method) {
        logMusicFailure(QStringLiteral("the player does not know this command"));
        return;
    }
    // The command's task is not awaited: run returns before the player answers, and failures reach
    // only the log.
    musicCommand(bus, *method);
}

QCoro::Task<bool> hasPlayer(QDBusConnection bus)
{
    const MprisPlayers players(bus);
    const MprisPlayers::Answer<QStringList> names = co_await players.names();
    // This is false both when the bus query fails and when no player is present.
    co_return names.value && !names.value->isEmpty();
}

QCoro::Task<NowPlaying> nowPlaying()
{
    co_return co_await nowPlaying(QDBusConnection::sessionBus());
}

QCoro::Task<NowPlaying> nowPlaying(QDBusConnection bus)
{
    const MprisPlayers players(bus);
    const MprisPlayers::Answer<QString> player = co_await players.choose();
    if (!player.value)
        co_return NowPlaying{};
    const MprisPlayers::Answer<QVariantMap> properties = co_await players.properties(*player.value);
    if (!properties.value) {
        logMusicFailure(QStringLiteral("%1 did not say what it plays (%2)").arg(*player.value, properties.error));
        co_return NowPlaying{};
    }
    const QVariantMap metadata = MprisPlayers::toMap(properties.value->value(QStringLiteral("Metadata")));
    NowPlaying now;
    // Only the exact status Playing counts; Paused, Stopped or a missing value give false.
    now.isPlaying = musicText(properties.value->value(QStringLiteral("PlaybackStatus"))) == u"Playing";
    now.title = musicText(metadata.value(QStringLiteral("xesam:title")));
    now.artist = musicArtist(metadata.value(QStringLiteral("xesam:artist")));
    now.album = musicText(metadata.value(QStringLiteral("xesam:album")));
    // A track counts as present only when it has a title; an artist or album alone does not make
    // one.
    now.hasTrack = !now.title.isEmpty();
    co_return now;
}

QCoro::Task<std::optional<QImage>> currentArtwork()
{
    co_return co_await currentArtwork(QDBusConnection::sessionBus());
}

QCoro::Task<std::optional<QImage>> currentArtwork(QDBusConnection bus, QNetworkAccessManager *network)
{
    const MprisPlayers players(bus);
    const MprisPlayers::Answer<QString> player = co_await players.choose();
    if (!player.value)
        co_return std::nullopt;
    const MprisPlayers::Answer<QVariant> metadata = co_await players.property(*player.value, QStringLiteral("Metadata"));
    if (!metadata.value) {
        logMusicFailure(QStringLiteral("%1 did not say what it plays (%2)").arg(*player.value, metadata.error));
        co_return std::nullopt;
    }
    const QString address = musicText(MprisPlayers::toMap(*metadata.value).value(QStringLiteral("mpris:artUrl")));
    if (address.isEmpty())
        co_return std::nullopt;
    // Only one address is remembered; asking for it again while its image is kept returns that
    // image without a read.
    if (artworkMemo().url == address && !artworkMemo().image.isNull()) {
        // A copy: QCoro moves from a non-const lvalue handed to co_return.
        const QImage kept = artworkMemo().image;
        co_return kept;
    }
    // When the caller passes no manager, the shared one from artworkNetwork is used.
    const ArtworkRead read = co_await readArtwork(QUrl(address), network ? network : &artworkNetwork());
    if (!read.image) {
        logMusicFailure(QStringLiteral("the artwork at %1 was refused: %2").arg(address, read.refusal));
        co_return std::nullopt;
    }
    // The memo is updated only on success, so a failed read leaves the previous address and image
    // in place.
    artworkMemo() = {address, *read.image};
    co_return read.image;
}

void adjustVolume(int step)
{
    // As with run, the volume task is started and not awaited.
    adjustVolume(step, QDBusConnection::sessionBus());
}

QCoro::Task<> adjustVolume(int step, QDBusConnection bus)
{
    const MprisPlayers players(bus);
    const std::optional<QString> player = co_await musicPlayerToDrive(players);
    if (!player)
        co_return;
    const MprisPlayers::Answer<QVariant> volume = co_await players.property(*player, QStringLiteral("Volume"));
    bool isNumber = false;
    // A missing property leaves isNumber false, so the failure is logged with the player's error
    // text.
    const double now = volume.value ? volume.value->toDouble(&isNumber) : 0.0;
    if (!isNumber || !std::isfinite(now)) {
        logMusicFailure(QStringLiteral("%1 did not say its volume (%2)").arg(*player, volume.error));
        co_return;
    }
    // The step is in hundredths of the 0–1 range: step 5 at 0.50 asks for 0.55, and step 10 at
    // 0.95 is clamped to 1.0.
    const double wanted = std::clamp(now + step / 100.0, 0.0, 1.0);
    const QString error = co_await players.setProperty(*player, QStringLiteral("Volume"), wanted);
    if (!error.isEmpty())
        logMusicFailure(QStringLiteral("%1 refused the volume (%2)").arg(*player, error));
}

} // namespace AppleMusic
